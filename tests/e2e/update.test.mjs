// The update in the test machine: the real executable, signed with a throwaway certificate,
// against the loopback update server. Wine's WinVerifyTrust checks the image digest and hands
// back the signer, but accepts a certificate whatever its root: the publisher pin is what
// refuses another publisher's executable here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { exe, readRecord, startApp, wine } from './lib/machine.mjs';
import { until } from './lib/wait.mjs';
import { endpointText, makeSigners, signedProgram, startUpdateServer, trickle, zipOf } from './lib/updateserver.mjs';


describe('the update of the real program', () => {
  let signers;
  let installed;
  let program;
  let folder;
  let server;
  let app;
  let original;
  const files = {};

  before(async () => {
    signers = makeSigners();
    // The newer copy is the same program signed again: its bytes differ from the running one's.
    installed = signedProgram(signers, 'RAZ Atualiza');
    ({ program, folder, original } = installed);
    files.fresh = installed.fresh;
    const other = path.join(signers.dir, 'outra.exe');
    signers.sign(exe, other, 'outra');
    files.other = fs.readFileSync(other);
    // The newer build signed by a certificate with the publisher's very names and another key.
    const namesake = path.join(signers.dir, 'xara.exe');
    signers.sign(path.join(signers.dir, 'novo-sem-assinatura.exe'), namesake, 'xara', 'RAZ Edevuradov 1.2.0');
    files.namesake = fs.readFileSync(namesake);
    // The running build signed again: valid, but not newer.
    const same = path.join(signers.dir, 'mesma.exe');
    signers.sign(exe, same, 'raz', 'RAZ Edevuradov de novo');
    files.same = fs.readFileSync(same);
    // A copy left beside the program by an update that died before it was put in place.
    fs.writeFileSync(`${program}.0123456789ab.novo`, 'morta');
    files.unsigned = fs.readFileSync(exe);
    files.tampered = Buffer.from(files.fresh);
    files.tampered[files.tampered.length >> 1] ^= 0xff;
    files.small = Buffer.concat([Buffer.from('MZ'), Buffer.alloc(4000)]);
    files.zipWithout = zipOf([{ name: 'LEIA-ME.txt', data: 'sem programa' }]);
    files.zip = zipOf([{ name: 'LEIA-ME.txt', data: 'notas da versão' }, { name: 'bin/NEW.EXE', data: files.fresh }]);
    assert.ok(files.fresh.length >= 1 << 20);
    assert.notDeepEqual(files.fresh, original);

    server = await startUpdateServer();
    app = await startApp({ program });
  });

  after(async () => {
    await app?.stop();
    // A copy that an update started is the program's own child, not ours: end it by name.
    wine(['taskkill', '/f', '/im', 'RAZ Edevuradov.exe']);
    await server?.close();
    installed?.remove();
    signers?.remove();
  });

  const apply = async () => (await app.api('/api/update/apply')).json();
  const besideIt = () => fs.readdirSync(folder).sort();

  test('a new copy that an update left behind is gone once the program started', () => {
    assert.deepEqual(besideIt(), ['RAZ Edevuradov.exe']);
  });

  test('the executable does not hold the update endpoint as text', () => {
    const bytes = fs.readFileSync(exe);
    for (const text of [endpointText, '127.0.0.1:47821', '/manifesto?ts=']) {
      assert.equal(bytes.indexOf(Buffer.from(text, 'latin1')), -1, text);
      assert.equal(bytes.indexOf(Buffer.from(text, 'utf16le')), -1, `${text} (UTF-16)`);
    }
  });

  test('a manifest that trickles in is given up after 8 seconds, and only the version is told', async () => {
    server.state.manifest = trickle(200, 20_000);
    const t0 = Date.now();
    const reply = await (await app.api('/api/update')).json();
    const took = Date.now() - t0;
    assert.deepEqual(reply, { atual: '1.1.3' });
    // Not before the 8 s limit; the upper bound only ends a run that never gives up.
    assert.ok(took >= 7500 && took < 40_000, `took ${took} ms`);
    console.log(`manifest trickle cut off after ${took} ms`);
  });

  test('tells of a newer, forced version, asking the endpoint once with the time appended', async () => {
    server.state.manifest = {
      VERSAO: '1.2.0',
      minima: '1.2',
      Url: `http://127.0.0.1:47821/dl/atual`,
      notas: 'Novidades da 1.2.0',
    };
    const before = server.manifestRequests().length;
    const want = { atual: '1.1.3', versao: '1.2.0', notas: 'Novidades da 1.2.0', update: true, forced: true };
    assert.deepEqual(await (await app.api('/api/update')).json(), want);
    assert.deepEqual(await (await app.api('/api/update')).json(), want);
    const asked = server.manifestRequests().slice(before);
    assert.equal(asked.length, 1);
    const ts = Number(new URL(asked[0].url, 'http://x').searchParams.get('ts'));
    assert.ok(Math.abs(ts - asked[0].at / 1000) < 5, `ts=${ts}`);
  });

  test('refuses anything but a signed copy from the same publisher, the executable untouched', async () => {
    const cases = [
      ['missing', null, /^download 404 Not Found$/],
      ['small', files.small, /^o pacote não tem o programa$/],
      ['zip without exe', files.zipWithout, /^o pacote não tem o programa$/],
      ['unsigned', files.unsigned, /^a versão baixada não tem uma assinatura digital válida \(sem assinatura digital\)/],
      ['tampered', files.tampered, /alterado depois de assinado\); nada foi alterado$/],
      ['another publisher', files.other, /^a versão baixada foi assinada por outro editor \(Outra Editora\)/],
      ['the publisher\'s names on another key', files.namesake, /^a versão baixada foi assinada por outro editor \(RAZ Teste Editora\)/],
      ['not newer', files.same, /^a versão baixada \(1\.1\.3\.0\) não é mais nova que esta \(1\.1\.3\); nada foi alterado$/],
    ];
    for (const [what, data, error] of cases) {
      if (data) server.state.downloads.set('atual', data);
      else server.state.downloads.delete('atual');
      const reply = await apply();
      assert.equal(reply.ok, false, what);
      assert.match(reply.error, error, what);
      assert.deepEqual(fs.readFileSync(program), original, what);
      assert.deepEqual(besideIt(), ['RAZ Edevuradov.exe'], what);
    }
    assert.equal(app.exited(), null);
  });

  test('installs the executable of a ZIP, ends, and the new copy starts and removes the old one', async () => {
    server.state.downloads.set('atual', files.zip);
    const records = readRecord().length;
    const t0 = Date.now();
    const reply = await apply();
    const applied = Date.now();
    assert.deepEqual(reply, { ok: true });
    assert.deepEqual(fs.readFileSync(program), files.fresh);
    assert.deepEqual(fs.readFileSync(`${program}.old`), original);

    // Watched side by side: the old process ending, the new copy's window, the ".old" file going.
    // How soon each happens is the heartbeat's and the cleaner's, timed by their unit tests on
    // a fake clock; here each only has to happen (the limits end a run that never would).
    const gone = () => !fs.existsSync(`${program}.old`) && Date.now();
    const [ended, started, removedFirst] = await Promise.all([
      app.waitExit(60_000),
      until('the new copy opening its window', () => readRecord().length > records && Date.now(), { ms: 60_000 }),
      until('the removal of the .old file', gone, { ms: 60_000 }).catch(() => null),
    ]);
    assert.ok(ended, 'the old process did not end');
    assert.equal(ended.code, 0);
    let removed = removedFirst;
    if (!removed) {
      // The new copy tries for ten seconds from its start. On a loaded machine the old process
      // may end after that; the file then goes at the new copy's next start, which is checked
      // here. An old process that ended in time leaves no excuse.
      assert.ok(ended.at - started > 8000,
        `".old" was not removed though the old process ended ${ended.at - started} ms after the new window`);
      wine(['taskkill', '/f', '/im', 'RAZ Edevuradov.exe']);
      const again = await startApp({ program });
      removed = await until('the removal of the .old file at the next start', gone, { ms: 60_000 });
      await again.stop();
    }
    assert.deepEqual(besideIt(), ['RAZ Edevuradov.exe']);
    console.log(
      `apply steps: download, check and move ${applied - t0} ms; old process ended +${ended.at - applied} ms; ` +
        `new window +${started - applied} ms; ".old" removed +${removed - applied} ms` +
        (removedFirst ? '' : ' (at the next start)'),
    );
  });
});
