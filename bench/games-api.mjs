// The games list in the whole program under Wine: "/api/games" cold (its first call runs a
// discovery) and warm (discovery from its one-minute cache; the settings, the presets' files
// and the display read afresh), beside "/api/ping" on the same server and connection. Cold is
// one call per program start; warm and ping are medians of sequential requests.
// Usage: node bench/games-api.mjs [windows build folder] [starts]   (loopback only)
import path from 'node:path';
import { median, timed, drain } from './lib/timing.mjs';

process.env.RAZ_BUILD = path.resolve(process.argv[2] || process.env.RAZ_BUILD || 'build/windows');
const starts = Number(process.argv[3] || 3);
const { startApp } = await import('../tests/e2e/lib/machine.mjs');

const cold = [], warm = [], ping = [];
for (let s = 0; s < starts; s++) {
  const app = await startApp();
  try {
    const get = (p, params) => app.api(p, params).then(drain);
    await get('/api/ping');  // the connection is open before anything is timed
    cold.push(await timed(() => get('/api/games')));
    for (let i = 0; i < 30; i++) {
      ping.push(await timed(() => get('/api/ping')));
      warm.push(await timed(() => get('/api/games')));
    }
  } finally {
    await app.stop();
  }
}
const p = median(ping);
const row = (name, ms) => console.log(`${name.padEnd(40)} ${ms.toFixed(2).padStart(9)} ms  ${(ms / p).toFixed(1)}x /api/ping`);
row('/api/ping', p);
row(`/api/games cold (${cold.length} starts, median)`, median(cold));
row('/api/games warm', median(warm));
