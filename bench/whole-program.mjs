// Whole-program measurements of the Windows build under Wine, each beside the same figure
// of a minimal cpp-httplib server built and run the same way (bench/minimal), as a ratio:
// start-up to the first answered "/api/ping" (and, for the program, to the first one asked
// with the token the window brings), resident memory after 10 idle seconds, and
// "/api/ping" and "/api/info" latency (median, p99) and throughput with 50 connections.
// Usage: node bench/whole-program.mjs [windows build folder]   (needs wrk; loopback only)
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { sleep } from '../tests/e2e/lib/wait.mjs';

process.env.RAZ_BUILD = path.resolve(process.argv[2] || process.env.RAZ_BUILD || 'build/windows');
const machine = await import('../tests/e2e/lib/machine.mjs');
const { startApp, wineEnv, prepareMachine, build, endServer } = machine;

const rssKiB = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);

async function firstPing(url, headers) {
  for (;;) {
    try {
      const r = await fetch(url, { headers });
      if (r.status === 200) return;
    } catch { /* not up yet */ }
    await sleep(5);
  }
}

function load(url, token) {
  const args = ['-t2', '-c50', '-d10s', '--timeout', '30s', '--latency'];
  if (token) args.push('-H', `X-Token: ${token}`);
  const out = spawnSync('wrk', [...args, url], { encoding: 'utf8' }).stdout;
  const ms = (label) => {
    const m = out.match(new RegExp(`${label}\\s+([\\d.]+)(us|ms|s)`));
    if (!m) return NaN;
    return Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]];
  };
  return { p50: ms('50%'), p99: ms('99%'), rps: Number(out.match(/Requests\/sec:\s+([\d.]+)/)[1]) };
}

// The loopback ports listening now (every process's, Wine's server holds the sockets).
const listening = () => machine.loopbackPorts(['0A']);

// The first HTTP answer to "/api/ping" from a loopback port that was not listening before.
// Without the token (it reaches the page through the window) the program refuses the call:
// the answer still shows its listener up and its routes in place.
async function firstAnswer(before) {
  for (;;) {
    for (const port of listening()) {
      if (before.has(port)) continue;
      try {
        await fetch(`http://127.0.0.1:${port}/api/ping`);
        return;
      } catch { /* not serving yet */ }
    }
    await sleep(5);
  }
}

// Start-ups are single samples, and one can be twice another: each figure is the median of
// several starts, the two programs taking turns so that a slower spell of the machine falls
// on both alike.
const starts = 9;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The Windows programs running now (Wine shows each by its Windows path).
function winePrograms() {
  const found = new Set();
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      // Wine writes a program's whole command line into its first argument.
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
      if (/\.exe(\s|$)/i.test(cmd)) found.add(pid);
    } catch { /* ended meanwhile */ }
  }
  return found;
}

// The share of the last half second the processors spent working (from /proc/stat).
async function busyShare() {
  const read = () => {
    const [, ...t] = fs.readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/).map(Number);
    const idle = t[3] + t[4];
    return { idle, total: t.reduce((a, b) => a + b, 0) };
  };
  const a = read();
  await sleep(500);
  const b = read();
  return 1 - (b.idle - a.idle) / Math.max(1, b.total - a.total);
}

// Each start begins on a quiet machine. What the last start left running ends first: killing
// the program leaves the window's stand-in and the console and desktop programs Wine starts
// for it (together about a second of work), and only the program has them. Then the
// processors settle: a Wine that has just started keeps its own services busy for a while.
async function settle(idle) {
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline && [...winePrograms()].some((pid) => !idle.has(pid))) await sleep(20);
  const calm = Date.now() + 30_000;
  while (Date.now() < calm && (await busyShare()) > 0.1) { /* still busy */ }
}

// A player's program ends by itself and removes its script folder; the tests end theirs with
// SIGKILL, which leaves the folder behind for the next start to check and remove. Each start
// begins from what a player's machine holds.
function removeLeftovers() {
  for (const name of fs.existsSync(machine.appData()) ? fs.readdirSync(machine.appData()) : [])
    if (/^s_[0-9a-f]+$/.test(name)) fs.rmSync(path.join(machine.appData(), name), { recursive: true, force: true });
}

async function startProgram() {
  removeLeftovers();
  const before = listening();
  const t0 = performance.now();
  const starting = startApp();
  await firstAnswer(before);
  const answer = performance.now() - t0;
  const app = await starting;
  await firstPing(`${app.base}/api/ping`, { 'X-Token': app.token });
  return { app, answer, startup: performance.now() - t0 };
}

// The program's last start stays up for the idle and load figures.
async function measureProgram(app) {
  // Keep it alive while idle: a call every 5 s, as the page does.
  const keep = setInterval(() => app.api('/api/ping').catch(() => {}), 5000);
  await sleep(10_000);
  const rss = rssKiB(app.child.pid);
  const ping = load(`${app.base}/api/ping`, app.token);
  const info = load(`${app.base}/api/info`, app.token);
  clearInterval(keep);
  await app.stop();
  return { rss, ping, info };
}

async function startMinimal() {
  const portFile = path.join(os.tmpdir(), `raz-minimal-${process.pid}`);
  fs.rmSync(portFile, { force: true });
  const t0 = performance.now();
  const child = spawn('wine', [path.join(build, 'bench/minimal_server.exe'), `Z:${portFile.replaceAll('/', '\\')}`],
    { env: wineEnv, stdio: 'ignore' });
  while (!fs.existsSync(portFile) || !fs.readFileSync(portFile, 'utf8')) await sleep(5);
  const base = `http://${fs.readFileSync(portFile, 'utf8')}`;
  await firstPing(`${base}/api/ping`, {});
  const startup = performance.now() - t0;
  fs.rmSync(portFile, { force: true });
  return { child, base, startup };
}


const stopMinimal = ({ child, base }) => endServer(child, Number(new URL(base).port));

async function measureMinimal(minimal) {
  await sleep(10_000);
  const rss = rssKiB(minimal.child.pid);
  const ping = load(`${minimal.base}/api/ping`);
  const info = load(`${minimal.base}/api/info`);
  await stopMinimal(minimal);
  return { rss, ping, info };
}

async function measureStarts() {
  const idle = winePrograms();
  const answers = [];
  const startups = [];
  const minimal = [];
  // One start of each first, not counted: it reads the executables from disk.
  await settle(idle);
  await (await startProgram()).app.stop();
  await settle(idle);
  await stopMinimal(await startMinimal());
  for (let i = 0; i < starts; i++) {
    await settle(idle);
    const p = await startProgram();
    answers.push(p.answer);
    startups.push(p.startup);
    await p.app.stop();
    await settle(idle);
    const m = await startMinimal();
    minimal.push(m.startup);
    await stopMinimal(m);
  }
  const ms = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
  console.log(`starts (ms): program ${ms(answers)}; minimal ${ms(minimal)}`);
  return { answer: median(answers), startup: median(startups), minimal: median(minimal), idle };
}

prepareMachine();
const started = await measureStarts();
await settle(started.idle);
const minimal = { startup: started.minimal, ...(await measureMinimal(await startMinimal())) };
await settle(started.idle);
const p = await startProgram();
const program = { answer: started.answer, startup: started.startup, ...(await measureProgram(p.app)) };
const row = (name, a, b, unit, better) => {
  const ratio = a / b;
  console.log(`${name.padEnd(36)} ${a.toFixed(1).padStart(10)} ${b.toFixed(1).padStart(10)} ${unit.padEnd(6)} ${ratio.toFixed(2)}x (${better})`);
};
console.log(`${'measure'.padEnd(36)} ${'program'.padStart(10)} ${'minimal'.padStart(10)} unit   ratio`);
row(`start-up to first answer (median of ${starts})`, program.answer, minimal.startup, 'ms', 'goal <= 1.5x');
// Includes starting the window (the test machine's stand-in browser), which then asks with the
// token: the minimal server has no window to open.
row(`start-up to ping with token (median)`, program.startup, minimal.startup, 'ms', 'with the window');
row('resident memory, idle 10 s', program.rss / 1024, minimal.rss / 1024, 'MiB', 'goal <= 1.5x');
for (const k of ['ping', 'info']) {
  row(`/api/${k} median latency`, program[k].p50, minimal[k].p50, 'ms', 'lower is better');
  row(`/api/${k} p99 latency`, program[k].p99, minimal[k].p99, 'ms', 'lower is better');
  row(`/api/${k} throughput`, program[k].rps, minimal[k].rps, 'req/s', 'goal >= 0.8x');
}
spawnSync(path.join(machine.root, 'tests/wine/stop'), [], { env: wineEnv });
