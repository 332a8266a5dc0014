// The server under load and under malformed requests: every request gets an answer or a
// closed connection, the process never dies, and its memory settles.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { startApp } from './lib/machine.mjs';
import { sleep } from './lib/wait.mjs';

const rssKiB = (pid) => {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
  return m ? Number(m[1]) : 0;
};
const MiB = 1 << 20;
const threadsOf = (pid) => {
  // The program's own Linux process under Wine: the one with most threads named after it.
  let most = 0;
  for (const p of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!/RAZ Edevuradov\.exe/i.test(fs.readFileSync(`/proc/${p}/cmdline`, 'utf8'))) continue;
      most = Math.max(most, fs.readdirSync(`/proc/${p}/task`).length);
    } catch { /* gone */ }
  }
  return most || fs.readdirSync(`/proc/${pid}/task`).length;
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

// Sends `head`, then `fill` repeated in chunks of about 64 KiB until `total` bytes went out,
// then `tail`: each chunk waits for the previous one to be taken. Stops as soon as the
// server closes the connection, after `seconds`, or once everything went out and a short
// wait passed. Resolves { how, sent, reply }; how is "closed" (the server ended the
// connection), "timeout" or "open" (it took everything and still held the connection).
function flood(port, { head, fill, total, tail = '', seconds = 60 }) {
  return new Promise((resolve) => {
    const sock = net.connect(port, '127.0.0.1');
    let reply = Buffer.alloc(0);
    let sent = 0;
    let over = false;
    const finish = (how) => {
      if (over) return;
      over = true;
      clearTimeout(timer);
      sock.destroy();
      resolve({ how, sent, reply: reply.toString('latin1') });
    };
    const timer = setTimeout(() => finish('timeout'), seconds * 1000);
    sock.on('data', (d) => { reply = Buffer.concat([reply, d]); });
    sock.on('error', () => finish('closed'));
    sock.on('close', () => finish('closed'));
    const write = (bytes) => new Promise((r) => {
      if (over) return r();
      sock.once('close', r);
      sock.write(bytes, () => { sock.off('close', r); r(); });
    });
    sock.on('connect', async () => {
      const piece = Buffer.from(fill.repeat(Math.max(1, Math.floor(65536 / fill.length))));
      const chunks = Math.ceil(total / piece.length);
      await write(head);
      sent += head.length;
      for (let i = 0; i < chunks && !over; i++) {
        await write(piece);
        sent += piece.length;
      }
      if (tail) await write(tail);
      await sleep(3000);
      finish('open');
    });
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

  // The library grew a request line or a header line without bound before checking its
  // length, and took any number of headers: a local program, without the token, could make
  // the process allocate until it died.
  test('an endless request head is refused early: memory stays flat', { timeout: 240_000 }, async () => {
    const pid = app.child.pid;
    const t = app.token;
    const cases = [
      { name: 'request line of 100 MiB', head: `GET /api/ping?t=${t}&x=`, fill: 'a', total: 100 * MiB },
      { name: 'header line of 100 MiB', head: `GET /api/ping?t=${t} HTTP/1.1\r\nX-Long: `, fill: 'z',
        total: 100 * MiB },
      { name: '1,000,000 headers', head: `GET /api/ping?t=${t} HTTP/1.1\r\nHost: x\r\n`, fill: 'X-a: b\r\n',
        total: 1_000_000 * 8, tail: '\r\n' },
    ];
    for (let i = 0; i < 3; i++) assert.equal((await app.api('/api/ping')).status, 200);  // warm
    const before = rssKiB(pid);
    let peak = before;
    const sampler = setInterval(() => { peak = Math.max(peak, rssKiB(pid)); }, 20);
    const results = [];
    try {
      for (const c of cases) results.push({ name: c.name, ...(await flood(port, c)) });
    } finally {
      clearInterval(sampler);
    }
    const after = rssKiB(pid);
    console.log(`resident memory: before ${before} KiB, peak ${peak} KiB, after ${after} KiB`);
    for (const r of results) console.log(`${r.name}: ${r.how} after ${r.sent} bytes sent`);
    for (const r of results) {
      assert.equal(r.how, 'closed', `${r.name}: the server held the connection`);
      // An answer, when one got through before the close, is a refusal.
      if (r.reply) assert.match(r.reply, /^HTTP\/1\.1 4\d\d /, r.name);
    }
    assert.ok(peak - before < 8192, `resident memory rose from ${before} to ${peak} KiB`);
    assert.ok(after - before < 8192, `resident memory went from ${before} to ${after} KiB`);
    assert.equal(app.exited(), null, 'the program died');
    assert.equal((await app.api('/api/ping')).status, 200);
  });

  // The handlers never read a body: its bytes must not be parsed as a request of their own.
  test('a request with a body gets one answer and its connection closes', async () => {
    const second = 'GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n';  // no token: would be a 403
    const first = `POST /api/ping?t=${app.token} HTTP/1.1\r\nHost: x\r\nContent-Length: ${second.length}\r\n\r\n`;
    const got = await new Promise((resolve) => {
      const sock = net.connect(port, '127.0.0.1');
      let text = '';
      let sentBody = false;
      const done = (how) => { clearTimeout(timer); sock.destroy(); resolve({ how, text }); };
      const timer = setTimeout(() => done('still open'), 5000);
      sock.on('data', (d) => {
        text += d.toString('latin1');
        // The body goes out only once the head was answered, so it is still unread on the
        // connection when the server looks for the next request.
        if (!sentBody && /\r\n\r\nok$/.test(text)) {
          sentBody = true;
          sock.write(second, () => {});
        }
      });
      sock.on('error', () => done('closed'));
      sock.on('close', () => done('closed'));
      sock.on('connect', () => sock.write(first));
    });
    assert.equal(got.how, 'closed', got.text);
    assert.equal(got.text.match(/HTTP\/1\.1 /g)?.length, 1, got.text);
    assert.match(got.text, /^HTTP\/1\.1 200 [^]*\r\nConnection: close\r\n/i);
    assert.doesNotMatch(got.text, /Keep-Alive/i, got.text);
  });

  // Any local program, without the token, could open connections that never finish their
  // request: each held a thread of the elevated process, and the page's own calls waited.
  test('500 connections without the token, idle or trickling: threads stay bounded and the page is answered', { timeout: 240_000 }, async () => {
    // The page's own connection, kept alive, as the window keeps one.
    assert.equal((await app.api('/api/ping')).status, 200);
    const before = threadsOf(app.child.pid);
    const socks = [];
    let ended = 0;
    let held = 0;  // the longest a connection stayed open, from its connect to its end
    const settled = [];
    for (let i = 0; i < 500; i++) {
      const s = net.connect(port, '127.0.0.1');
      socks.push(s);
      settled.push(new Promise((resolve) => {
        let at = 0;
        s.on('connect', () => { at = Date.now(); });
        s.on('error', () => {});
        s.on('close', () => { ended++; if (at) held = Math.max(held, Date.now() - at); resolve(); });
      }));
    }
    // Half of them trickle a request head without the token, a byte every 500 ms.
    const head = 'GET /api/monitor HTTP/1.1\r\nHost: x\r\nX-a: ';
    let n = 0;
    const trickle = setInterval(() => {
      socks.forEach((s, i) => { if (i % 2 && s.readyState === 'open') s.write(head[Math.min(n, head.length - 1)]); });
      n++;
    }, 500);
    let peak = before;
    const pings = [];
    const started = Date.now();
    try {
      // For 40 s, or until the server has ended every one of them, the page keeps calling.
      // (Connects the system's queue dropped are retried by the system after seconds, so a
      // few are still on their way at the end.)
      while (ended < 500 && Date.now() - started < 40_000) {
        peak = Math.max(peak, threadsOf(app.child.pid));
        const t0 = Date.now();
        const r = await app.api('/api/ping');
        pings.push({ status: r.status, body: await r.text(), ms: Date.now() - t0 });
        await sleep(500);
      }
    } finally {
      clearInterval(trickle);
    }
    console.log(`threads: ${before} before, at most ${peak} during; ${ended} of 500 ended by the server ` +
      `in ${Date.now() - started} ms, each held at most ${held} ms; ${pings.length} pings, the slowest ` +
      `${Math.max(...pings.map((p) => p.ms))} ms`);
    for (const p of pings) assert.deepEqual([p.status, p.body], [200, 'ok']);
    // 64 waiting connections at most, each a thread for up to 2 s, plus those being closed.
    assert.ok(peak <= before + 100, `threads rose from ${before} to ${peak}`);
    // Every connection is ended within seconds of its connect, however slowly it trickles.
    assert.ok(held <= 10_000, `a connection without the token was held ${held} ms`);
    assert.ok(ended >= 250, `only ${ended} of 500 were ended by the server`);
    for (const s of socks) s.destroy();
    await Promise.all(settled);
    assert.equal(app.exited(), null, 'the program died');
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
