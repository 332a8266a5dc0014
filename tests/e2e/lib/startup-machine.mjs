// Startup entries in the test machine: Run values and approval values written into the prefix's
// real registry with one "reg import" (one Wine process instead of one per value), and files in
// the two real Startup folders. Used by the end-to-end test, the page test and the benchmark.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { driveC, hostPath, regQuery, wine } from './machine.mjs';

export const runKeys = {
  'HKCU|Run': 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run',
  'HKLM|Run': 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run',
  'HKLM|Run32': 'HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run',
};

// The approval key of a location code, as the program writes it.
export function approvalKey(loc) {
  const [hive, group] = loc.split('|');
  const root = hive === 'HKLM' ? 'HKEY_LOCAL_MACHINE' : 'HKEY_CURRENT_USER';
  return `${root}\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\${group}`;
}

// The approval value as reg.exe shows it ({ type, data }) or null.
export const approval = (loc, name) => regQuery(approvalKey(loc), name);

// The folders as the program names them (environment variable + fixed tail).
export const user = os.userInfo().username;
export const userFolderWin = `C:\\users\\${user}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup`;
export const commonFolderWin = 'C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp';

// The host folder behind a Windows path, following the spelling already on disk: Wine compares
// names without case, Linux does not, so a "Startup" made beside Wine's "StartUp" would be a
// second folder that Windows programs never see.
export function hostFolder(winPath) {
  const parts = winPath.replace(/^C:\\/i, '').split('\\').filter(Boolean);
  let at = driveC;
  for (const part of parts) {
    let found = part;
    try {
      found = fs.readdirSync(at).find((n) => n.toLowerCase() === part.toLowerCase()) ?? part;
    } catch {
      // missing: made below
    }
    at = path.join(at, found);
  }
  fs.mkdirSync(at, { recursive: true });
  return at;
}

// A value in .reg syntax: a string, or { type: 'expand' | 'multi' | 'dword' | 'binary', data }.
function regData(v) {
  const hexOf = (buf) => [...buf].map((b) => b.toString(16).padStart(2, '0')).join(',');
  const utf16z = (text) => Buffer.from(`${text}\0`, 'utf16le');
  if (v === null) return '-';
  if (typeof v === 'string') return `"${v.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
  switch (v.type) {
    case 'expand':
      return `hex(2):${hexOf(utf16z(v.data))}`;
    case 'multi':
      return `hex(7):${hexOf(Buffer.concat([...v.data.map(utf16z), Buffer.from([0, 0])]))}`;
    case 'dword':
      return `dword:${v.data.toString(16).padStart(8, '0')}`;
    case 'binary':
      return `hex:${hexOf(Buffer.from(v.data))}`;
    default:
      throw new Error(`unknown type ${v.type}`);
  }
}

// Writes values: { key: { name: value } }, a null value deletes it. One reg.exe run.
export function regImport(keys) {
  let text = 'Windows Registry Editor Version 5.00\r\n';
  for (const [key, values] of Object.entries(keys)) {
    text += `\r\n[${key}]\r\n`;
    for (const [name, v] of Object.entries(values)) {
      text += `"${name.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"=${regData(v)}\r\n`;
    }
  }
  const file = 'C:\\raz-startup-test.reg';
  fs.writeFileSync(hostPath(file), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]));
  try {
    const r = wine(['reg', 'import', file]);
    if (r.status !== 0) throw new Error(`reg import failed (${r.status}): ${r.stdout}${r.stderr}`);
  } finally {
    fs.rmSync(hostPath(file), { force: true });
  }
}

// The lines of one "/api/run" stream: [{ k, t }], after the stream ended.
export async function runLines(app, id) {
  const res = await app.api('/api/run', { a: id });
  const body = await res.text();
  const lines = [];
  for (const block of body.split('\n\n')) {
    if (block.startsWith('event:')) continue;
    const m = block.match(/^data: (.*)$/m);
    if (m) lines.push(JSON.parse(m[1]));
  }
  return lines;
}
