// Cleanup and Game Mode in the test machine, through "/api/run" and "/api/info": the shader
// caches under the prefix's profile (with a file in use, a folder that cannot be listed and a
// link to keep out of), CS2's cache in two Steam libraries, heavy programs closed by Wine's own
// taskkill, the standby purge, and Game Mode switching the powercfg stand-in's plan there and
// back.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { appData, build, driveC, startApp, wine, wineEnv } from './lib/machine.mjs';
import { wineProgramRuns } from './lib/programs.mjs';
import { sleep, until } from './lib/wait.mjs';

const MiB = 1 << 20;
const profile = path.join(driveC, 'users', os.userInfo().username);
const local = path.join(profile, 'AppData/Local');
const localLow = path.join(profile, 'AppData/LocalLow');
const shaderDirs = [
  [local, 'D3DSCache'], [local, 'NVIDIA/DXCache'], [local, 'NVIDIA/GLCache'],
  [localLow, 'NVIDIA/PerDriverVersion/DXCache'], [local, 'AMD/DxCache'], [local, 'AMD/DxcCache'],
  [local, 'AMD/GLCache'], [local, 'AMD/VkCache'], [local, 'Intel/ShaderCache'],
  [localLow, 'Intel/ShaderCache'],
].map(([base, rel]) => path.join(base, rel));
// Our own corner of drive C: the stand-in programs under their names, a folder outside every
// cache, and two Steam libraries.
const corner = path.join(driveC, 'raz-gamemode');
const steamKey = 'HKCU\\Software\\Valve\\Steam';
const powercfgState = path.join(driveC, 'raz-machine/powercfg.json');
const balanced = '381b4222-f694-41f0-9685-ff5bb260df2e';
const high = '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c';
const stateFile = () => path.join(appData(), 'modojogo.json');


function put(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.alloc(bytes, 7));
}

// The lines of one action, in order ("done" ends the stream).
async function run(app, id) {
  const res = await app.api('/api/run', { a: id });
  assert.equal(res.status, 200);
  const text = await res.text();
  assert.ok(text.endsWith('event: done\ndata: {}\n\n'), text.slice(-200));
  return text
    .split('\n\n')
    .filter((b) => b.startsWith('data: {"k":'))
    .map((b) => JSON.parse(b.slice(6)));
}
const oks = (lines) => lines.filter((l) => l.k === 'ok').map((l) => l.t);
const status = async (app) => (await (await app.api('/api/info')).json()).status;
const activePlan = () => JSON.parse(fs.readFileSync(powercfgState, 'utf8')).active;

const running = (name) => wineProgramRuns(`\\bin\\${name}`);


const children = new Set();
// The test machine's long-lived program under this name, with its arguments.
async function play(name, args = []) {
  const exe = path.join(corner, 'bin', name);
  if (!fs.existsSync(exe)) {
    fs.mkdirSync(path.dirname(exe), { recursive: true });
    fs.copyFileSync(path.join(build, 'machine/alive.exe'), exe);
  }
  const child = spawn('wine', [`C:\\raz-gamemode\\bin\\${name}`, ...args], { env: wineEnv, stdio: 'ignore' });
  children.add(child);
  child.on('exit', () => children.delete(child));
  await until(`${name} to run`, () => running(name));
  await sleep(300);  // past its start, with what it holds open
  return child;
}
async function end(child) {
  if (!children.has(child)) return;
  const gone = new Promise((r) => child.on('exit', r));
  child.kill('SIGKILL');
  await gone;
}

describe('cleanup and Game Mode', () => {
  let app;
  before(async () => {
    fs.rmSync(corner, { recursive: true, force: true });
    for (const d of shaderDirs) fs.rmSync(d, { recursive: true, force: true });
    fs.rmSync(powercfgState, { force: true });  // a fresh Windows: Balanced active
    app = await startApp();
  });
  after(async () => {
    for (const c of [...children]) await end(c);
    await app?.stop();
    wine(['reg', 'delete', steamKey, '/f']);
    fs.rmSync(corner, { recursive: true, force: true });
    fs.rmSync(powercfgState, { force: true });
  });

  test('shader_cache empties the caches, but not a file in use, a folder it cannot list or what a link points to', async () => {
    put(path.join(shaderDirs[0], 'a.bin'), MiB);
    put(path.join(shaderDirs[0], 'sub/deep/b.bin'), MiB);
    put(path.join(shaderDirs[9], 'c.bin'), MiB + MiB / 2);
    put(path.join(shaderDirs[1], 'in-use.bin'), MiB);
    put(path.join(shaderDirs[2], 'gl.bin'), MiB);
    put(path.join(corner, 'outside/keep.bin'), 4 * MiB);
    fs.mkdirSync(shaderDirs[4], { recursive: true });
    fs.symlinkSync(path.join(corner, 'outside'), path.join(shaderDirs[4], 'link'));
    const holder = await play('holder.exe', ['hold',
      `${winPath(shaderDirs[1])}\\in-use.bin`, winPath(shaderDirs[2])]);
    try {
      const lines = await run(app, 'shader_cache');
      // 1 + 1 + 1.5 MiB freed: 3 MB in whole MiB. The test machine's link shows in the
      // listing alone, never on a handle: it stays, and the line says so.
      assert.deepEqual(lines, [
        { k: 'out', t: `${winPath(shaderDirs[4])}\\link é um atalho para outra pasta; por segurança nada foi apagado.` },
        { k: 'ok', t: '[OK] Cache de shaders limpo: 3 MB liberados' },
        { k: 'out', t: 'As primeiras partidas podem travar um pouco enquanto o cache é refeito. É normal.' },
      ]);
    } finally {
      await end(holder);
    }
    assert.deepEqual(fs.readdirSync(shaderDirs[0]), []);
    assert.deepEqual(fs.readdirSync(shaderDirs[9]), []);
    assert.ok(fs.existsSync(path.join(shaderDirs[1], 'in-use.bin')));
    assert.ok(fs.existsSync(path.join(shaderDirs[2], 'gl.bin')));
    assert.equal(fs.statSync(path.join(corner, 'outside/keep.bin')).size, 4 * MiB);
  });

  test('cs2_shader is refused while Steam runs, then empties the cache of every library', async () => {
    const steam = path.join(corner, 'Steam');
    const lib2 = path.join(corner, 'Lib2');
    fs.mkdirSync(path.join(steam, 'steamapps'), { recursive: true });
    fs.writeFileSync(path.join(steam, 'steamapps/libraryfolders.vdf'),
      '"libraryfolders"\n{\n\t"1"\n\t{\n\t\t"path"\t\t"C:\\\\raz-gamemode\\\\Lib2"\n\t}\n}\n');
    assert.equal(wine(['reg', 'add', steamKey, '/v', 'SteamPath', '/t', 'REG_SZ', '/d',
      'C:\\raz-gamemode\\Steam', '/f']).status, 0);
    put(path.join(steam, 'steamapps/shadercache/730/a.bin'), MiB);
    put(path.join(lib2, 'steamapps/shadercache/730/sub/b.bin'), MiB);
    put(path.join(lib2, 'steamapps/shadercache/570/dota.bin'), MiB);

    const client = await play('Steam.exe');
    try {
      assert.deepEqual(await run(app, 'cs2_shader'),
        [{ k: 'err', t: '[ERRO] feche a Steam antes de limpar o cache do CS2' }]);
      assert.ok(fs.existsSync(path.join(steam, 'steamapps/shadercache/730/a.bin')));
    } finally {
      await end(client);
    }
    await until('Steam to end', () => !running('Steam.exe'));
    assert.deepEqual(await run(app, 'cs2_shader'),
      [{ k: 'ok', t: '[OK] Cache de shaders do CS2 limpo: 2 MB liberados' }]);
    assert.deepEqual(fs.readdirSync(path.join(steam, 'steamapps/shadercache/730')), []);
    assert.deepEqual(fs.readdirSync(path.join(lib2, 'steamapps/shadercache/730')), []);
    assert.ok(fs.existsSync(path.join(lib2, 'steamapps/shadercache/570/dota.bin')));
  });

  test('fechar_bg closes the heavy programs through taskkill, and says so when there are none', async () => {
    await play('onedrive.exe');
    await play('ea app.exe');
    assert.deepEqual(await run(app, 'fechar_bg'), [
      { k: 'out', t: 'Fechado: onedrive' },
      { k: 'out', t: 'Fechado: ea app' },
      { k: 'ok', t: '[OK] 2 programas fechados. Eles voltam a abrir quando você reiniciar o PC.' },
    ]);
    await until('the closed programs to end', () => !running('onedrive.exe') && !running('ea app.exe'));
    assert.deepEqual(await run(app, 'fechar_bg'),
      [{ k: 'ok', t: '[OK] Nenhum programa pesado estava aberto.' }]);
  });

  test('liberar_ram purges the standby list (Wine accepts it) and says how much more is free', async () => {
    const lines = await run(app, 'liberar_ram');
    assert.equal(lines.length, 1, JSON.stringify(lines));
    assert.equal(lines[0].k, 'ok');
    // What the host's other programs do meanwhile moves the figure: only its form is fixed.
    assert.match(lines[0].t, /^\[OK\] RAM em cache liberada: \d+ MB livres a mais$/);
  });

  test('modo_jogo switches to the performance plan and back; "modojogo" says since when', async () => {
    assert.equal((await status(app)).modojogo, 0);
    const t0 = Math.floor(Date.now() / 1000);
    const on = await run(app, 'modo_jogo');
    assert.deepEqual(on.filter((l) => l.k === 'err'), []);
    assert.equal(on.length, 4, JSON.stringify(on));
    assert.deepEqual(on[0], { k: 'ok', t: '[OK] Nenhum programa pesado estava aberto.' });
    assert.match(on[1].t, /^\[OK\] RAM em cache liberada: \d+ MB livres a mais$/);
    assert.deepEqual(oks(on).slice(2), ['[OK] Plano de desempenho ativado', '[OK] Modo Jogo ativo. Bom jogo!']);
    assert.equal(activePlan(), high);  // the program's own plan is not there: High performance
    const since = (await status(app)).modojogo;
    assert.ok(since >= t0 - 1 && since <= Math.floor(Date.now() / 1000) + 1, String(since));
    const written = fs.readFileSync(stateFile(), 'utf8');
    const record = JSON.parse(written);
    assert.deepEqual(Object.keys(record), ['since', 'boot', 'anterior', 'plano']);
    assert.equal(record.plano, true);
    assert.equal(record.since, since);
    assert.equal(record.anterior, balanced);
    assert.ok(record.boot <= since);

    // Again in the same session: the file keeps the first switch's time and plan.
    await sleep(1100);
    await run(app, 'modo_jogo');
    assert.equal(fs.readFileSync(stateFile(), 'utf8'), written);
    assert.equal((await status(app)).modojogo, since);

    assert.deepEqual(oks(await run(app, 'modo_jogo_off')),
      ['[OK] Plano de energia anterior restaurado', '[OK] Modo Jogo desativado']);
    assert.equal(activePlan(), balanced);
    assert.equal(fs.existsSync(stateFile()), false);
    assert.equal((await status(app)).modojogo, 0);
  });

  test('without High performance in the list, modo_jogo makes our plan from it once and switches to it', async () => {
    const daz = '4f52564f-0000-4000-8000-4f5256000001';
    const schemes = () => JSON.parse(fs.readFileSync(powercfgState, 'utf8')).schemes.map((s) => s.guid);
    fs.rmSync(powercfgState, { force: true });
    fs.rmSync(stateFile(), { force: true });
    // A PC with Modern Standby: Windows hides High performance.
    assert.equal(wine(['powercfg', '/delete', high]).status, 0);
    assert.deepEqual(schemes().sort(), [balanced, 'a1841308-3541-4fab-bc81-f71556f20b4a'].sort());
    for (let round = 0; round < 2; ++round) {
      const on = await run(app, 'modo_jogo');
      assert.ok(oks(on).includes('[OK] Plano de desempenho ativado'), JSON.stringify(on));
      assert.equal(activePlan(), daz);
      // One plan added, under our GUID, on the first round only.
      assert.equal(schemes().length, 3);
      assert.ok(schemes().includes(daz));
      const ours = JSON.parse(fs.readFileSync(powercfgState, 'utf8')).schemes.find((s) => s.guid === daz);
      assert.equal(ours.name, 'RAZ Edevuradov Desempenho');
      assert.deepEqual(oks(await run(app, 'modo_jogo_off')),
        ['[OK] Plano de energia anterior restaurado', '[OK] Modo Jogo desativado']);
      assert.equal(activePlan(), balanced);
    }
    fs.rmSync(powercfgState, { force: true });
  });

  test('a state of another Windows session is off: modo_jogo overwrites it, modo_jogo_off deletes it and leaves the plan', async () => {
    const saver = 'a1841308-3541-4fab-bc81-f71556f20b4a';
    const stale = () => {
      const now = Math.floor(Date.now() / 1000);
      fs.writeFileSync(stateFile(), JSON.stringify({ since: now - 86_400, boot: now - 90_000, anterior: saver }));
    };
    stale();
    assert.equal((await status(app)).modojogo, 0);
    const t0 = Math.floor(Date.now() / 1000);
    await run(app, 'modo_jogo');
    const record = JSON.parse(fs.readFileSync(stateFile(), 'utf8'));
    assert.ok(record.since >= t0 - 1, JSON.stringify(record));
    assert.equal(record.anterior, balanced);
    assert.equal((await status(app)).modojogo, record.since);

    // Windows restarted meanwhile: nothing is restored, the performance plan stays.
    stale();
    assert.deepEqual(await run(app, 'modo_jogo_off'), [{ k: 'ok', t: '[OK] Modo Jogo desativado' }]);
    assert.equal(activePlan(), high);
    assert.equal(fs.existsSync(stateFile()), false);
  });

  test('desfazer deletes the Game Mode state', async () => {
    await run(app, 'modo_jogo');
    assert.ok((await status(app)).modojogo > 0);
    await run(app, 'desfazer');
    assert.equal(fs.existsSync(stateFile()), false);
    assert.equal((await status(app)).modojogo, 0);
  });
});

// The Windows path of a host path under drive C.
function winPath(hostPath) {
  return `C:\\${path.relative(driveC, hostPath).split(path.sep).join('\\')}`;
}
