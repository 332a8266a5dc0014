// A player minimizes the window and plays: the page in a real Chromium app window, with the
// arguments the program gave its browser, under Xvfb with a window manager (openbox), minimized
// with xdotool for ten minutes while a game stand-in starts and ends. The program must still
// run, switch automatic Game Mode on and off with the game, and end within seconds once the
// window is closed (automatic Game Mode off by then).
//
// Nothing here calls the program with its token while the window is minimized: a call would
// count as a sign of life and hide the fault this test is for (a hidden page's timers are
// throttled, and the program ended 80 s after a minimize). What happens is read from the test
// machine's files: Game Mode's own state file and the power plan of the powercfg stand-in.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';

import { appData, build, driveC, splitCommandLine, startApp, wineEnv } from '../e2e/lib/machine.mjs';
import { activePlan, balancedPlan as balanced, forgetPlans, gameModeFile, startDisplay } from '../e2e/lib/playing.mjs';
import { sleep, until } from '../e2e/lib/wait.mjs';

const minimizedMs = Number(process.env.RAZ_MINIMIZED_MS || 600_000);
const corner = path.join(driveC, 'raz-minimized');
const gameModeOn = () => fs.existsSync(gameModeFile());
const optionFile = () => path.join(appData(), 'autojogo.json');

const children = [];
let profile;
let app;

function xdotool(display, args) {
  const r = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 20_000 });
  return r.status === 0 ? r.stdout.trim() : '';
}

before(async () => {
  fs.rmSync(corner, { recursive: true, force: true });
  forgetPlans();
  fs.rmSync(gameModeFile(), { force: true });
  // The window's one-time code is left for the page, which spends it as the real window does;
  // automatic Game Mode is on from the option the program keeps (no call needs the token).
  fs.mkdirSync(appData(), { recursive: true });
  fs.writeFileSync(optionFile(), '{"on":true}');
  app = await startApp({ exchange: false });
});

after(async () => {
  for (const c of children.reverse()) if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
  await app?.stop();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(corner, { recursive: true, force: true });
  forgetPlans();
  fs.rmSync(optionFile(), { force: true });
});

test('ten minutes minimized with a game: the program stays and Game Mode follows the game', { timeout: 880_000 }, async () => {
  const display = await startDisplay(children, { windowManager: true });
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'raz-min-'));
  // The window as the program starts it, in Debian's Chromium with a profile of its own.
  // Nothing attaches to the browser: a page under a debugger counts as visible when minimized.
  const args = splitCommandLine(app.commandLine).slice(1)
    .filter((a) => !a.startsWith('--user-data-dir='))
    .concat([`--user-data-dir=${profile}`, '--no-sandbox', '--disable-gpu',
      '--disable-background-networking', '--disable-component-update',
      // Nothing attaches until the end: the page's token is read from it then, once being
      // visible no longer matters.
      '--remote-debugging-port=0']);
  assert.ok(args.some((a) => a.startsWith('--app=')));
  const browser = spawn('/usr/bin/chromium', args, { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  children.push(browser);
  // The page's title ("<screen> · RAZ Edevuradov") on its window: the page has loaded.
  let names = [];
  const win = await until('the window with the page', () => {
    const ids = xdotool(display, ['search', '--onlyvisible', '--class', 'chromium']).split('\n').filter(Boolean);
    names = ids.map((id) => xdotool(display, ['getwindowname', id]));
    return ids.find((id, i) => names[i].endsWith('RAZ Edevuradov'));
  }, { ms: 60_000, every: 500 }).catch((e) => { throw new Error(`${e.message}; windows: ${JSON.stringify(names)}`); });
  await sleep(3000);  // its first calls and its stream
  const iconic = () => /window state: Iconic/.test(spawnSync('xprop', ['-id', win, 'WM_STATE'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' }).stdout);
  assert.equal(iconic(), false);

  xdotool(display, ['windowminimize', '--sync', win]);
  const minimizedAt = Date.now();
  await until('the window minimized', iconic, { ms: 10_000 });

  // A minute in (past the browser's grace for hidden pages), the game starts; it plays about
  // ninety seconds.
  await sleep(60_000);
  assert.equal(app.exited(), null, 'the program ended a minute after the minimize');
  fs.mkdirSync(corner, { recursive: true });
  fs.copyFileSync(path.join(build, 'machine/alive.exe'), path.join(corner, 'cs2.exe'));
  const game = spawn('wine', ['C:\\raz-minimized\\cs2.exe'], { env: wineEnv, stdio: 'ignore' });
  children.push(game);
  await until('Game Mode on with the game', () => gameModeOn() && activePlan() !== balanced, { ms: 60_000, every: 1000 });
  await sleep(90_000);
  game.kill('SIGKILL');
  await until('Game Mode off after the game', () => !gameModeOn() && activePlan() === balanced, { ms: 240_000, every: 1000 });

  while (Date.now() - minimizedAt < minimizedMs) {
    assert.equal(app.exited(), null, `the program ended ${(Date.now() - minimizedAt) / 1000} s after the minimize`);
    await sleep(5_000);
  }
  assert.ok(iconic(), 'the window did not stay minimized');
  assert.equal(app.exited(), null);

  // Automatic Game Mode off, then the window closed: the program ends with it.
  const port = fs.readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0];
  const cdp = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const page = cdp.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(app.base));
  const token = await page.evaluate(() => JSON.parse(sessionStorage.getItem('raz.sessao')).t);
  await cdp.close();
  const off = await fetch(`${app.base}/api/auto?on=0`, { headers: { 'X-Token': token } });
  assert.deepEqual(await off.json(), { on: false });
  const closedAt = Date.now();
  browser.kill('SIGTERM');
  const ended = await app.waitExit(20_000);
  assert.ok(ended, 'the program still runs 20 s after its window closed');
  const took = (ended.at - closedAt) / 1000;
  console.log(`the program ended ${took} s after its window closed`);
  assert.ok(took < 15, `ended ${took} s after the window closed`);
  assert.equal(activePlan(), balanced);
});
