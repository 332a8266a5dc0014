// The monitor's PowerShell texts (the sensor loop, the tasks and services) parse as Windows
// PowerShell 5.1 and call their cmdlets only with documented parameters.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { commandProblems, moduleProblems, parsePowerShell, syntaxProblems } from '../scripts/lib/psparse.mjs';

// Cmdlets these texts use beyond the shared reviewed table, with their documented parameters.
const more = new Map(Object.entries({
  'get-process': ['Name', 'Id', 'InputObject', 'IncludeUserName', 'ComputerName', 'Module', 'FileVersionInfo'],
  'measure-object': ['InputObject', 'Property', 'Sum', 'Average', 'Maximum', 'Minimum', 'Line', 'Word', 'Character', 'IgnoreWhiteSpace'],
  'start-sleep': ['Seconds', 'Milliseconds'],
  'get-scheduledtask': ['TaskName', 'TaskPath', 'CimSession', 'ThrottleLimit', 'AsJob'],
}).map(([k, v]) => [k, new Set(v.map((p) => p.toLowerCase()))]));

function problems(text) {
  const out = [...syntaxProblems(text)];
  for (const p of commandProblems(text)) {
    const m = p.match(/: (\S+) is not in the reviewed cmdlet table$/);
    if (!m || !more.has(m[1].toLowerCase())) out.push(p);
  }
  for (const c of parsePowerShell(text).commands) {
    const documented = more.get(c.name.toLowerCase());
    if (!documented) continue;
    for (const p of c.parameters) if (!documented.has(p.toLowerCase())) out.push(`${c.at}: ${c.name} has no parameter -${p}`);
  }
  return out;
}

test('the sensor loop and the tasks-and-services script parse and use documented parameters', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'raz-monitor-ps-'));
  try {
    const r = spawnSync(process.env.RAZ_PSTEXTS, [dir], { encoding: 'utf8' });
    assert.equal(r.status, 0, `${r.stderr} ${r.error ?? ''}`);
    const loop = fs.readFileSync(path.join(dir, 'sensores.ps1'), 'utf8');
    assert.match(loop, /\n\$ErrorActionPreference='SilentlyContinue'\n\$pai=4321\n/);
    for (const f of ['sensores.ps1', 'tarefas.ps1']) {
      const text = fs.readFileSync(path.join(dir, f), 'utf8');
      assert.deepEqual(problems(text), [], f);
      assert.deepEqual(moduleProblems(text), [], f);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a broken text is caught', () => {
  assert.notDeepEqual(problems('Start-Sleep -Second 2'), []);
  assert.notDeepEqual(problems('while ($true) { Get-Process -Id $pai'), []);
});
