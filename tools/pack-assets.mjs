// Packs the embedded assets into one C++ source: the page and the scripts archive
// (deterministic tar inside gzip), both scrambled with the key tables of src/obf/keys.hpp,
// and the icon stored plain. Also writes the icon group (.ico) for the resource script.
// Usage: node pack-assets.mjs <root> <page.html> <out-dir>
// Files are rewritten only when their content changes, so builds stay incremental.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [root, pageFile, outDir] = process.argv.slice(2);

function keysFromHeader() {
  const text = fs.readFileSync(path.join(root, 'src/obf/keys.hpp'), 'utf8');
  const table = (name) => {
    const m = text.match(new RegExp(`${name}\\s*=\\s*\\{([^}]*)\\}`));
    const bytes = m[1].split(',').map((s) => parseInt(s.trim(), 16));
    if (bytes.length !== 16) throw new Error(`${name}: 16 bytes expected`);
    return bytes;
  };
  const seed = (name) => parseInt(text.match(new RegExp(`${name}\\s*=\\s*(0x[0-9a-fA-F]+)`))[1], 16);
  return {
    page: { key: table('kPageKey'), seed: seed('kPageSeed') },
    scripts: { key: table('kScriptsKey'), seed: seed('kScriptsSeed') },
  };
}

// stored[i] = plain[i] ^ plain[i-1] ^ key[i % 16], with plain[-1] the initial byte.
function scramble(plain, { key, seed }) {
  const out = Buffer.alloc(plain.length);
  let prev = seed;
  for (let i = 0; i < plain.length; i++) {
    out[i] = plain[i] ^ prev ^ key[i % 16];
    prev = plain[i];
  }
  return out;
}

// A ustar archive of a folder: sorted entries, fixed times, owners and modes.
function tarOf(dir) {
  const entries = [];
  const walk = (rel) => {
    const names = fs.readdirSync(path.join(dir, rel)).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    for (const name of names) {
      const r = rel ? `${rel}/${name}` : name;
      const st = fs.statSync(path.join(dir, r));
      if (st.isDirectory()) {
        entries.push({ name: `${r}/`, dir: true });
        walk(r);
      } else if (st.isFile()) {
        entries.push({ name: r, data: fs.readFileSync(path.join(dir, r)) });
      }
    }
  };
  walk('');
  const blocks = [];
  for (const e of entries) {
    const h = Buffer.alloc(512);
    let name = Buffer.from(e.name, 'utf8');
    let prefix = Buffer.alloc(0);
    if (name.length > 100) {
      const cut = e.name.lastIndexOf('/', e.name.length - 2);
      prefix = Buffer.from(e.name.slice(0, cut), 'utf8');
      name = Buffer.from(e.name.slice(cut + 1), 'utf8');
      if (name.length > 100 || prefix.length > 155) throw new Error(`name too long: ${e.name}`);
    }
    const size = e.dir ? 0 : e.data.length;
    const octal = (n, width) => n.toString(8).padStart(width - 1, '0') + '\0';
    name.copy(h, 0);
    h.write(octal(e.dir ? 0o755 : 0o644, 8), 100, 'ascii');
    h.write(octal(0, 8), 108, 'ascii');
    h.write(octal(0, 8), 116, 'ascii');
    h.write(octal(size, 12), 124, 'ascii');
    h.write(octal(0, 12), 136, 'ascii');
    h.write('        ', 148, 'ascii');
    h.write(e.dir ? '5' : '0', 156, 'ascii');
    h.write('ustar\0', 257, 'ascii');
    h.write('00', 263, 'ascii');
    prefix.copy(h, 345);
    let sum = 0;
    for (const b of h) sum += b;
    h.write(sum.toString(8).padStart(6, '0') + '\0 ', 148, 'ascii');
    blocks.push(h);
    if (!e.dir) {
      blocks.push(e.data);
      const pad = (512 - (size % 512)) % 512;
      if (pad) blocks.push(Buffer.alloc(pad));
    }
  }
  blocks.push(Buffer.alloc(1024));
  return Buffer.concat(blocks);
}

// An icon group whose images are PNG files.
function icoOf(pngs) {
  const head = Buffer.alloc(6 + 16 * pngs.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(pngs.length, 4);
  let offset = head.length;
  pngs.forEach(({ size, data }, i) => {
    const e = 6 + 16 * i;
    head.writeUInt8(size >= 256 ? 0 : size, e);
    head.writeUInt8(size >= 256 ? 0 : size, e + 1);
    head.writeUInt16LE(1, e + 4);
    head.writeUInt16LE(32, e + 6);
    head.writeUInt32LE(data.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += data.length;
  });
  return Buffer.concat([head, ...pngs.map((p) => p.data)]);
}

function cArray(name, bytes) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 24) {
    lines.push(Array.from(bytes.subarray(i, i + 24), (b) => `${b}`).join(','));
  }
  return `alignas(16) const std::uint8_t ${name}[] = {\n${lines.join(',\n')}${bytes.length ? '' : '0'}};\n` +
    `const std::size_t ${name}Size = ${bytes.length};\n`;
}

function writeIfChanged(file, data) {
  if (fs.existsSync(file) && Buffer.compare(fs.readFileSync(file), Buffer.from(data)) === 0) return;
  fs.writeFileSync(file, data);
}

const keys = keysFromHeader();
const page = fs.readFileSync(pageFile);
const tar = tarOf(path.join(root, 'assets/scripts'));
const gz = zlib.gzipSync(tar, { level: 9 });
gz[9] = 255; // operating system "unknown": the same bytes on every build host
const sizes = [16, 24, 32, 48, 64, 128, 256];
const pngs = sizes.map((size) => ({
  size,
  data: fs.readFileSync(path.join(root, `resources/icon/icon-${size}.png`)),
}));

fs.mkdirSync(outDir, { recursive: true });
const cpp = `// Generated by tools/pack-assets.mjs. Do not edit.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "obf/obf.hpp"

namespace {
${cArray('storedPageBytes', scramble(page, keys.page))}
${cArray('storedScriptsBytes', scramble(gz, keys.scripts))}
${cArray('iconBytes', pngs[pngs.length - 1].data)}
}  // namespace

namespace raz::obf {
std::span<const std::uint8_t> storedPage() { return {storedPageBytes, storedPageBytesSize}; }
std::span<const std::uint8_t> storedScripts() { return {storedScriptsBytes, storedScriptsBytesSize}; }
std::string_view iconPng() { return {reinterpret_cast<const char*>(iconBytes), iconBytesSize}; }
}  // namespace raz::obf
`;
writeIfChanged(path.join(outDir, 'assets.cpp'), cpp);
writeIfChanged(path.join(outDir, 'app.ico'), icoOf(pngs));
