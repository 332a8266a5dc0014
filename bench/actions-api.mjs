// The actions' figures in the whole program under Wine, against the test machine's
// powercfg/bcdedit stand-ins: "/api/info" with the status computed afresh (after an action
// dropped the caches) and from the 3-second cache, and "/api/run" around a trivial action
// beside "/api/ping" on the same server. Medians of sequential requests.
// Usage: node bench/actions-api.mjs [windows build folder]   (loopback only)
import path from 'node:path';
import { median, timed, drain } from './lib/timing.mjs';

process.env.RAZ_BUILD = path.resolve(process.argv[2] || process.env.RAZ_BUILD || 'build/windows');
const { startApp } = await import('../tests/e2e/lib/machine.mjs');

const app = await startApp();
try {
  const get = (p, params) => app.api(p, params).then(drain);
  await get('/api/info');  // warm-up: first tool starts, page cache of the stand-ins
  const cold = [], cached = [], ping = [], unknown = [], trivial = [];
  for (let i = 0; i < 15; i++) {
    await get('/api/run', { a: 'mitig_on' });  // drops both caches
    cold.push(await timed(() => get('/api/info')));
    for (let j = 0; j < 5; j++) cached.push(await timed(() => get('/api/info')));
  }
  for (let i = 0; i < 50; i++) {
    ping.push(await timed(() => get('/api/ping')));
    unknown.push(await timed(() => get('/api/run', { a: 'nada' })));
    trivial.push(await timed(() => get('/api/run', { a: 'mitig_on' })));
  }
  const row = (name, ms, base) => console.log(
    `${name.padEnd(52)} ${ms.toFixed(2).padStart(9)} ms${base ? `  ${(ms / base).toFixed(1)}x /api/ping` : ''}`);
  const p = median(ping);
  row('/api/ping', p);
  row('/api/info, status computed afresh', median(cold), p);
  row('/api/info, status from the cache', median(cached), p);
  row('/api/run, unknown id (stream, no lock)', median(unknown), p);
  row('/api/run mitig_on (lock, 2 status drops, 2 values)', median(trivial), p);
} finally {
  await app.stop();
}
