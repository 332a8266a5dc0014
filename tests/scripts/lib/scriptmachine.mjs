// Running the shipped scripts in the Wine test machine the way the program does, and reading
// back what they changed.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { driveC, prepareMachine, regQuery, wine, wineEnv } from '../../e2e/lib/machine.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const assetsDir = path.resolve(here, '../../../assets/scripts');

// Everything a test writes on the machine lives under C:\raz-test.
export const testRoot = path.join(driveC, 'raz-test');
export const testRootWin = 'C:\\raz-test';
export const scriptsWin = `${testRootWin}\\scripts`;

// A fresh copy of the shipped scripts in C:\raz-test\scripts, as the program unpacks them.
export function installScripts() {
  prepareMachine();
  const target = path.join(testRoot, 'scripts');
  fs.rmSync(target, { recursive: true, force: true });
  fs.cpSync(assetsDir, target, { recursive: true });
}

export const hostOf = (winPath) => path.join(driveC, ...winPath.replace(/^C:\\?/i, '').split('\\'));

// Imports a shipped .reg file with reg.exe: { status, output }.
export function regImport(rel) {
  const r = wine(['reg', 'import', `${scriptsWin}\\${rel}`]);
  const error = r.error ? ` (${r.error.message})` : '';
  return { status: r.status, output: `${r.stdout}${r.stderr}${error}` };
}

export function dword(key, name) {
  const v = regQuery(key, name);
  return v && v.type === 'REG_DWORD' ? parseInt(v.data, 16) : null;
}

export function text(key, name) {
  const v = regQuery(key, name);
  return v && (v.type === 'REG_SZ' || v.type === 'REG_EXPAND_SZ') ? v.data : null;
}

// Runs a batch file with the program's own command line (cmd.exe /d /s /c "chcp 65001 >nul &
// "<file>" /silent"), from a small wrapper so that the line reaches cmd.exe verbatim. Standard
// input stays open the whole time: a script that waits for a key runs into the time-out, after
// which input is closed so that it ends. `env` sets variables for the script first.
// Resolves to { code, out, timedOut }.
export async function runBatch(rel, { silent = true, args = '', env = {}, timeout = 60_000 } = {}) {
  prepareMachine();
  const lines = ['@echo off'];
  for (const [k, v] of Object.entries(env)) lines.push(`set "${k}=${v}"`);
  lines.push(`cmd.exe /d /s /c "chcp 65001 >nul & "${scriptsWin}\\${rel}"${silent ? ' /silent' : ''}${args ? ` ${args}` : ''}"`);
  lines.push('exit /b %errorlevel%');
  fs.mkdirSync(testRoot, { recursive: true });
  fs.writeFileSync(path.join(testRoot, 'run.bat'), `${lines.join('\r\n')}\r\n`);

  const failuresAt = failuresLength();
  const child = spawn('wine', ['cmd.exe', '/c', `${testRootWin}\\run.bat`], {
    env: wineEnv,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { out += d; });
  let timedOut = false;
  let killer;
  const timer = setTimeout(() => {
    timedOut = true;
    child.stdin.end('\r\n');
    killer = setTimeout(() => child.kill('SIGKILL'), 20_000);
  }, timeout);
  const code = await new Promise((resolve) => child.on('close', resolve));
  clearTimeout(timer);
  clearTimeout(killer);
  // tools: the failures the stand-ins reported meanwhile (scripts send their output to nul).
  return { code, out, timedOut, tools: failuresSince(failuresAt) };
}

// The stand-ins' failure log (C:\raz-machine\failures.log): its length now, and what was
// added after a given length.
const failuresLog = path.join(driveC, 'raz-machine', 'failures.log');
const failuresLength = () => (fs.existsSync(failuresLog) ? fs.statSync(failuresLog).size : 0);
function failuresSince(at) {
  if (failuresLength() <= at) return '';
  return fs.readFileSync(failuresLog).subarray(at).toString('utf8');
}

// The value of a Windows environment variable of the machine (e.g. TEMP), as cmd.exe sees it.
export function windowsVariable(name) {
  return wine(['cmd.exe', '/c', `echo %${name}%`]).stdout.trim();
}
