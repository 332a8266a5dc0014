// The update's side of the test machine: a throwaway code-signing certificate (made with
// openssl, never kept), executables signed with it by osslsigncode, and the loopback server
// that the test build's update endpoint names (127.0.0.1:47821), serving the manifest and the
// downloads a test chooses.
import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { build, driveC, exe } from './machine.mjs';

export const updatePort = 47821;
export const endpointText = `http://127.0.0.1:${updatePort}/manifesto?ts=`;

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: 60_000 });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr || r.error}`);
}

// A root, a publisher it certifies ("RAZ Teste Editora"), and a second publisher that signs
// itself ("Outra Editora"). sign(from, to, who, description) signs a copy of an executable.
export function makeSigners() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'raz-sign-'));
  const f = (n) => path.join(dir, n);
  // "raz" is the publisher whose key the test build pins (tests/e2e/make-test-signer.sh, made
  // in the build folder); "outra" is anybody else, made here.
  const pinned = path.join(build, 'test-signer');
  for (const n of ['root.crt', 'raz.crt', 'raz.key']) fs.copyFileSync(path.join(pinned, n), f(n));
  run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', f('outra.key'), '-out', f('outra.crt'),
    '-days', '2', '-subj', '/O=Outra Editora/CN=Outra Editora', '-addext', 'extendedKeyUsage=codeSigning']);
  // The pinned publisher's name on another key: names alone are not the publisher.
  run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', f('xara.key'), '-out', f('xara.crt'),
    '-days', '2', '-subj', '/O=RAZ Teste Editora/CN=RAZ Teste Editora', '-addext', 'extendedKeyUsage=codeSigning']);
  return {
    dir,
    // The description goes into the signature: two copies signed with different ones differ.
    sign(from, to, who = 'raz', description = 'RAZ Edevuradov') {
      fs.rmSync(to, { force: true });
      run('osslsigncode', ['sign', '-certs', f(`${who}.crt`), '-key', f(`${who}.key`), '-n', description,
        '-in', from, '-out', to]);
    },
    remove() {
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A copy of an executable whose version resource (VS_FIXEDFILEINFO's file and product
// versions) says `version` ([major, minor, build, revision]).
export function withVersion(file, version, to) {
  const bytes = Buffer.from(fs.readFileSync(file));
  // The version block: the key L"VS_VERSION_INFO" (whose text also stands elsewhere in the
  // program), padded to 32 bits from the block's start, then the fixed part's signature.
  const key = Buffer.from('VS_VERSION_INFO\0', 'utf16le');
  let fixed = -1;
  for (let at = bytes.indexOf(key); at >= 6 && fixed < 0; at = bytes.indexOf(key, at + 1)) {
    let f = at + key.length;
    f += (4 - ((f - (at - 6)) % 4)) % 4;
    if (bytes.readUInt32LE(f) === 0xfeef04bd) fixed = f;
  }
  assert.ok(fixed > 0, 'no VS_FIXEDFILEINFO in the executable');
  const [a, b, c, d] = version;
  for (const offset of [8, 16]) {
    bytes.writeUInt32LE(((a << 16) | b) >>> 0, fixed + offset);
    bytes.writeUInt32LE(((c << 16) | d) >>> 0, fixed + offset + 4);
  }
  fs.writeFileSync(to, bytes);
  return to;
}

// The build's executable signed by the test publisher in a folder of its own on drive C:
// (where an update may replace it), and a newer copy of it (version 1.2.0) signed by the same
// publisher.
export function signedProgram(signers, folderName) {
  const folder = path.join(driveC, folderName);
  const program = path.join(folder, 'RAZ Edevuradov.exe');
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  signers.sign(exe, program);
  const fresh = path.join(signers.dir, 'novo.exe');
  signers.sign(withVersion(exe, [1, 2, 0, 0], path.join(signers.dir, 'novo-sem-assinatura.exe')), fresh, 'raz',
    'RAZ Edevuradov 1.2.0');
  return {
    folder,
    program,
    original: fs.readFileSync(program),
    fresh: fs.readFileSync(fresh),
    remove: () => fs.rmSync(folder, { recursive: true, force: true }),
  };
}

// A ZIP archive of { name, data } entries, deflated.
export function zipOf(entries) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const parts = [];
  const central = [];
  let offset = 0;
  for (const e of entries) {
    const data = Buffer.from(e.data);
    const packed = zlib.deflateRawSync(data);
    const name = Buffer.from(e.name);
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(8, 8);
    head.writeUInt32LE(crc32(data), 14);
    head.writeUInt32LE(packed.length, 18);
    head.writeUInt32LE(data.length, 22);
    head.writeUInt16LE(name.length, 26);
    const dir = Buffer.alloc(46);
    dir.writeUInt32LE(0x02014b50, 0);
    dir.writeUInt16LE(20, 4);
    dir.writeUInt16LE(20, 6);
    dir.writeUInt16LE(8, 10);
    dir.writeUInt32LE(crc32(data), 16);
    dir.writeUInt32LE(packed.length, 20);
    dir.writeUInt32LE(data.length, 24);
    dir.writeUInt16LE(name.length, 28);
    dir.writeUInt32LE(offset, 42);
    parts.push(head, name, packed);
    central.push(dir, name);
    offset += head.length + name.length + packed.length;
  }
  const cd = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cd.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, cd, end]);
}

// The update server. `manifest` is what "/manifesto" answers (an object, or a function of the
// request for special replies); `downloads` maps "/dl/<name>" to a Buffer, or to a function
// (req, res) that answers by itself. Every request is logged with its time.
export async function startUpdateServer() {
  const state = {
    manifest: null,
    downloads: new Map(),
    requests: [],
  };
  const server = http.createServer((req, res) => {
    state.requests.push({ url: req.url, at: Date.now() });
    const url = new URL(req.url, `http://127.0.0.1:${updatePort}`);
    if (url.pathname === '/manifesto') {
      if (typeof state.manifest === 'function') return state.manifest(req, res);
      if (!state.manifest) {
        res.writeHead(503).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(state.manifest));
      return;
    }
    const d = state.downloads.get(url.pathname.replace(/^\/dl\//, ''));
    if (typeof d === 'function') return d(req, res);
    if (!d) {
      res.writeHead(404, 'Not Found').end('nada aqui');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': d.length }).end(d);
  });
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(updatePort, '127.0.0.1', resolve);
  });
  return {
    state,
    manifestRequests: () => state.requests.filter((r) => r.url.startsWith('/manifesto')),
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    }),
  };
}

// A reply that trickles: a byte every `everyMs`, for `totalMs`.
export function trickle(everyMs, totalMs, headers = {}) {
  return (req, res) => {
    res.writeHead(200, headers);
    const started = Date.now();
    const timer = setInterval(() => {
      if (Date.now() - started > totalMs || res.destroyed) {
        clearInterval(timer);
        res.end();
        return;
      }
      res.write(' ');
    }, everyMs);
    res.on('close', () => clearInterval(timer));
  };
}
