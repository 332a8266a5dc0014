// The diagnosis's figures in the test machine: each source of runDiag alone and the whole,
// with the fixture inventory answering the inventory script (bench/machine/diag_parts.cpp).
// Usage: node bench/diag-parts.mjs [windows build folder] [runs]   (loopback only)
import path from 'node:path';

process.env.RAZ_BUILD = path.resolve(process.argv[2] || process.env.RAZ_BUILD || 'build/windows');
const { build, prepareMachine, wine } = await import('../tests/e2e/lib/machine.mjs');
const { inventories, useInventory } = await import('../tests/e2e/lib/inventories.mjs');

prepareMachine();
useInventory(inventories.desktopNvidia);
const r = wine([path.join(build, 'bench', 'diag_parts.exe'), process.argv[3] || '9'], { timeout: 600_000 });
process.stdout.write(r.stdout);
process.stderr.write(r.stderr);
process.exitCode = r.status ?? 1;
