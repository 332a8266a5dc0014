// "FPS no jogo" in the test machine: Wine's event tracing delivers no present, so the action
// says in one line why it cannot measure and keeps nothing, with the game running or not; the
// route answers an empty list for a game without captures, an unknown game or a damaged file.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { runAction } from './lib/drift.mjs';
import { appData, build, driveC, startApp, wineEnv } from './lib/machine.mjs';
import { wineProgramRuns } from './lib/programs.mjs';
import { until } from './lib/wait.mjs';

const corner = path.join(driveC, 'raz-fps');
const kept = () => path.join(appData(), 'fps_cs2.json');

const running = (name) => wineProgramRuns(`\\raz-fps\\${name}`);

describe('FPS in the game', () => {
  let app;
  let game;
  before(async () => {
    fs.rmSync(corner, { recursive: true, force: true });
    fs.rmSync(kept(), { force: true });
    app = await startApp();
  });
  after(async () => {
    if (game && game.exitCode === null && game.signalCode === null) game.kill('SIGKILL');
    await app?.stop();
    fs.rmSync(corner, { recursive: true, force: true });
    fs.rmSync(kept(), { force: true });
  });

  const fps = async (jogo) => {
    const res = await app.api('/api/fps', { jogo });
    assert.equal(res.status, 200);
    return res.json();
  };
  const noOK = (lines) => assert.deepEqual(lines.filter((l) => l.k === 'ok'), []);

  test('without the game, and with it under Wine, nothing is measured and nothing kept', async () => {
    assert.deepEqual(await fps('cs2'), { capturas: [], comparacao: null, rodando: false });
    let lines = await runAction(app, 'fps_cs2_30');
    noOK(lines);
    assert.ok(lines.some((l) => l.k === 'err' && l.t.includes('FPS não medido: o jogo não está aberto')), JSON.stringify(lines));

    fs.mkdirSync(corner, { recursive: true });
    fs.copyFileSync(path.join(build, 'machine/alive.exe'), path.join(corner, 'cs2.exe'));
    game = spawn('wine', ['C:\\raz-fps\\cs2.exe'], { env: wineEnv, stdio: 'ignore' });
    await until('cs2.exe to run', async () => running('cs2.exe'), { ms: 20_000 });

    assert.equal((await fps('cs2')).rodando, true);
    const started = Date.now();
    lines = await runAction(app, 'fps_cs2_30');
    noOK(lines);
    const errors = lines.filter((l) => l.k === 'err');
    assert.equal(errors.length, 1, JSON.stringify(lines));
    // Wine 8's StartTraceW answers success, but its OpenTraceW refuses the real-time consumer
    // (access denied): the session is stopped and the reason said. A Wine that delivered
    // nothing instead would say that no present came. Either way, one line with the reason.
    assert.match(errors[0].t, /^\[ERRO\] FPS não medido: (nenhum quadro do jogo chegou em 5 s|o Windows não deixou medir: )/);
    assert.ok(Date.now() - started < 25_000, 'a capture that gets nothing ends after its first seconds');
    assert.ok(!fs.existsSync(kept()), 'nothing is kept');
    assert.deepEqual(await fps('cs2'), { capturas: [], comparacao: null, rodando: true });
    // The session of the program's name was stopped: the next capture meets the same reason,
    // not a session left behind.
    const again = (await runAction(app, 'fps_cs2')).filter((l) => l.k === 'err');
    assert.deepEqual(again.map((l) => l.t), errors.map((l) => l.t));
  });

  test('an unknown game, a damaged file and a missing token', async () => {
    assert.deepEqual(await fps('naoexiste'), { capturas: [], comparacao: null, rodando: false });
    assert.deepEqual(await fps('../x'), { capturas: [], comparacao: null, rodando: false });
    fs.writeFileSync(kept(), '{"capturas":[{"quando":"ontem"}]}');
    assert.deepEqual((await fps('cs2')).capturas, []);
    assert.equal((await fetch(`${app.base}/api/fps?jogo=cs2`)).status, 403);
    const lines = await runAction(app, 'fps_naoexiste');
    noOK(lines);
  });
});
