// The PowerShell texts built into the program parse as Windows PowerShell 5.1 and call only
// reviewed cmdlets with their documented parameters.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { moduleProblems, powerShellProblems } from '../scripts/lib/psparse.mjs';

test('every built-in PowerShell text parses and uses documented parameters', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'raz-pstexts-'));
  try {
    const r = spawnSync(process.env.RAZ_PSTEXTS, [dir], { encoding: 'utf8' });
    assert.equal(r.status, 0, `${r.stderr} ${r.error ?? ''} ${r.signal ?? ''}`);
    const files = fs.readdirSync(dir).sort();
    assert.deepEqual(files, ['compress_off.ps1', 'compress_on.ps1', 'ponto.ps1',
      'vmem_auto.ps1', 'vmem_fix.ps1']);
    for (const f of files) {
      const text = fs.readFileSync(path.join(dir, f), 'utf8');
      assert.deepEqual(powerShellProblems(text), [], f);
      assert.deepEqual(moduleProblems(text), [], f);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a broken text is caught (the check is not vacuous)', () => {
  assert.notDeepEqual(powerShellProblems("Set-CimInstance -InputObject $pf -Property @{X=1"), []);
  assert.notDeepEqual(powerShellProblems('Checkpoint-Computer -Descripton x'), []);
});
