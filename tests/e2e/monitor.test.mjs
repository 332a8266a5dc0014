// The monitor of the real program in the test machine: the summary, the sensor loop (the
// PowerShell stand-in plays it from a fixture) with LibreHardwareMonitor's web server on
// loopback, a program that comes back after the user closed it, why it comes back, blocking and
// restoring a service with Wine's own sc.exe, and the sensors winding down once nobody asks.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { appData, build, driveC, regQuery, startApp, wine, wineEnv } from './lib/machine.mjs';
import { sleep, until } from './lib/wait.mjs';

const machine = path.join(driveC, 'raz-machine');
const apps = path.join(driveC, 'raz-apps');
const json = async (res) => res.json();
// The PowerShell stand-in's record, one line per start.
const psLog = () => {
  try {
    return fs.readFileSync(path.join(machine, 'powershell.log'), 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};
const runKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';

const lhmAmd = fs.readFileSync(new URL('./fixtures/lhm-amd.json', import.meta.url), 'utf8');
const tarefas = {
  t: [
    { n: 'VoltaUpdate', p: '\\', s: 'Ready', e: 'C:\\raz-apps\\Volta.exe', a: '', g: 'Logon,Daily' },
    { n: 'Limpeza', p: '\\Microsoft\\Windows\\Volta\\', s: 'Ready', e: 'volta.exe', a: '/x', g: 'MonthlyDOW' },
  ],
  s: [
    { n: 'RazVolta', d: 'Volta Helper', p: 'C:\\raz-apps\\Volta.exe --svc', m: 'Auto', s: 'Stopped', dl: false },
    { n: 'RazVoltaSys', d: 'Volta do Sistema', p: 'C:\\windows\\system32\\volta.exe', m: 'Boot', s: 'Stopped', dl: false },
  ],
};

// Runs a copy of the test machine's "alive" program under a name of our choosing.
const running = new Set();
function startCopy(name) {
  const child = spawn('wine', [`C:\\raz-apps\\${name}`], { env: wineEnv, stdio: 'ignore' });
  running.add(child);
  child.on('exit', () => running.delete(child));
  return child;
}

// The test machine's processes whose command line matches, as "pid command line".
function wineProcesses(match) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const line = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ').trim();
      if (match.test(line)) found.push(`${pid} ${line}`);
    } catch { /* gone */ }
  }
  return found;
}

describe('the monitor', () => {
  let app;
  let lhm;
  let lhmBody = lhmAmd;
  let logFrom = 0;

  before(async () => {
    fs.mkdirSync(machine, { recursive: true });
    fs.mkdirSync(apps, { recursive: true });
    for (const name of ['Volta.exe', 'Residente.exe'])
      fs.copyFileSync(path.join(build, 'machine/alive.exe'), path.join(apps, name));
    fs.writeFileSync(path.join(machine, 'sensores.txt'),
      'aviso que nao e json\r\n{"cpuPerf":88,"cpuMhz":3200,"gpuUse":9,"gpuTempAlt":51,"disk":7}\r\n');
    fs.writeFileSync(path.join(machine, 'tarefas.json'), JSON.stringify(tarefas));
    fs.rmSync(path.join(machine, 'taskkill.log'), { force: true });
    fs.rmSync(path.join(appData(), 'bloqueados.json'), { force: true });
    lhm = http.createServer((req, res) => {
      res.writeHead(req.url === '/data.json' ? 200 : 404, { 'Content-Type': 'application/json' });
      res.end(lhmBody);
    });
    await new Promise((r) => lhm.listen(8085, '127.0.0.1', r));
    wine(['reg', 'add', runKey, '/v', 'Volta', '/d', 'C:\\raz-apps\\Volta.exe --tray', '/f']);
    logFrom = psLog().length;
    app = await startApp();
  });
  after(async () => {
    for (const c of running) c.kill('SIGKILL');
    await app?.stop();
    await new Promise((r) => lhm?.close(r));
    wine(['sc', 'delete', 'RazVolta']);
    wine(['reg', 'delete', runKey, '/v', 'Volta', '/f']);
  });

  test('the summary, with the sensor loop and LibreHardwareMonitor filling the CPU temperature', async () => {
    const first = await json(await app.api('/api/monitor'));
    assert.deepEqual(Object.keys(first), ['cpu', 'cpuName', 'ramTotal', 'ramFree', 'ramLoad', 'sens', 'discos',
      'uptime', 'procs', 'top', 'voltas', 'agora']);
    assert.equal(typeof first.cpu, 'number');
    assert.ok(first.ramTotal > 0 && first.ramLoad >= 0);
    assert.ok(first.discos.some((d) => d.l === 'C:' && d.total > 0));
    assert.ok(first.procs > 0);
    assert.ok(Math.abs(first.agora - Date.now() / 1000) < 60);
    // This program, its window and its PowerShell loop are counted but never listed.
    for (const t of first.top) assert.doesNotMatch(t.name, /^(RAZ Edevuradov|msedge|powershell)\.exe$/i);

    const sens = await until('the loop and the web server', async () => {
      const s = (await json(await app.api('/api/monitor'))).sens;
      return s.cpuPerf === 88 && s.cpuTemp === 115 ? s : null;
    });
    assert.equal(sens.cpuSrc, 'LibreHardwareMonitor');
    assert.equal(sens.cpuMhz, 3200);
    assert.equal(sens.disk, 7);
    // The loop's own GPU readings come first; there is no nvidia-smi here.
    assert.equal(sens.gpuUse, 9);
    assert.equal(sens.gpuTemp, 51);
    assert.equal(sens.vramUsed, null);
    const scripts = psLog().slice(logFrom).map((l) => JSON.parse(l).script).filter((s) => s.includes('$pai='));
    assert.equal(scripts.length, 1, 'one loop for every request');
    // Module auto-loading off first: no module of the user's is loaded by naming a cmdlet.
    assert.match(scripts[0], /^\$PSModuleAutoloadingPreference = 'None'\n/);
    assert.match(scripts[0], /\n\$ErrorActionPreference='SilentlyContinue'\n\$pai=\d+\n/);

    // A broken answer of the web server takes its reading away.
    lhmBody = '{"Children":[{"Text"';
    await until('the temperature to go', async () => (await json(await app.api('/api/monitor'))).sens.cpuTemp === null);
  });

  test('a program the user closed that comes back is listed as such, and why it comes back', async () => {
    startCopy('Residente.exe');
    startCopy('Volta.exe');
    const seen = async (name) => (await json(await app.api('/api/monitor'))).top.some((t) => t.name === name);
    await until('Volta.exe to be seen', () => seen('Volta.exe'));
    await until('Residente.exe to be seen', () => seen('Residente.exe'));

    for (const name of ['explorer.exe', '*', 'V*.exe', 'C:\\raz-apps\\Volta.exe', '']) {
      assert.deepEqual(await json(await app.api('/api/monitor/kill', { name })),
        { ok: false, error: 'Esse programa é do Windows e não pode ser fechado por aqui.' }, name);
    }
    assert.deepEqual(await json(await app.api('/api/monitor/kill', { name: 'Volta.exe' })), { ok: true });
    const log = fs.readFileSync(path.join(machine, 'taskkill.log'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(log, [['/f', '/t', '/im', 'Volta.exe']]);
    await until('Volta.exe to be gone', async () => !(await seen('Volta.exe')));
    startCopy('Volta.exe');
    const volta = await until('the return', async () =>
      (await json(await app.api('/api/monitor'))).voltas?.find((v) => v.name === 'Volta.exe'));
    assert.equal(volta.count, 1);
    assert.equal(volta.byUser, true);
    assert.equal(volta.running, true);
    assert.equal(volta.path.toLowerCase(), 'c:\\raz-apps\\volta.exe');
    assert.deepEqual(await json(await app.api('/api/monitor/count')), { n: 1 });

    const { causas } = await json(await app.api('/api/monitor/why', { name: volta.name, path: volta.path }));
    const byId = Object.fromEntries(causas.map((c) => [c.id, c]));
    // Startup entries first, then tasks, then services.
    assert.deepEqual(causas.map((c) => c.tipo), ['startup', 'task', 'task', 'service', 'service']);
    assert.deepEqual(byId.Volta, { tipo: 'startup', id: 'Volta', loc: 'HKCU|Run', nome: 'Abre junto com o Windows (Volta)',
      info: 'C:\\raz-apps\\Volta.exe --tray', ativo: true, pode: true });
    assert.deepEqual(byId['\\VoltaUpdate'], { tipo: 'task', id: '\\VoltaUpdate', loc: '', nome: 'Tarefa agendada: VoltaUpdate',
      info: 'roda ao entrar no Windows, todo dia', ativo: true, pode: true });
    assert.equal(byId['\\Microsoft\\Windows\\Volta\\Limpeza'].pode, false);
    assert.equal(byId.RazVolta.info, 'Início automático');
    assert.equal(byId.RazVoltaSys.pode, false);

    // The startup entry is switched off the way Task Manager does it, and back on.
    const approved = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';
    const startup = { tipo: 'startup', id: 'Volta', loc: 'HKCU|Run', nome: byId.Volta.nome, prog: 'Volta.exe' };
    assert.deepEqual(await json(await app.api('/api/monitor/block', startup)), { ok: true });
    assert.match(regQuery(approved, 'Volta')?.data ?? '', /^03/);
    const again = await json(await app.api('/api/monitor/why', { name: volta.name, path: volta.path }));
    assert.equal(again.causas.find((c) => c.id === 'Volta').ativo, false);
    assert.deepEqual(await json(await app.api('/api/monitor/unblock', { i: '0' })), { ok: true });
    assert.match(regQuery(approved, 'Volta')?.data ?? '', /^02/);

    assert.deepEqual(await json(await app.api('/api/monitor/clear', { name: 'VOLTA.EXE' })), { ok: true });
    assert.deepEqual(await json(await app.api('/api/monitor/count')), { n: 0 });
  });

  // Wine's sc.exe has no "config" and its schtasks.exe no "/change /disable": their refusals
  // must reach the page and leave the list alone; the switch-offs themselves are covered by the
  // unit tests. Wine's schtasks does "/enable", so a restore runs for real.
  test('Wine refusing a block is passed on; restoring a task runs schtasks /enable', async () => {
    const list = path.join(appData(), 'bloqueados.json');
    fs.writeFileSync(list, '[]');
    const service = { tipo: 'service', id: 'RazVolta', loc: '', nome: 'Serviço: Volta Helper', prog: 'Volta.exe' };
    const refused = await json(await app.api('/api/monitor/block', service));
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^o Windows não deixou mudar o serviço: /);
    const task = await json(await app.api('/api/monitor/block',
      { tipo: 'task', id: '\\VoltaUpdate', loc: '', nome: 'Tarefa agendada: VoltaUpdate', prog: 'Volta.exe' }));
    assert.equal(task.ok, false);
    assert.match(task.error, /^o Windows não deixou desativar a tarefa: /);
    assert.deepEqual(await json(await app.api('/api/monitor/blocked')), { items: [] });
    assert.equal(fs.readFileSync(list, 'utf8'), '[]');

    // A task that exists in the prefix, blocked before (as the list records it).
    fs.copyFileSync(new URL('./fixtures/volta-task.xml', import.meta.url), path.join(driveC, 'volta-task.xml'));
    const created = wine(['schtasks', '/create', '/tn', 'VoltaUpdate', '/xml', 'C:\\volta-task.xml', '/f']);
    assert.equal(created.status, 0, created.stdout + created.stderr);
    const entries = [
      { tipo: 'service', id: 'RazVolta', nome: 'Serviço: Volta Helper', antes: 'delayed-auto', prog: 'Volta.exe', quando: 1 },
      { tipo: 'task', id: '\\VoltaUpdate', nome: 'Tarefa agendada: VoltaUpdate', prog: 'Volta.exe', quando: 2 },
    ];
    fs.writeFileSync(list, JSON.stringify(entries, null, 1));
    assert.deepEqual((await json(await app.api('/api/monitor/blocked'))).items, entries);
    // sc.exe cannot: its exit code is the error and the entry stays.
    assert.deepEqual(await json(await app.api('/api/monitor/unblock', { i: '0' })), { ok: false, error: 'exit status 1' });
    assert.deepEqual(await json(await app.api('/api/monitor/unblock', { i: '1' })), { ok: true });
    assert.equal(fs.readFileSync(list, 'utf8'), `[\n ${JSON.stringify(entries[0], null, 1).replaceAll('\n', '\n ')}\n]`);
    assert.deepEqual(await json(await app.api('/api/monitor/unblock', { i: '5' })), { ok: false, error: 'item não encontrado' });
    wine(['schtasks', '/delete', '/tn', 'VoltaUpdate', '/f']);
  });

  test('the sensor loop ends 20 to 25 seconds after the last request', async () => {
    const turns = () => Number(fs.readFileSync(path.join(machine, 'sensores-turnos.txt'), 'utf8'));
    // A fresh start: one request, nothing before it. (A program polled hard before it leaving
    // is played by bench/monitor-api.mjs.)
    await app.stop();
    app = await startApp();
    // The sensors' life counts from the request's arrival: measured from its sending, since the
    // first answer of a fresh program (two samples) can take seconds on a busy machine.
    const start = Date.now();
    await app.api('/api/monitor');
    // Other calls keep the program alive but not the sensors.
    // Watched until it has been still for 8 s past the 20 s it must live at least: not before
    // then is the behaviour; the 120 s limit only ends a run whose loop never stops.
    let last = turns();
    let stillAt = Date.now();
    while (Date.now() - start < 120_000 && (Date.now() - start < 28_000 || Date.now() - stillAt < 8_000)) {
      await app.api('/api/ping');
      await sleep(1000);
      const now = turns();
      if (now !== last) {
        last = now;
        stillAt = Date.now();
      }
    }
    const endedAfter = (stillAt - start) / 1000;
    const running = () => `running now:\n${wineProcesses(/powershell|RAZ/i).join('\n')}`;
    assert.ok(Date.now() - stillAt >= 8_000, `the loop still printed after ${endedAfter} s; ${running()}`);
    assert.ok(endedAfter >= 17, `the loop last printed ${endedAfter} s after the request; ${running()}`);
    console.log(`the sensor loop last printed ${endedAfter} s after the request`);
  });

  // An NVIDIA card: nvidia-smi's readings are the GPU's, and the loop's own are not used any more,
  // not even while nvidia-smi fails. Runs after the wind-down, so the sensors start afresh.
  test('with nvidia-smi the GPU readings are its own, and stay as they were when it fails', async () => {
    const smi = path.join(driveC, 'windows/system32/nvidia-smi.exe');
    const answer = path.join(machine, 'nvidia-smi.txt');
    const log = path.join(machine, 'nvidia-smi.log');
    const runs = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : []);
    fs.copyFileSync(path.join(build, 'machine/nvidia-smi.exe'), smi);
    fs.rmSync(answer, { force: true });
    fs.rmSync(log, { force: true });
    const sens = async () => (await json(await app.api('/api/monitor'))).sens;
    try {
      // Failing from the first run: no GPU readings, although the loop has its own.
      let s = await until('the loop and a failed nvidia-smi', async () => {
        const now = await sens();
        return now.cpuPerf === 88 && runs().length >= 2 ? now : null;
      });
      assert.equal(s.gpuUse, null);
      assert.equal(s.gpuTemp, null);
      assert.equal(s.gpuName, 'Wine Adapter', 'the display adapter names the card meanwhile');
      assert.deepEqual(runs()[0], ['--query-gpu=name,temperature.gpu,utilization.gpu,memory.used,memory.total,power.draw,fan.speed',
        '--format=csv,noheader,nounits']);

      fs.writeFileSync(answer, 'NVIDIA GeForce RTX 3060, 45, 3, 512, 12288, 20.45, [N/A]\r\n');
      s = await until('the card', async () => {
        const now = await sens();
        return now.gpuName === 'NVIDIA GeForce RTX 3060' ? now : null;
      });
      const card = { gpuUse: 3, gpuTemp: 45, gpuName: 'NVIDIA GeForce RTX 3060', vramUsed: 512, vramTotal: 12288,
        gpuPower: 20, gpuFan: null };
      for (const [key, value] of Object.entries(card)) assert.equal(s[key], value, key);

      // nvidia-smi fails again: the last readings stay.
      fs.rmSync(answer);
      const from = runs().length;
      await until('two failed runs', async () => (await sens()) && runs().length >= from + 2);
      s = await sens();
      for (const [key, value] of Object.entries(card)) assert.equal(s[key], value, key);
    } finally {
      fs.rmSync(smi, { force: true });
      fs.rmSync(answer, { force: true });
    }
  });
});
