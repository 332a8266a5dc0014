// What the "O Windows desfez" and "Restaurar como estava" tests do in the test machine: run an
// action to its end, change the registry behind the program's back with reg.exe, and start
// from a clean record.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { appData, wine } from './machine.mjs';

export const GAMES = 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games';

// Runs an action through "/api/run" and resolves with its lines ({ k, t }) once "done" came.
export async function runAction(app, id) {
  const res = await app.api('/api/run', { a: id });
  const text = await res.text();
  if (!text.endsWith('event: done\ndata: {}\n\n')) throw new Error(`the stream of ${id} broke off:\n${text}`);
  return text
    .split('\n\n')
    .filter((b) => b.startsWith('data: {"k":'))
    .map((b) => JSON.parse(b.slice(6)));
}

export function reg(args) {
  const r = wine(['reg', ...args]);
  if (r.status !== 0) throw new Error(`reg ${args.join(' ')}: ${r.stdout}${r.stderr}`);
  return r;
}

// The key as reg.exe exports it (UTF-16 text), or null when there is no such key.
export function exportKey(key) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'raz-export-'));
  try {
    const file = path.join(dir, 'k.reg');
    const r = wine(['reg', 'export', key, `Z:${file.replaceAll('/', '\\')}`, '/y']);
    return r.status === 0 ? fs.readFileSync(file) : null;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

export const keyExists = (key) => wine(['reg', 'query', key]).status === 0;

// No record of applied tweaks and no saved copies: what a first start of this version sees.
export function cleanRecords() {
  if (!fs.existsSync(appData())) return;
  for (const n of fs.readdirSync(appData()))
    if (n === 'aplicados.json' || /^antes_[a-z0-9]+\.json(\.afastado-.*)?$/.test(n)) fs.rmSync(path.join(appData(), n), { force: true });
}
