// The inventory script parses as Windows PowerShell 5.1 and calls only reviewed cmdlets with
// their documented parameters.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { moduleProblems, powerShellProblems } from '../scripts/lib/psparse.mjs';

test('the inventory script parses and uses documented parameters', () => {
  const r = spawnSync(process.env.RAZ_DIAG_PSTEXT, [], { encoding: 'utf8' });
  assert.equal(r.status, 0, `${r.stderr} ${r.error ?? ''}`);
  assert.match(r.stdout, /ConvertTo-Json -InputObject \$o -Depth 4 -Compress/);
  assert.deepEqual(powerShellProblems(r.stdout), []);
  assert.deepEqual(moduleProblems(r.stdout), []);
});
