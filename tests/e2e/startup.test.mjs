// Startup programs in the test machine: Run values and approval values in the prefix's real
// registry, real files in both Startup folders. The listing shows what Windows would start and
// how Task Manager would show it; a switch writes Task Manager's value; "startup_off" switches
// off only the enabled safe entries.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startApp } from './lib/machine.mjs';
import {
  approval,
  approvalKey,
  commonFolderWin,
  hostFolder,
  regImport,
  runKeys,
  runLines,
  userFolderWin,
} from './lib/startup-machine.mjs';

const bin = (...bytes) => ({ type: 'binary', data: bytes });

// What the machine holds: Run values by location, then the approval values.
const run = {
  'HKCU|Run': {
    'RazT OneDrive': 'C:\\Users\\ana\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe /background',
    'RazT Ferramenta': { type: 'expand', data: '%ProgramFiles%\\Ferramenta\\f.exe --bandeja' },
    'razt audio': 'C:\\Windows\\audio.exe',
    'RazT Numero': { type: 'dword', data: 1 },
    'RazT Lista': { type: 'multi', data: ['C:\\a.exe', 'C:\\b.exe'] },
    'RazT Bytes': bin(1, 2, 3),
  },
  'HKLM|Run': {
    'RazT Spotify': '"C:\\Program Files\\Spotify\\Spotify.exe" /minimized',
    // Only the part before the first space is looked at: "Program" and the name say nothing.
    'RazT Musica': '"C:\\Program Files\\Spotify\\Spotify.exe" /minimized',
  },
  'HKLM|Run32': {
    'RazT Steam32': 'C:\\Steam\\steam.exe -silent',
    'RazT Leitor': 'C:\\leitor.exe',
  },
};
const approvals = {
  'HKLM|Run': { 'RazT Spotify': bin(7, 0, 0, 0), 'RazT Musica': bin(6, 1, 2) },
  'HKLM|Run32': { 'RazT Steam32': bin(), 'RazT Leitor': { type: 'dword', data: 3 } },
  'HKCU|StartupFolder': { 'Discord.lnk': bin(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) },
  'HKLM|StartupFolder': { 'RazT Backup.lnk': bin(3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) },
};
const userFiles = ['Discord.lnk', 'DESKTOP.INI'];
const commonFiles = ['RazT Backup.lnk', 'desktop.ini'];

const off12 = '030000000000000000000000';
const on12 = '020000000000000000000000';

// Every value of ours deleted (a null deletes), or written.
function machine(write) {
  const keys = {};
  const put = (key, values) => {
    keys[key] = { ...keys[key] };
    for (const [n, v] of Object.entries(values)) keys[key][n] = write ? v : null;
  };
  for (const [loc, values] of Object.entries(run)) {
    put(runKeys[loc], values);
    put(approvalKey(loc), Object.fromEntries(Object.keys(values).map((n) => [n, null])));
  }
  for (const [loc, values] of Object.entries(approvals)) put(approvalKey(loc), values);
  regImport(keys);
}

describe('startup programs in the test machine', () => {
  let app;
  const userDir = () => hostFolder(userFolderWin);
  const commonDir = () => hostFolder(commonFolderWin);
  const ours = (items) =>
    (items ?? []).filter(
      (i) => /^razt /i.test(i.name) || (i.loc === 'HKCU|StartupFolder' && userFiles.some((f) => f.toLowerCase() === i.name.toLowerCase())),
    );
  const list = async () => {
    const res = await app.api('/api/startup');
    assert.equal(res.headers.get('content-type'), 'application/json; charset=utf-8');
    return (await res.json()).items;
  };
  const toggle = async (params) => (await app.api('/api/startup/toggle', params)).json();

  before(async () => {
    machine(true);
    for (const f of userFiles) fs.writeFileSync(path.join(userDir(), f), 'x');
    for (const f of commonFiles) fs.writeFileSync(path.join(commonDir(), f), 'x');
    fs.mkdirSync(path.join(userDir(), 'RazT Pasta'), { recursive: true });
    app = await startApp();
  });

  after(async () => {
    await app?.stop();
    machine(false);
    for (const f of userFiles) fs.rmSync(path.join(userDir(), f), { force: true });
    for (const f of commonFiles) fs.rmSync(path.join(commonDir(), f), { force: true });
    fs.rmSync(path.join(userDir(), 'RazT Pasta'), { recursive: true, force: true });
  });

  test('lists every source as Task Manager would show it, sorted by lower-cased name', async () => {
    const items = ours(await list());
    // device: drives a mouse, keyboard, headset or the sound (here by the word "audio").
    const row = (name, cmd, loc, enabled, safe, device = false) => ({ name, cmd, loc, enabled, safe, device });
    assert.deepEqual(items, [
      row('Discord.lnk', `${userFolderWin}\\Discord.lnk`, 'HKCU|StartupFolder', true, true),
      row('razt audio', 'C:\\Windows\\audio.exe', 'HKCU|Run', true, false, true),
      row('RazT Backup.lnk', `${commonFolderWin}\\RazT Backup.lnk`, 'HKLM|StartupFolder', false, false),
      row('RazT Ferramenta', '%ProgramFiles%\\Ferramenta\\f.exe --bandeja', 'HKCU|Run', true, false),
      row('RazT Leitor', 'C:\\leitor.exe', 'HKLM|Run32', true, false),
      row('RazT Musica', run['HKLM|Run']['RazT Musica'], 'HKLM|Run', true, false),
      row('RazT OneDrive', run['HKCU|Run']['RazT OneDrive'], 'HKCU|Run', true, true),
      row('RazT Spotify', run['HKLM|Run']['RazT Spotify'], 'HKLM|Run', false, true),
      row('RazT Steam32', 'C:\\Steam\\steam.exe -silent', 'HKLM|Run32', true, true),
    ]);
  });

  test('a switch writes Task Manager\'s twelve bytes, and only "1" switches on', async () => {
    const leitor = { name: 'RazT Leitor', loc: 'HKLM|Run32' };
    assert.deepEqual(await toggle({ ...leitor, on: '0' }), { ok: true });
    assert.deepEqual(approval(leitor.loc, leitor.name), { type: 'REG_BINARY', data: off12 });
    assert.equal(ours(await list()).find((i) => i.name === leitor.name).enabled, false);

    assert.deepEqual(await toggle({ ...leitor, on: '1' }), { ok: true });
    assert.deepEqual(approval(leitor.loc, leitor.name), { type: 'REG_BINARY', data: on12 });
    assert.equal(ours(await list()).find((i) => i.name === leitor.name).enabled, true);

    assert.deepEqual(await toggle({ ...leitor, on: 'true' }), { ok: true });
    assert.deepEqual(approval(leitor.loc, leitor.name), { type: 'REG_BINARY', data: off12 });

    // Only an entry listed at one of the five locations is switched: a made-up location, one
    // without a bar, or a name that is not there writes nothing.
    const none = { ok: false, error: 'esse programa não está na inicialização; nada foi mudado' };
    assert.deepEqual(await toggle({ name: 'RazT Leitor', loc: 'Maquina|Run32', on: '1' }), { ok: false, error: 'local inválido' });
    assert.equal(approval('HKCU|Run32', 'RazT Leitor'), null);
    assert.deepEqual(await toggle({ name: 'RazT Nada', loc: 'HKCU', on: '1' }), { ok: false, error: 'local inválido' });
    assert.deepEqual(await toggle({ name: 'RazT Nada', loc: 'HKCU|Run', on: '1' }), none);
    assert.deepEqual(await toggle({ name: 'RazT Leitor', loc: 'HKCU|Run', on: '1' }), none);
    assert.equal(approval('HKCU|Run', 'RazT Nada'), null);
    assert.equal(approval('HKCU|Run', 'RazT Leitor'), null);
  });

  test('"startup_off" switches off only the enabled safe entries and says so', async () => {
    const lines = await runLines(app, 'startup_off');
    const switched = lines.filter((l) => l.t.startsWith('Desligado: ')).map((l) => l.t.slice('Desligado: '.length));
    for (const name of ['Discord.lnk', 'RazT OneDrive', 'RazT Steam32']) assert.ok(switched.includes(name), name);
    for (const name of ['RazT Spotify', 'RazT Musica', 'RazT Leitor', 'razt audio', 'RazT Backup.lnk'])
      assert.ok(!switched.includes(name), name);
    assert.deepEqual(
      lines.filter((l) => !l.t.startsWith('Desligado: ')),
      [
        { k: 'ok', t: `[OK] ${switched.length} ${switched.length === 1 ? 'programa desligado' : 'programas desligados'} da inicialização.` },
        { k: 'out', t: 'Eles não abrem mais junto com o Windows. Dá para religar na tela Inicialização ou no Gerenciador de Tarefas > Inicializar.' },
      ],
    );
    assert.deepEqual(approval('HKCU|Run', 'RazT OneDrive'), { type: 'REG_BINARY', data: off12 });
    assert.deepEqual(approval('HKLM|Run32', 'RazT Steam32'), { type: 'REG_BINARY', data: off12 });
    assert.deepEqual(approval('HKCU|StartupFolder', 'Discord.lnk'), { type: 'REG_BINARY', data: off12 });
    // Left as they were: the disabled one keeps its own bytes, the unsafe ones have none written.
    assert.deepEqual(approval('HKLM|Run', 'RazT Spotify'), { type: 'REG_BINARY', data: '07000000' });
    assert.equal(approval('HKCU|Run', 'razt audio'), null);
    // Nothing is deleted: the Run values and the files are all still there.
    assert.equal(ours(await list()).length, 9);

    assert.deepEqual(await runLines(app, 'startup_off'), [{ k: 'ok', t: '[OK] Nenhum programa dispensável está ligado na inicialização.' }]);
  });
});
