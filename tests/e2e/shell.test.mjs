// The shell of the real program in the test machine: window, token, routes, single
// instance, script folder and lifetime.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { appData, build, driveC, exe, prepareMachine, splitCommandLine, startApp, wineEnv } from './lib/machine.mjs';
import { sleep } from './lib/wait.mjs';

const raw = (app, p, init = {}) => fetch(`${app.base}${p}`, init);
const scriptFolders = () => fs.readdirSync(appData()).filter((n) => n.startsWith('s_'));

describe('a running program', () => {
  let app;
  before(async () => {
    // A folder left by a crashed run must be gone once the new run has started.
    fs.mkdirSync(path.join(appData(), 's_crashedrun00', '1 - Limpeza'), { recursive: true });
    app = await startApp();
  });
  after(() => app?.stop());

  test('opens the window with the seven arguments', () => {
    const args = splitCommandLine(app.commandLine);
    assert.match(args[0], /Microsoft\\Edge\\Application\\msedge\.exe$/);
    // The one-time code, never the token: the address stays in the browser's history.
    assert.match(args[1], /^--app=http:\/\/127\.0\.0\.1:\d+\/\?c=[0-9a-f]{32}$/);
    assert.ok(!args[1].includes(app.token));
    assert.match(args[2], /^--user-data-dir=C:\\users\\[^\\]+\\AppData\\Local\\RAZ Edevuradov\\janela$/);
    assert.deepEqual(args.slice(3), [
      '--no-first-run',
      '--no-default-browser-check',
      '--window-size=1220,800',
      '--disable-features=Translate,msEdgeSidebarV2,IntensiveWakeUpThrottling',
      '--disable-extensions',
    ]);
  });

  test('replaces old script folders with a fresh one', () => {
    const folders = scriptFolders();
    assert.equal(folders.length, 1);
    assert.match(folders[0], /^s_[0-9a-f]{12}$/);
    assert.ok(fs.existsSync(path.join(appData(), folders[0], '1 - Limpeza')));
  });

  test('serves the page only with the token', async () => {
    for (const p of ['/', '/index.html']) {
      const ok = await raw(app, `${p}?t=${app.token}`);
      assert.equal(ok.status, 200);
      assert.equal(ok.headers.get('content-type'), 'text/html; charset=utf-8');
      assert.match(await ok.text(), /<html/i);
    }
    // The window's address still opens the page, but its code is spent: no second token.
    assert.equal((await raw(app, `/?c=${app.code}`)).status, 200);
    const again = await raw(app, `/api/sessao?c=${app.code}`);
    assert.equal(again.status, 403);
    assert.equal((await raw(app, `/api/ping?t=${app.code}`)).status, 403);
    const refused = await raw(app, '/');
    assert.equal(refused.status, 403);
    assert.equal(await refused.text(), 'Abra o RAZ Edevuradov pelo atalho.\n');
    const icon = await raw(app, '/icon.png');
    assert.equal(icon.status, 200);
    assert.equal(icon.headers.get('content-type'), 'image/png');
  });

  test('answers unknown paths with 404, even under /api/ and with the token', async () => {
    for (const p of ['/nope', '/api/nope', '/api/', '/index.htm']) {
      const res = await app.api(p);
      assert.equal(res.status, 404, p);
      assert.equal(await res.text(), '404 page not found\n');
    }
  });

  test('refuses protected routes without the right token', async () => {
    for (const p of ['/api/ping', '/api/info']) {
      const none = await raw(app, p);
      assert.equal(none.status, 403);
      assert.equal(await none.text(), 'forbidden\n');
      // A wrong header is not rescued by a right query parameter.
      const wrong = await raw(app, `${p}?t=${app.token}`, { headers: { 'X-Token': 'x' } });
      assert.equal(wrong.status, 403);
    }
    const ping = await raw(app, `/api/ping?t=${app.token}`);
    assert.equal(await ping.text(), 'ok');
  });

  test('treats a POST like a GET and never reads its body', async () => {
    const res = await app.api('/api/info', {}, { method: 'POST', body: 'x'.repeat(100_000) });
    assert.equal(res.status, 200);
    const info = await res.json();
    assert.equal(typeof info.ramGB, 'number');
    assert.ok(info.ramGB > 0);
    assert.equal(info.admin, true);
    assert.equal(typeof info.status, 'object');
    assert.equal(res.headers.get('cache-control'), 'no-store');
  });

  test('a second copy exits at once and leaves the first untouched', async () => {
    const folders = scriptFolders();
    const second = await startApp({ timeout: 20_000 }).then(
      (a) => { a.stop(); return 'opened a window'; },
      (e) => e.message);
    assert.match(second, /ended before opening its window.*aberto/s);
    assert.deepEqual(scriptFolders(), folders);
    assert.equal((await app.api('/api/ping')).status, 200);
  });
});

describe('lifetime', () => {
  // Not before the 40 s grace is the behaviour; the limit only ends a run that never ends.
  test('ends by itself after the grace when the window never calls', { timeout: 230_000 }, async () => {
    const t0 = Date.now();
    const app = await startApp();
    const end = await app.waitExit(210_000);
    assert.ok(end, 'the program is still running');
    const lived = end.at - t0;
    assert.ok(lived > 40_000, `lived ${lived} ms`);
    console.log(`ended by itself ${lived} ms after its start`);
    assert.deepEqual(scriptFolders(), [], 'the script folder is removed at exit');
  });
  // The window closed in the middle of an action: the action runs to its end, then the
  // program ends as it would have. powercfg's stand-in takes its time on every call.
  test('"bye" during an action leaves the program until the action ends', { timeout: 200_000 }, async () => {
    const slow = path.join(driveC, 'raz-machine/powercfg-lento.txt');
    const powercfgState = path.join(driveC, 'raz-machine/powercfg.json');
    const gameMode = path.join(appData(), 'modojogo.json');
    fs.rmSync(powercfgState, { force: true });
    fs.rmSync(gameMode, { force: true });
    const app = await startApp();
    try {
      fs.writeFileSync(slow, '6000');
      const run = await app.api('/api/run', { a: 'modo_jogo' });
      assert.equal(run.status, 200);
      const text = run.text();
      await sleep(2000);
      await app.api('/api/bye');
      const byeAt = Date.now();
      const body = await text;
      const doneAt = Date.now();
      assert.match(body, /event: done/);
      assert.ok(doneAt - byeAt > 10_000, `the action took only ${doneAt - byeAt} ms after "bye"`);
      assert.equal(app.exited()?.at < doneAt, false, 'the program ended before its action did');
      // Each of the action's lines was a sign of life: the 25-second rule counts from the last.
      const end = await app.waitExit(40_000);
      assert.ok(end, 'the program did not end once the action had');
      console.log(`ended ${end.at - doneAt} ms after the action, ${end.at - byeAt} ms after "bye"`);
      assert.ok(fs.existsSync(gameMode), 'the action did not finish');
    } finally {
      fs.rmSync(slow, { force: true });
      await app.stop();
      fs.rmSync(powercfgState, { force: true });
      fs.rmSync(gameMode, { force: true });
    }
  });
});

describe('the browser', () => {
  // The program runs elevated: a browser in a folder of the user's (which any program the
  // user runs can write) must never be started, even when no machine-wide one is there.
  test('a recorder planted as the per-user Edge, with no machine-wide browser, is never started', { timeout: 90_000 }, async () => {
    prepareMachine();
    const machineEdge = path.join(driveC, 'Program Files (x86)/Microsoft/Edge/Application/msedge.exe');
    const hidden = `${machineEdge}.oculto`;
    const planted = path.join(driveC, 'users', os.userInfo().username, 'AppData/Local/Microsoft/Edge/Application');
    const plantedRecord = path.join(planted, 'record.txt');
    fs.mkdirSync(planted, { recursive: true });
    fs.copyFileSync(path.join(build, 'machine/msedge.exe'), path.join(planted, 'msedge.exe'));
    fs.rmSync(plantedRecord, { force: true });
    fs.renameSync(machineEdge, hidden);
    for (const n of scriptFolders()) fs.rmSync(path.join(appData(), n), { recursive: true, force: true });
    const child = spawn('wine', [exe], { env: wineEnv, stdio: 'ignore' });
    let ended = null;
    const exited = new Promise((resolve) => child.on('exit', (code) => { ended = code; resolve(); }));
    try {
      // The program is up once its script folder is there; it opens its window right after
      // its server listens, and a failed opening would end it at once.
      const deadline = Date.now() + 60_000;
      while (Date.now() < deadline && scriptFolders().length === 0 && ended === null) await sleep(200);
      assert.notEqual(scriptFolders().length, 0, 'the program did not start');
      await sleep(6000);
      assert.equal(ended, null, 'the program ended: its window could not be opened');
      assert.equal(fs.existsSync(plantedRecord), false, 'the planted browser was started');
    } finally {
      child.kill('SIGKILL');
      await exited;
      fs.renameSync(hidden, machineEdge);
      fs.rmSync(path.join(driveC, 'users', os.userInfo().username, 'AppData/Local/Microsoft/Edge'), { recursive: true, force: true });
    }
  });
});
