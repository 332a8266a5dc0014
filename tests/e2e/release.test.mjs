// The shipped executable (the release preset's build) in the test machine: it starts and
// serves the page that its build made from web/, never a stand-in page.
// This executable talks to the public latency and update servers, so the test asks it for the
// page only: never "/api/net", "/api/update" or any other route that would reach a public
// address, and no browser runs the page's scripts. Everything here stays on loopback.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { startApp } from './lib/machine.mjs';

const releaseBuild = process.env.RAZ_RELEASE_BUILD || '';
const releaseExe = path.join(releaseBuild, 'RAZ Edevuradov.exe');
const built = releaseBuild !== '' && fs.existsSync(releaseExe);
// scripts/test builds the release executable and asks for this test; a developer's ctest run
// without that build skips it.
if (!built && process.env.RAZ_REQUIRE_RELEASE) throw new Error(`no release executable at ${releaseExe}`);

test('the release executable serves the page built from web/', { skip: !built && `no release build at ${releaseExe}` }, async () => {
  const app = await startApp({ program: releaseExe });
  try {
    const res = await fetch(`${app.base}/?t=${app.token}`);
    assert.equal(res.status, 200);
    const html = await res.text();
    assert.equal(html, fs.readFileSync(path.join(releaseBuild, 'generated/page/index.html'), 'utf8'));
    // The page Vite made: the mount point of the interface, its script inlined and pinned by
    // the policy, the version set in CMakeLists.txt.
    assert.match(html, /<div id="app"><\/div>/);
    assert.match(html, /script-src 'sha256-[A-Za-z0-9+/]+=*'/);
    const version = fs.readFileSync(path.join(releaseBuild, 'generated/raz_version.h'), 'utf8').match(/RAZ_VERSION "([^"]+)"/)[1];
    assert.ok(html.includes(`"${version}"`), `the page does not carry version ${version}`);
    assert.ok(!html.includes('A interface está sendo preparada'));
  } finally {
    await app.stop();
  }
});
