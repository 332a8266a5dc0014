// PowerShell cannot run in the test machine, so every shipped .ps1 is parsed with a real
// PowerShell grammar and its cmdlet calls are held against the documented parameters.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { ofKind } from './lib/catalogue.mjs';
import { commandProblems, powerShellProblems, syntaxProblems } from './lib/psparse.mjs';
import { assetsDir } from './lib/scriptmachine.mjs';

test('every shipped .ps1 parses and calls cmdlets only with documented parameters', () => {
  const files = ofKind('ps1');
  assert.equal(files.length, 6);
  for (const s of files) {
    const body = fs.readFileSync(path.join(assetsDir, ...s.path.split('\\')), 'utf8');
    assert.deepEqual(powerShellProblems(body), [], s.path);
  }
});

test('the checks catch broken texts', () => {
  const broken = [
    ['if ($a) {\r\n  Write-Output 1\r\n', /missing \}/],
    ["Write-Output 'sem fim\r\n", /does not parse/],
    ['$h = @{ a = }\r\n', /does not parse/],
    ['try { 1 } catch\r\n', /does not parse|missing/],
    ['$x = $y ?? 1\r\n', /does not parse/],
    ['Get-Item C:\\ && Write-Output ok\r\n', /PowerShell 7/],
  ];
  for (const [text, problem] of broken) {
    const found = syntaxProblems(text);
    assert.ok(found.some((p) => problem.test(p)), `${JSON.stringify(text)}: ${found}`);
  }
});

test('cmdlet checks: misspelt or PowerShell 7-only parameters and unknown cmdlets', () => {
  assert.deepEqual(commandProblems('Get-NetAdapter -Physical -ErrorAction SilentlyContinue'), []);
  assert.deepEqual(commandProblems('function Get-X { 1 }\r\nGet-X -Anything 1'), []);
  assert.deepEqual(commandProblems('Set-Content -LiteralPath $f -Value 1 -Encoding:UTF8'), []);
  const cases = [
    ['Get-NetAdapter -Phisical', /no parameter -Phisical/],
    ['$t | ConvertFrom-Json -AsHashtable', /no parameter -AsHashtable/],
    ['Get-Frobnicator', /not in the reviewed cmdlet table/],
  ];
  for (const [text, problem] of cases) {
    assert.ok(commandProblems(text).some((p) => problem.test(p)), text);
  }
});
