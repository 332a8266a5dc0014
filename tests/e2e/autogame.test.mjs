// Game Mode that switches itself, in the test machine: the option on, the stand-in program
// started as "cs2.exe" switches Game Mode on through the sampler and leaves the launchers
// running; switched off and on again while the game runs, the option switches Game Mode on
// again; once the game has been gone for a minute Game Mode goes off, and the activity list
// says so.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { appData, build, driveC, startApp, wineEnv } from './lib/machine.mjs';
import { wineProgramRuns } from './lib/programs.mjs';
import { sleep, until } from './lib/wait.mjs';

const corner = path.join(driveC, 'raz-autogame');
const powercfgState = path.join(driveC, 'raz-machine/powercfg.json');
const option = () => path.join(appData(), 'autojogo.json');

const running = (name) => wineProgramRuns(`\\raz-autogame\\${name}`);


describe('Game Mode that switches itself', () => {
  let app;
  let game;
  const launchers = [];
  before(async () => {
    fs.rmSync(corner, { recursive: true, force: true });
    fs.rmSync(powercfgState, { force: true });
    fs.rmSync(path.join(appData(), 'modojogo.json'), { force: true });
    fs.rmSync(option(), { force: true });
    app = await startApp();
  });
  after(async () => {
    for (const p of [game, ...launchers])
      if (p && p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
    await app?.stop();
    fs.rmSync(corner, { recursive: true, force: true });
    fs.rmSync(powercfgState, { force: true });
    fs.rmSync(path.join(appData(), 'modojogo.json'), { force: true });
    fs.rmSync(option(), { force: true });
  });

  const json = async (p, params) => {
    const res = await app.api(p, params);
    assert.equal(res.status, 200);
    return res.json();
  };
  const modojogo = async () => (await json('/api/info')).status.modojogo;
  const textos = async () => (await json('/api/auto/atividade')).items.map((i) => i.texto);

  test('the option is off until switched, and kept in its file', async () => {
    assert.deepEqual(await json('/api/auto'), { on: false });
    assert.deepEqual(await json('/api/auto', { on: '1' }), { on: true });
    assert.deepEqual(JSON.parse(fs.readFileSync(option(), 'utf8')), { on: true });
    assert.deepEqual(await json('/api/auto'), { on: true });
    assert.equal((await app.api('/api/auto', { on: '1' }, { headers: { 'X-Token': 'x' } })).status, 403);
  });

  const start = async (name) => {
    fs.mkdirSync(corner, { recursive: true });
    fs.copyFileSync(path.join(build, 'machine/alive.exe'), path.join(corner, name));
    const child = spawn('wine', [`C:\\raz-autogame\\${name}`], { env: wineEnv, stdio: 'ignore' });
    await until(`${name} to run`, async () => running(name), { ms: 20_000 });
    return child;
  };

  test('a game switches Game Mode on, keeps its launchers, and Game Mode goes off a minute after it ends', async () => {
    assert.equal(await modojogo(), 0);
    // The game's launchers are open: many games end with them.
    for (const name of ['EpicGamesLauncher.exe', 'upc.exe']) launchers.push(await start(name));
    game = await start('cs2.exe');
    await until('Game Mode on', async () => (await modojogo()) > 0, { ms: 20_000 });
    assert.deepEqual((await textos()).reverse(), ['Jogo detectado: CS2', 'Modo Jogo ligado automaticamente']);
    await sleep(2000);
    for (const name of ['EpicGamesLauncher.exe', 'upc.exe']) assert.ok(running(name), `${name} was closed`);

    // The option switched off and on again while the game runs (Game Mode switched off by the
    // player meanwhile): the running game counts as starting.
    assert.deepEqual(await json('/api/auto', { on: '0' }), { on: false });
    const off = await app.api('/api/run', { a: 'modo_jogo_off' });
    assert.equal(off.status, 200);
    await off.text();
    assert.equal(await modojogo(), 0);
    await sleep(4000);  // pictures taken while the option is off
    assert.deepEqual(await json('/api/auto', { on: '1' }), { on: true });
    await until('Game Mode on again', async () => (await modojogo()) > 0, { ms: 20_000 });
    assert.deepEqual((await textos()).slice(0, 2), ['Modo Jogo ligado automaticamente', 'Jogo detectado: CS2']);

    // The loader is the Windows program itself: ending it ends the game.
    const gone = new Promise((r) => game.on('exit', r));
    game.kill('SIGKILL');
    await gone;
    const endedAt = Date.now();
    // Asked every 2 s: the program ends after 25 s without a call.
    while (Date.now() - endedAt < 40_000) {
      assert.ok((await modojogo()) > 0, `off ${(Date.now() - endedAt) / 1000} s after the game`);
      await sleep(2000);
    }
    // Off once the program has waited its minute: not before (that is the behaviour); the
    // limit only ends a run that would never switch it off.
    await until('Game Mode off', async () => (await modojogo()) === 0, { ms: 200_000, every: 500 });
    const after = (Date.now() - endedAt) / 1000;
    assert.ok(after >= 55, `off after ${after} s`);
    console.log(`Game Mode off ${after} s after the game ended`);
    const items = (await json('/api/auto/atividade')).items;
    assert.equal(items[0].texto, 'Modo Jogo desligado automaticamente');
    assert.ok(Math.abs(items[0].quando - Date.now() / 1000) < 30, JSON.stringify(items[0]));

    assert.deepEqual(await json('/api/auto', { on: '0' }), { on: false });
    assert.deepEqual(JSON.parse(fs.readFileSync(option(), 'utf8')), { on: false });
  });
});
