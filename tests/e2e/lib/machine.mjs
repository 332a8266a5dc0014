// The test machine: the real executable in an isolated Wine prefix, with our stand-in
// programs installed. Tests start the program, learn its address and token from the Edge
// stand-in's record, and talk to it over loopback only.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { sleep } from './wait.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../../..');
export const build = path.resolve(process.env.RAZ_BUILD || path.join(root, 'build/windows'));
export const prefix = path.resolve(process.env.RAZ_WINEPREFIX || path.join(root, 'build/wine'));
export const driveC = path.join(prefix, 'drive_c');
export const exe = path.join(build, 'RAZ Edevuradov.exe');
export const edgeRecord = path.join(
  driveC, 'Program Files (x86)/Microsoft/Edge/Application/record.txt');

export const wineEnv = {
  ...process.env,
  WINEPREFIX: prefix,
  WINEDEBUG: '-all',
  WINEDLLOVERRIDES: process.env.WINEDLLOVERRIDES || 'mscoree,mshtml=',
  WINEARCH: 'win64',
  RAZ_WINEPREFIX: prefix,
};
// Without a display, message boxes return at once instead of waiting for a click.
delete wineEnv.DISPLAY;
delete wineEnv.WAYLAND_DISPLAY;

let prepared = false;
// Starts the persistent wineserver and installs the stand-ins of this build (once).
export function prepareMachine() {
  if (prepared) return;
  const opts = { env: wineEnv, stdio: 'ignore', timeout: 300_000 };
  spawnSync(path.join(root, 'tests/wine/start'), [], opts);
  const install = () => spawnSync(path.join(root, 'tests/machine/install'), [build], { ...opts, stdio: ['ignore', 'ignore', 'pipe'] });
  let r = install();
  if (r.status !== 0) r = install();
  if (r.status !== 0) throw new Error(`tests/machine/install failed: ${r.stderr}`);
  prepared = true;
}

// Wine's own answer when it could not start the program at all (seen on a loaded machine):
// nothing ran, so it is started again.
const notStarted = /Application could not be started|ShellExecuteEx failed/;

// Whether a run must be tried again: Wine did not start the program, or reg.exe ended with
// status 1 and said nothing. reg.exe names what it could not find, read or write; a silent 1
// has been the loaded test machine (seen a few times in many runs, in "import" and "query",
// never twice in a row), so it must not pass for an answer.
function notAnswered(args, out) {
  const said = `${out.stdout}${out.stderr}`;
  if (notStarted.test(said)) return true;
  return args[0] === 'reg' && out.status === 1 && !out.error && said.trim() === '';
}

// Runs a Windows program in the prefix and waits for it.
export function wine(args, { timeout = 60_000, input } = {}) {
  prepareMachine();
  for (let attempt = 1; ; attempt++) {
    const r = spawnSync('wine', args, { env: wineEnv, timeout, input, encoding: 'utf8' });
    const out = { status: r.status, stdout: r.stdout ?? '', stderr: r.stderr ?? '', error: r.error };
    if (attempt === 3 || out.status === 0 || !notAnswered(args, out)) return out;
    console.error(`wine ${args.slice(0, 2).join(' ')}: no answer (status ${out.status}: ${`${out.stdout}${out.stderr}`.trim()}); trying again`);
  }
}

// One registry value as reg.exe shows it: { type, data } or null.
export function regQuery(key, value) {
  const args = ['reg', 'query', key];
  if (value === '') args.push('/ve');
  else args.push('/v', value);
  const r = wine(args);
  if (r.status !== 0) {
    // reg.exe's answer when the key or the value is not there; anything else is the test
    // machine failing to answer, which must not pass for an absent value.
    if (r.status === 1 && !r.error && /unable to find/i.test(`${r.stdout}${r.stderr}`)) return null;
    throw new Error(`reg query ${key} ${value} did not answer (status ${r.status}${r.error ? `, ${r.error.message}` : ''}): ${r.stdout}${r.stderr}`);
  }
  for (const line of r.stdout.split(/\r?\n/)) {
    const m = line.match(/^\s{4}(.*?)\s{4}(REG_\w+)\s{4}?(.*)$/);
    if (m && (m[1] === value || (value === '' && /^\(.*\)$/.test(m[1])))) {
      return { type: m[2], data: m[3] };
    }
  }
  return null;
}

// The Linux path of a Windows path of the prefix ("C:\\x\\y" -> drive_c/x/y).
export function hostPath(winPath) {
  const m = winPath.match(/^([a-zA-Z]):\\?(.*)$/);
  if (!m || m[1].toLowerCase() !== 'c') throw new Error(`not on drive C: ${winPath}`);
  return path.join(driveC, ...m[2].split('\\').filter(Boolean));
}

export const appData = () => path.join(driveC, 'users', os.userInfo().username,
  'AppData/Local/RAZ Edevuradov');

export function readRecord() {
  try {
    return fs.readFileSync(edgeRecord, 'utf8').split(/\r?\n/).filter(Boolean);
  } catch {
    return [];
  }
}

// Wine 8 can leave its server spinning on one processor for good when a program dies while a
// keep-alive connection of ours to it is still open (seen in about half of such stops; with
// our side closed first, never): every later test then shares one processor with it. So this
// process's connections (those of fetch) are closed before a program is stopped.
async function closeConnections() {
  const key = Symbol.for('undici.globalDispatcher.1');
  const dispatcher = globalThis[key];
  if (!dispatcher) return;
  globalThis[key] = new dispatcher.constructor();
  await dispatcher.destroy().catch(() => {});
}

// The local ports of this machine's loopback TCP sockets in the given states (hex, as
// /proc/net/tcp writes them: "0A" listening, "01" established, "08" waiting to close). Wine's
// server holds every Windows program's sockets, so they show here.
export function loopbackPorts(states) {
  const ports = new Set();
  for (const line of fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const m = line.match(/^\s*\d+:\s+0100007F:([0-9A-F]{4})\s+\S+\s+([0-9A-F]{2})\b/);
    if (m && states.includes(m[2])) ports.add(parseInt(m[1], 16));
  }
  return ports;
}

// Waits (up to 2 s) until the program has closed its side of every connection to `port`:
// closing ours is not enough while its thread still holds the socket.
async function connectionsEnded(port) {
  const deadline = Date.now() + 2000;
  while (loopbackPorts(['01', '08']).has(port) && Date.now() < deadline) await sleep(10);
}

// Ends a server program of the test machine listening on `port`: our connections to it are
// closed, it closes its side, and then it is killed.
export async function endServer(child, port) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  await closeConnections();
  await connectionsEnded(port);
  child.kill('SIGKILL');
  await gone;
}

const running = new Set();
let started = 0;

// The last `n` characters of a file ('' if there is none).
function tail(file, n) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
    const size = fs.fstatSync(fd).size;
    const buf = Buffer.alloc(Math.min(size, n));
    fs.readSync(fd, buf, 0, buf.length, size - buf.length);
    return buf.toString('utf8').trim();
  } catch {
    return '';
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}
process.on('exit', () => {
  for (const child of running) {
    try { child.kill('SIGKILL'); } catch { /* gone */ }
  }
});


// Starts the program (the build's executable, or a copy of it at `program`); resolves once its
// window (the Edge stand-in) was opened. `env` adds to the machine's environment (a DISPLAY).
// The sessions the tests took, by page address: { c, t }, as the page keeps its own in the
// tab's sessionStorage (key "raz.sessao"), so that a browser opened on the address uses the
// token the test took instead of spending the code again (tests/ui/lib/browser.mjs).
export const sessions = new Map();

// The program's window address carries a one-time code; the token is had by spending it once
// at "/api/sessao", as the page does. With exchange false the code is left for the page.
export async function startApp({ timeout = 60_000, program = exe, env = {}, exchange = true } = {}) {
  prepareMachine();
  const before = readRecord().length;
  // The program's standard error goes to a file, with what it tells a debugger (Wine prints
  // that on its "seh" channel): the message box of a start that ends early, which nobody sees
  // here, names its reason in the error.
  const said = path.join(os.tmpdir(), `raz-app-${process.pid}-${++started}.log`);
  const err = fs.openSync(said, 'w');
  const startedAt = Date.now();
  const child = spawn('wine', [program], {
    env: { ...wineEnv, WINEDEBUG: '-all,warn+seh', ...env },
    stdio: ['ignore', 'ignore', err],
  });
  fs.closeSync(err);
  running.add(child);
  let exited = null;
  const exit = new Promise((resolve) => child.on('exit', (code) => {
    running.delete(child);
    exited = { code, at: Date.now(), said: tail(said, 2000) };
    fs.rmSync(said, { force: true });
    resolve(exited);
  }));
  const deadline = Date.now() + timeout;
  let line;
  while (!line) {
    const lines = readRecord();
    if (lines.length > before) line = lines[lines.length - 1];
    else if (exited) {
      throw new Error(`the program ended before opening its window (${exited.code}, ` +
        `${exited.at - startedAt} ms after its start): ${exited.said}`);
    }
    else if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error('the program did not open its window in time');
    }
    else await sleep(10);  // the window's command line is the first sign of life: look often
  }
  const url = line.match(/--app=(\S+)/)[1];
  const { origin, searchParams } = new URL(url);
  const code = searchParams.get('c');
  let token = null;
  if (exchange) {
    const res = await fetch(`${origin}/api/sessao?c=${code}`);
    if (res.status !== 200) throw new Error(`the window's code was refused: ${res.status}`);
    token = (await res.json()).token;
    sessions.set(url, { c: code, t: token });
  }
  const app = {
    child,
    commandLine: line,
    url,
    base: origin,
    code,
    token,
    exited: () => exited,
    // Resolves with { code, at } when the program ends (or null after ms).
    waitExit: (ms) => new Promise((resolve) => {
      // Cleared once the program ends: a pending timer would keep the test process alive.
      const timer = setTimeout(() => resolve(null), ms);
      exit.then((e) => { clearTimeout(timer); resolve(e); });
    }),
    // A fetch with the token in "X-Token"; params go into the query string.
    api: (p, params = {}, init = {}) => {
      const q = new URLSearchParams(params).toString();
      return fetch(`${origin}${p}${q ? `?${q}` : ''}`, {
        ...init,
        headers: { 'X-Token': token, ...(init.headers || {}) },
      });
    },
    stop: async () => {
      if (exited) return;
      await endServer(child, Number(new URL(origin).port));
      await exit;
    },
  };
  return app;
}

// Splits a Windows command line the way programs read it (CommandLineToArgvW rules).
export function splitCommandLine(line) {
  const args = [];
  let cur = '';
  let inQuotes = false;
  let have = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === '\\') {
      let n = 0;
      while (line[i] === '\\') { n++; i++; }
      if (line[i] === '"') {
        cur += '\\'.repeat(Math.floor(n / 2));
        if (n % 2) { cur += '"'; } else { inQuotes = !inQuotes; }
        have = true;
      } else {
        cur += '\\'.repeat(n);
        i--;
        have = true;
      }
    } else if (c === '"') {
      inQuotes = !inQuotes;
      have = true;
    } else if ((c === ' ' || c === '\t') && !inQuotes) {
      if (have) args.push(cur);
      cur = '';
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) args.push(cur);
  return args;
}
