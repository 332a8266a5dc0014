// "Medir o ganho" in the test machine: the measurement's wall time and the spread of each of
// its figures over several runs (bench/machine/measure_runs.cpp).
// Usage: node bench/measure-runs.mjs [windows build folder] [runs] [percent]   (loopback only)
import path from 'node:path';

process.env.RAZ_BUILD = path.resolve(process.argv[2] || process.env.RAZ_BUILD || 'build/windows');
const { build, prepareMachine, wine } = await import('../tests/e2e/lib/machine.mjs');

prepareMachine();
const args = [path.join(build, 'bench', 'measure_runs.exe'), process.argv[3] || '5', process.argv[4] || '100'];
const r = wine(args, { timeout: 900_000 });
process.stdout.write(r.stdout);
process.stderr.write(r.stderr);
process.exitCode = r.status ?? 1;
