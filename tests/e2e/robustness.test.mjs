// The server under load and under malformed requests: every request gets an answer or a
// closed connection, the process never dies, and its memory settles.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { startApp } from './lib/machine.mjs';

const rssKiB = (pid) => {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
  return m ? Number(m[1]) : 0;
};

// Sends raw bytes and resolves with what came back before the connection closed (or the
// first bytes after a short wait).
function rawRequest(port, bytes, wait = 3000) {
  return new Promise((resolve) => {
    const sock = net.connect(port, '127.0.0.1');
    let got = Buffer.alloc(0);
    const done = () => { sock.destroy(); resolve(got.toString('latin1')); };
    sock.setTimeout(wait, done);
    sock.on('data', (d) => { got = Buffer.concat([got, d]); });
    sock.on('error', done);
    sock.on('close', done);
    sock.on('connect', () => sock.write(bytes));
  });
}

describe('robustness', () => {
  let app;
  let port;
  before(async () => {
    app = await startApp();
    port = Number(new URL(app.base).port);
  });
  after(() => app?.stop());

  test('malformed requests get an answer or a closed connection', async () => {
    const t = app.token;
    const cases = [
      `GET /api/info?t=${t}&x=${'a'.repeat(1 << 20)} HTTP/1.1\r\nHost: x\r\n\r\n`,
      `GET /api/info?t=${t}&x=%zz%4%%00 HTTP/1.1\r\nHost: x\r\n\r\n`,
      Buffer.concat([Buffer.from(`GET /api/info?t=${t}&x=a%00b\x00c&y=`), Buffer.from([0xff, 0xfe, 0xc3]),
        Buffer.from(' HTTP/1.1\r\nHost: x\r\n\r\n')]),
      `GET /api/ping HTTP/1.1\r\nHost: x\r\n${'X-Flood: yyyyyyyyyyyyyyyy\r\n'.repeat(20000)}\r\n`,
      `GET /api/ping HTTP/1.1\r\nX-Long: ${'z'.repeat(100000)}\r\n\r\n`,
      'NONSENSE\r\n\r\n',
      `POST /api/ping?t=${t} HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\nabc`,
    ];
    for (const c of cases) {
      const reply = await rawRequest(port, c);
      if (reply) assert.match(reply, /^HTTP\/1\.1 \d{3} /);
    }
    // Still alive and answering.
    const info = await app.api('/api/info');
    assert.equal(info.status, 200);
    const bad = await app.api('/api/info', { x: '\u0000\uFFFD<>&' });
    assert.equal(bad.status, 200);
  });

  test('50 connections for 20 seconds: no failure, memory settles', { timeout: 120_000 }, async () => {
    const pid = app.child.pid;
    const run = (seconds) => spawnSync('wrk', [
      '-t2', '-c50', `-d${seconds}s`, '--timeout', '30s', '-H', `X-Token: ${app.token}`, `${app.base}/api/ping`,
    ], { encoding: 'utf8', timeout: (seconds + 30) * 1000 });
    const warm = run(4);
    assert.equal(warm.status, 0, warm.stderr);
    const early = rssKiB(pid);
    const main = run(16);
    assert.equal(main.status, 0, main.stderr);
    const late = rssKiB(pid);
    assert.doesNotMatch(main.stdout, /Non-2xx/, main.stdout);
    const requests = Number(main.stdout.match(/(\d+) requests in/)[1]);
    // Under Wine on a loaded two-core machine a thread can stall for seconds; a handful of
    // connections dropped in tens of thousands of requests is the machine, not the program.
    const socket = main.stdout.match(/Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)/);
    const errors = socket ? socket.slice(1).map(Number).reduce((a, b) => a + b, 0) : 0;
    assert.ok(errors * 1000 <= requests, main.stdout);
    assert.ok(requests > 1000, main.stdout);
    // Wine's own heaps and thread stacks move by a few MiB; a leak per request would not stop there.
    assert.ok(late < early * 1.25 + 16384, `resident memory grew from ${early} to ${late} KiB`);
    assert.equal(app.exited(), null, 'the program died under load');
    // A new connection still gets its answer.
    const after = await rawRequest(port, `GET /api/ping HTTP/1.1\r\nHost: x\r\nX-Token: ${app.token}\r\nConnection: close\r\n\r\n`);
    assert.match(after, /^HTTP\/1\.1 200 [^]*\r\n\r\nok$/);
  });
});
