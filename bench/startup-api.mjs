// "/api/startup" in the whole program under Wine with 50 startup entries in the test machine
// (40 Run values over the three keys, half of them with an approval value, and 10 files in the
// two Startup folders): the time per listing, warm, beside "/api/ping" on the same server.
// Medians of sequential requests. The entries are removed afterwards.
// Usage: node bench/startup-api.mjs [windows build folder]   (loopback only)
import fs from 'node:fs';
import path from 'node:path';
import { median, timed } from './lib/timing.mjs';

process.env.RAZ_BUILD = path.resolve(process.argv[2] || process.env.RAZ_BUILD || 'build/windows');
const { startApp } = await import('../tests/e2e/lib/machine.mjs');
const { approvalKey, commonFolderWin, hostFolder, regImport, runKeys, userFolderWin } = await import(
  '../tests/e2e/lib/startup-machine.mjs'
);

const locs = Object.keys(runKeys);
const names = Array.from({ length: 40 }, (_, i) => `RazB Programa ${String(i).padStart(2, '0')}`);
const files = [
  ...Array.from({ length: 5 }, (_, i) => [userFolderWin, `RazB Atalho ${i}.lnk`]),
  ...Array.from({ length: 5 }, (_, i) => [commonFolderWin, `RazB Comum ${i}.lnk`]),
];

function machine(write) {
  const keys = {};
  names.forEach((n, i) => {
    const loc = locs[i % locs.length];
    (keys[runKeys[loc]] ??= {})[n] = write ? `"C:\\Program Files\\Fabricante ${i}\\programa${i}.exe" --bandeja` : null;
    (keys[approvalKey(loc)] ??= {})[n] = write && i % 2 ? { type: 'binary', data: [i % 4 ? 2 : 3, ...Array(11).fill(0)] } : null;
  });
  regImport(keys);
  for (const [folder, f] of files) {
    const p = path.join(hostFolder(folder), f);
    if (write) fs.writeFileSync(p, 'x');
    else fs.rmSync(p, { force: true });
  }
}

const app = await startApp();
try {
  const get = async (p) => (await app.api(p)).text();
  const series = async (n) => {
    const list = [];
    const ping = [];
    for (let i = 0; i < n; i++) {
      list.push(await timed(() => get('/api/startup')));
      ping.push(await timed(() => get('/api/ping')));
    }
    return { list: median(list), ping: median(ping) };
  };
  // The same program before and after the entries are written: what the 50 entries cost.
  await get('/api/startup');
  const empty = await series(30);
  machine(true);
  const first = await timed(() => get('/api/startup'));
  const { items } = JSON.parse(await get('/api/startup'));
  const ours = items.filter((i) => i.name.startsWith('RazB')).length;
  if (ours !== 50) throw new Error(`expected 50 entries of ours, listed ${ours}`);
  const full = await series(60);
  const row = (name, ms, base) => console.log(`${name.padEnd(48)} ${ms.toFixed(2).padStart(9)} ms  ${(ms / base).toFixed(1)}x /api/ping`);
  console.log(`entries listed: ${items.length} (50 of ours)`);
  row('/api/ping', full.ping, full.ping);
  row('/api/startup, sources empty (median of 30)', empty.list, empty.ping);
  row('/api/startup, 50 entries, first call', first, full.ping);
  row('/api/startup, 50 entries, warm (median of 60)', full.list, full.ping);
  console.log(`per entry: ${((full.list - full.ping - (empty.list - empty.ping)) / 50).toFixed(3)} ms`);
} finally {
  await app.stop();
  machine(false);
}
