// PowerShell cannot run in the test machine, so every shipped .ps1 is parsed with a real
// PowerShell grammar and its cmdlet calls are held against the documented parameters.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { ofKind } from './lib/catalogue.mjs';
import { commandProblems, moduleProblems, parsePowerShell, powerShellProblems, syntaxProblems } from './lib/psparse.mjs';
import { assetsDir } from './lib/scriptmachine.mjs';

test('every shipped .ps1 parses and calls cmdlets only with documented parameters', () => {
  const files = ofKind('ps1');
  assert.equal(files.length, 6);
  for (const s of files) {
    const body = fs.readFileSync(path.join(assetsDir, ...s.path.split('\\')), 'utf8');
    assert.deepEqual(powerShellProblems(body), [], s.path);
    assert.deepEqual(moduleProblems(body), [], s.path);
  }
});

test('the module check catches a text that could load a module of the user\'s', () => {
  const top = "$PSModuleAutoloadingPreference = 'None'\n" +
    "$pastaModulos = [Environment]::SystemDirectory + '\\WindowsPowerShell\\v1.0\\Modules\\'\n";
  const cim = "Import-Module -Name ($pastaModulos + 'CimCmdlets') -ErrorAction Stop\n";
  assert.deepEqual(moduleProblems(top + cim + 'Get-CimInstance Win32_Bios | Where-Object { $_ }'), []);
  const cases = [
    ['Get-CimInstance Win32_Bios', /first line/],
    [top + 'Get-CimInstance Win32_Bios', /needs CimCmdlets/],
    [top + 'Import-Module CimCmdlets\nGet-CimInstance Win32_Bios', /by name/],
    [top + 'Import-Module -Name ($env:PSModulePath + \'CimCmdlets\') -ErrorAction Stop\n', /by name or another path/],
    [top + 'ipmo CimCmdlets\n', /ipmo/],
    [top + cim + "$pastaModulos = 'C:\\Users\\p\\'\n", /module folder/],
    [top + cim + 'Get-ScheduledTask', /needs ScheduledTasks/],
    [top + 'Get-Frobnicator', /no module/],
  ];
  for (const [text, problem] of cases) {
    assert.ok(moduleProblems(text).some((p) => problem.test(p)), `${JSON.stringify(text)}: ${moduleProblems(text)}`);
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

const scriptText = (rel) => fs.readFileSync(path.join(assetsDir, ...rel.split('\\')), 'utf8');
const within = (node, outer) => node.startIndex >= outer.startIndex && node.endIndex <= outer.endIndex;
function* ancestors(node) {
  for (let n = node.parent; n; n = n.parent) yield n;
}
const ifCondition = (ifNode) => ifNode.children.find((c) => c.type === 'pipeline');
const ifThen = (ifNode) => ifNode.children.find((c) => c.type === 'statement_block');

// The variables that must be true for a condition to hold: operands joined by -and alone, not
// negated.
function requiredVariables(condition) {
  return condition.descendantsOfType('variable').filter((v) => {
    // Up to the condition, only -and and plain wrappers (no operator, one operand) may stand.
    for (let n = v.parent; n && n.id !== condition.id; n = n.parent) {
      const operators = n.children.filter((c) => !c.isNamed && !/^[()]$/.test(c.text));
      if (n.type === 'logical_expression') {
        if (operators.some((o) => o.text.toLowerCase() !== '-and')) return false;
      } else if (operators.length > 0 || n.namedChildCount !== 1) {
        return false;
      }
    }
    return true;
  }).map((v) => v.text.toLowerCase());
}

test('deletions name one literal path: no wildcards, no walking into folders', () => {
  for (const s of ofKind('ps1')) {
    for (const c of parsePowerShell(scriptText(s.path)).commands) {
      if (c.name.toLowerCase() !== 'remove-item') continue;
      assert.ok('literalpath' in c.args && !('path' in c.args), `${s.path} ${c.at}: -LiteralPath`);
      assert.ok(!('recurse' in c.args), `${s.path} ${c.at}: -Recurse`);
    }
  }
});

// The DNS apply keeps the DNS of before in dns_backup.json, which is also what the program reads
// as "DNS applied". When no adapter changed it deletes its backup again; a backup that was there
// before the run holds the original DNS and must survive both the write and that deletion.
test('the DNS apply writes its backup only where none was, and deletes only the one it wrote', () => {
  const { tree, commands } = parsePowerShell(scriptText('6 - Novos\\DNS rapido (Cloudflare) - APLICAR.ps1'));
  const onBackup = (name) => commands.filter((c) => c.name.toLowerCase() === name && c.args.literalpath === '$arquivo');

  // if (Test-Path -LiteralPath $arquivo) { keep it } else { write it }
  const fresh = [];
  for (const n of tree.rootNode.descendantsOfType('if_statement')) {
    const elseClause = n.children.find((c) => c.type === 'else_clause');
    if (elseClause && /^Test-Path -LiteralPath \$arquivo$/i.test(ifCondition(n).text)) fresh.push(elseClause);
  }
  assert.equal(fresh.length, 1, 'one "no backup yet" branch');
  const writes = onBackup('set-content');
  assert.ok(writes.length > 0, 'the backup is written');
  for (const w of writes) assert.ok(within(w.node, fresh[0]), `${w.at}: written outside the "no backup yet" branch`);

  // Each deletion sits under a condition on a flag that only that branch sets.
  const assignments = tree.rootNode.descendantsOfType('assignment_expression')
    .map((n) => ({ node: n, m: n.text.match(/^(\$\w+)\s*=\s*([\s\S]*)$/) }))
    .filter((a) => a.m);
  const setOnlyThere = (variable) => {
    const sets = assignments.filter((a) => a.m[1].toLowerCase() === variable && !/^\$false$/i.test(a.m[2].trim()));
    return sets.length > 0 && sets.every((a) => within(a.node, fresh[0]));
  };
  const deletions = onBackup('remove-item');
  assert.ok(deletions.length > 0, 'the backup of a run that changed nothing is deleted');
  for (const d of deletions) {
    const flags = [...ancestors(d.node)]
      .filter((n) => n.type === 'if_statement' && within(d.node, ifThen(n)))
      .flatMap((n) => requiredVariables(ifCondition(n)));
    assert.ok(flags.some(setOnlyThere), `${d.at}: deletes a backup that may be from an earlier run`);
  }
});
