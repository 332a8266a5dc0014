// The shipped script tree: exactly the files the action catalogue runs, each in the form its
// tool reads on every Windows: .reg files as regedit writes them (UTF-16LE with a byte-order
// mark, CRLF), batch files and PowerShell files in plain ASCII with CRLF (cmd.exe misreads
// labels in LF-only files; Windows PowerShell reads a .ps1 without a mark as ANSI).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { folders, scripts } from './lib/catalogue.mjs';
import { assetsDir } from './lib/scriptmachine.mjs';

const hostPath = (rel) => path.join(assetsDir, ...rel.split('\\'));

function walk(dir, rel = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const r = rel ? `${rel}\\${e.name}` : e.name;
    return e.isDirectory() ? [`${r}\\`, ...walk(path.join(dir, e.name), r)] : [r];
  });
}

test('the tree holds the six folders and exactly the 44 scripts of the catalogue', () => {
  const expected = [...folders.map((f) => `${f}\\`), ...scripts.map((s) => s.path)].sort();
  assert.equal(scripts.length, 44);
  assert.deepEqual(walk(assetsDir).sort(), expected);
});

// A .reg line is a comment, a key, a key to delete, or a value: a string, a DWORD of eight
// hex digits, or a deletion.
const regLine = /^(;.*|\[-?(HKEY_LOCAL_MACHINE|HKEY_CURRENT_USER|HKEY_USERS)\\[^\]]+[^\\\]]\]|"[^"]+"=("[^"\\]*"|dword:[0-9a-f]{8}|-))$/;

test('.reg files are UTF-16LE with a byte-order mark, CRLF and well-formed lines', () => {
  for (const s of scripts.filter((x) => x.path.endsWith('.reg'))) {
    const bytes = fs.readFileSync(hostPath(s.path));
    assert.deepEqual([...bytes.subarray(0, 2)], [0xff, 0xfe], s.path);
    const body = bytes.subarray(2).toString('utf16le');
    assert.ok(body.endsWith('\r\n'), `${s.path}: ends without a line end`);
    assert.doesNotMatch(body, /(^|[^\r])\n/, `${s.path}: LF without CR`);
    const lines = body.split('\r\n');
    assert.equal(lines[0], 'Windows Registry Editor Version 5.00', s.path);
    assert.equal(lines[1], '', s.path);
    for (const line of lines.slice(2).filter(Boolean)) {
      assert.match(line, regLine, `${s.path}: ${line}`);
    }
    assert.ok(lines.some((l) => l.startsWith('[')), `${s.path}: no key`);
  }
});

test('batch and PowerShell files are ASCII with CRLF line ends', () => {
  for (const s of scripts.filter((x) => /\.(bat|ps1)$/.test(x.path))) {
    const bytes = fs.readFileSync(hostPath(s.path));
    assert.ok(bytes.every((b) => b < 0x80 && b !== 0), `${s.path}: not ASCII`);
    const body = bytes.toString('latin1');
    assert.ok(body.endsWith('\r\n'), `${s.path}: ends without a line end`);
    assert.doesNotMatch(body, /(^|[^\r])\n/, `${s.path}: LF without CR`);
    assert.doesNotMatch(body, /\r(?!\n)/, `${s.path}: CR without LF`);
  }
});

// A command-form "for /f" (a command in single quotes, or in backquotes with usebackq) runs the
// command in a child cmd, which runs the user's AutoRun without "/d": as administrator here.
function childShells(text) {
  const found = [];
  text.split(/\r?\n/).forEach((line, i) => {
    for (const m of line.matchAll(/\bfor\s+\/f\s+(?:("[^"]*")\s+)?%%?~?\w\s+in\s*\(\s*(\S)/gi)) {
      const usebackq = /usebackq/i.test(m[1] ?? '');
      if (m[2] === '`' || (!usebackq && m[2] === "'")) found.push(`${i + 1}: ${line.trim()}`);
    }
  });
  return found;
}

test('no batch file starts a child shell (no command-form for /f)', () => {
  for (const s of scripts.filter((x) => x.path.endsWith('.bat'))) {
    assert.deepEqual(childShells(fs.readFileSync(hostPath(s.path), 'latin1')), [], s.path);
  }
  const caught = [
    "for /f \"delims=\" %%d in ('dir /b /ad \"%X%\"') do echo %%d",
    'for /f "usebackq delims=" %%m in (`powershell -Command 1`) do set M=%%m',
    "FOR /F %%a IN ('ver') DO echo %%a",
  ];
  for (const line of caught) assert.equal(childShells(line).length, 1, line);
  const plain = [
    'for /f "delims=0123456789" %%x in ("%VALOR%") do set "%1="',
    "for /f \"usebackq delims=\" %%l in ('C:\\x y.txt') do echo %%l",
    'for /d %%d in ("%PASTA%\\*") do rd /s /q "%%~fd"',
  ];
  for (const line of plain) assert.deepEqual(childShells(line), [], line);
});
