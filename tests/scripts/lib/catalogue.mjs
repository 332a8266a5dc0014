// Every script that the program runs, by its path in the script folder (backslashes, as the
// program names them), with the key of its tweak: read from the program's own tweak table
// (src/actions/tweak_table.hpp), where each tweak is declared once, and its two cleanup scripts.
import fs from 'node:fs';
import path from 'node:path';

export const folders = ['1 - Limpeza', '2 - Processador e Jogos', '3 - Memoria RAM', '4 - Windows',
  '5 - Extras', '6 - Novos'];

const table = fs.readFileSync(
  path.resolve(import.meta.dirname, '../../../src/actions/tweak_table.hpp'), 'utf8');
// A C++ string literal of the table, as the program reads it.
const literal = (s) => JSON.parse(`"${s}"`);

const fromTable = [];
for (const entry of table.split(/\n\s*\{\.group = /).slice(1)) {
  const key = entry.match(/\.key = "([a-z0-9]+)"/)[1];
  const on = entry.match(/\.applyScript = "((?:[^"\\]|\\.)*)"/)?.[1];
  const off = entry.match(/\.undoScript = "((?:[^"\\]|\\.)*)"/)?.[1];
  if (on) fromTable.push({ key, on: true, path: literal(on) });
  if (off) fromTable.push({ key, on: false, path: literal(off) });
}

export const scripts = [
  { key: null, path: '1 - Limpeza\\Limpar temporarios.bat' },
  { key: null, path: '1 - Limpeza\\Limpar cache do FiveM.bat' },
  ...fromTable,
];

export const ofKind = (ext) => scripts.filter((s) => s.path.endsWith(`.${ext}`));
