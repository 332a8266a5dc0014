// Game Mode that switches itself, in the test machine: the option on, the stand-in program
// started as "cs2.exe" switches Game Mode on through the sampler; once it has been gone for a
// minute Game Mode goes off again, and the activity list says so.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { appData, build, driveC, startApp, wineEnv } from './lib/machine.mjs';

const corner = path.join(driveC, 'raz-autogame');
const powercfgState = path.join(driveC, 'raz-machine/powercfg.json');
const option = () => path.join(appData(), 'autojogo.json');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, ok, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await ok()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(500);
  }
}

describe('Game Mode that switches itself', () => {
  let app;
  let game;
  before(async () => {
    fs.rmSync(corner, { recursive: true, force: true });
    fs.rmSync(powercfgState, { force: true });
    fs.rmSync(path.join(appData(), 'modojogo.json'), { force: true });
    fs.rmSync(option(), { force: true });
    app = await startApp();
  });
  after(async () => {
    if (game && game.exitCode === null && game.signalCode === null) game.kill('SIGKILL');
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

  test('a game switches Game Mode on, and off a minute after it ends', async () => {
    assert.equal(await modojogo(), 0);
    const exe = path.join(corner, 'cs2.exe');
    fs.mkdirSync(corner, { recursive: true });
    fs.copyFileSync(path.join(build, 'machine/alive.exe'), exe);
    game = spawn('wine', ['C:\\raz-autogame\\cs2.exe'], { env: wineEnv, stdio: 'ignore' });
    await until('Game Mode on', async () => (await modojogo()) > 0, 20_000);
    assert.deepEqual((await textos()).reverse(), ['Jogo detectado: CS2', 'Modo Jogo ligado automaticamente']);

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
    await until('Game Mode off', async () => (await modojogo()) === 0, 40_000);
    const after = (Date.now() - endedAt) / 1000;
    assert.ok(after >= 55 && after <= 80, `off after ${after} s`);
    const items = (await json('/api/auto/atividade')).items;
    assert.equal(items[0].texto, 'Modo Jogo desligado automaticamente');
    assert.ok(Math.abs(items[0].quando - Date.now() / 1000) < 30, JSON.stringify(items[0]));

    assert.deepEqual(await json('/api/auto', { on: '0' }), { on: false });
    assert.deepEqual(JSON.parse(fs.readFileSync(option(), 'utf8')), { on: false });
  });
});
