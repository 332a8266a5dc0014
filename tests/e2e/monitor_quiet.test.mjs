// The monitor of the real program on a quiet test machine: the one program being followed
// comes back after the player closed it and is listed; and with no PowerShell of our own (the
// sensor loop cannot run), polling as the screen does for 90 seconds leaves the program with
// the threads it had.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { build, driveC, startApp, wineEnv } from './lib/machine.mjs';
import { sleep, until } from './lib/wait.mjs';

const apps = path.join(driveC, 'raz-apps');
const json = async (res) => res.json();
const powershell = path.join(driveC, 'windows/system32/WindowsPowerShell/v1.0/powershell.exe');
const powershellAside = `${powershell}.fora`;

const running = new Set();
function startCopy(name) {
  const child = spawn('wine', [`C:\\raz-apps\\${name}`], { env: wineEnv, stdio: 'ignore' });
  running.add(child);
  child.on('exit', () => running.delete(child));
  return child;
}

// The program's own process in the test machine: its thread count and resident memory (the
// Linux process Wine runs it in; the one with most threads among those named after it).
function ownProcess() {
  let best = null;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const line = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
      if (!/RAZ Edevuradov\.exe/i.test(line)) continue;
      const threads = fs.readdirSync(`/proc/${pid}/task`).length;
      const rss = Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)?.[1] ?? 0);
      if (!best || threads > best.threads) best = { pid, threads, rssMiB: Math.round(rss / 1024) };
    } catch { /* gone */ }
  }
  assert.ok(best, 'the program\'s process was not found');
  return best;
}

describe('the monitor on a quiet PC', () => {
  let app;

  before(() => {
    fs.mkdirSync(apps, { recursive: true });
    fs.copyFileSync(path.join(build, 'machine/alive.exe'), path.join(apps, 'Sozinho.exe'));
  });
  after(async () => {
    for (const c of running) c.kill('SIGKILL');
    await app?.stop();
    if (fs.existsSync(powershellAside)) fs.renameSync(powershellAside, powershell);
  });

  test('the only program being followed comes back after the player closed it: one return', async () => {
    app = await startApp();
    startCopy('Sozinho.exe');
    const summary = async () => json(await app.api('/api/monitor'));
    const seen = async () => (await summary()).top.some((t) => t.name === 'Sozinho.exe');
    await until('Sozinho.exe to be seen', seen);
    assert.deepEqual(await json(await app.api('/api/monitor/kill', { name: 'Sozinho.exe' })), { ok: true });
    await until('Sozinho.exe to be gone', async () => !(await seen()));
    startCopy('Sozinho.exe');
    const volta = await until('the return', async () => (await summary()).voltas?.find((v) => v.name === 'Sozinho.exe'));
    assert.equal(volta.count, 1);
    assert.equal(volta.byUser, true);
    assert.deepEqual(await json(await app.api('/api/monitor/count')), { n: 1 });
    await app.stop();
    app = null;
  });

  test('without PowerShell, 90 polls leave the threads as they were', async () => {
    fs.renameSync(powershell, powershellAside);
    app = await startApp();
    await app.api('/api/monitor');
    await sleep(3000);
    const start = ownProcess();
    // A thread that comes and goes (a connection's, a command's, one of Wine's) can be in any
    // one count: what stays is the fewest over the last ten seconds. A thread left behind by
    // each retry of the loop stays in every count.
    const last = [];
    for (let i = 0; i < 90; i++) {
      const s = await json(await app.api('/api/monitor'));
      assert.equal(typeof s.cpu, 'number');
      await sleep(1000);
      if (i >= 80) last.push(ownProcess());
    }
    const end = last.reduce((a, b) => (b.threads < a.threads ? b : a));
    console.log(`threads ${start.threads} -> ${end.threads} (last ten: ${last.map((p) => p.threads).join(' ')}), ` +
      `resident ${start.rssMiB} -> ${end.rssMiB} MiB`);
    // One reader, one poller and one watchdog at most; Wine may add a thread of its own.
    assert.ok(end.threads <= start.threads + 3, `threads went from ${start.threads} to ${end.threads}`);
  });
});
