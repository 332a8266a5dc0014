// Every shipped batch file run through cmd.exe in the test machine with the program's command
// line and "/silent", standard input left open: none may wait for a key. Tweaks are judged by
// the status rules, read through the stand-ins of powercfg and bcdedit and the registry.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { wine } from '../e2e/lib/machine.mjs';
import { ofKind } from './lib/catalogue.mjs';
import { dword, installScripts, regImport, runBatch, testRoot, testRootWin } from './lib/scriptmachine.mjs';
import {
  bcdeditFile, breakStandin, powercfgFile, powercfgState, resetStandins, schemes, usbGroup, usbSuspend,
} from './lib/standins.mjs';

const PLANO_ON = '2 - Processador e Jogos\\Plano de energia DAZ - ATIVAR.bat';
const PLANO_OFF = '2 - Processador e Jogos\\Plano de energia DAZ - REMOVER.bat';
const RAM_ON = '3 - Memoria RAM\\Otimizar RAM - AUTOMATICO.bat';
const RAM_OFF = '3 - Memoria RAM\\Otimizar RAM - DESFAZER.reg';
const LAT_ON = '4 - Windows\\Latencia BCD - APLICAR.bat';
const LAT_OFF = '4 - Windows\\Latencia BCD - DESFAZER.bat';
const USB_ON = '6 - Novos\\Suspensao seletiva USB OFF - APLICAR.bat';
const USB_OFF = '6 - Novos\\Suspensao seletiva USB OFF - DESFAZER.bat';
const HIBER_ON = '6 - Novos\\Hibernacao e Inicializacao Rapida OFF - APLICAR.bat';
const HIBER_OFF = '6 - Novos\\Hibernacao e Inicializacao Rapida OFF - DESFAZER.bat';
const TEMP = '1 - Limpeza\\Limpar temporarios.bat';
const FIVEM = '1 - Limpeza\\Limpar cache do FiveM.bat';

const ran = new Set();

// Runs a batch file that must succeed (or fail, with code 1) without waiting for input.
async function batch(rel, { code = 0, env, args } = {}) {
  ran.add(rel);
  const r = await runBatch(rel, { env, args });
  assert.equal(r.timedOut, false, `${rel} waited for input:\n${r.out}`);
  assert.equal(r.code, code, `${rel} ended with ${r.code}:\n${r.out}\nthe stand-ins said: ${r.tools || 'nothing'}`);
  assert.doesNotMatch(r.out, /press any key|pressione/i, rel);
  return r.out;
}

const tool = (...args) => {
  const r = wine(args);
  return `${r.stdout}${r.stderr}`;
};

// The program's readings (activePlan, usbSuspendOff, bcdCurrent) of the same tool outputs.
const activePlan = () => (tool('powercfg.exe', '/getactivescheme').match(/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/i) ?? [''])[0].toLowerCase();
const usbValues = () => tool('powercfg.exe', '/query', 'SCHEME_CURRENT', usbGroup, usbSuspend).match(/0x[0-9a-f]{8}/gi) ?? [];
const usbOff = () => {
  const v = usbValues();
  return v.length >= 2 && v[v.length - 2] === '0x00000000';
};
const latencia = () => /disabledynamictick\s+(yes|sim)/.test(tool('bcdedit.exe', '/enum', '{current}').toLowerCase());
const power = 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power';
const hiberboot = 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power';
const hiber = () => dword(power, 'HibernateEnabled') === 0;

// Installed memory in KiB as Windows reports it here (Wine takes it from the host).
const memKiB = () => Number(fs.readFileSync('/proc/meminfo', 'utf8').match(/MemTotal:\s+(\d+)/)[1]);
const ramOn = () => {
  const v = dword('HKLM\\SYSTEM\\CurrentControlSet\\Control', 'SvcHostSplitThresholdInKB');
  const m = memKiB();
  return v !== null && v !== 3670016 && 0.97 * m <= v && v < 1.03 * m;
};

before(() => {
  installScripts();
  resetStandins();
});
after(resetStandins);

describe('power plan', () => {
  test('REMOVER on a fresh machine, then ATIVAR twice and REMOVER', async () => {
    resetStandins();
    assert.match(await batch(PLANO_OFF), /nada para remover/);
    assert.equal(activePlan(), schemes.balanced);

    assert.match(await batch(PLANO_ON), /criado a partir do Alto desempenho/);
    assert.equal(activePlan(), schemes.ours);
    const made = powercfgState().schemes.find((s) => s.guid === schemes.ours);
    const high = powercfgState().schemes.find((s) => s.guid === schemes.high);
    assert.equal(made.name, 'RAZ Edevuradov Desempenho');
    assert.deepEqual(made.values, high.values);

    assert.match(await batch(PLANO_ON), /ja existe/);
    assert.equal(activePlan(), schemes.ours);
    assert.equal(powercfgState().schemes.filter((s) => s.guid === schemes.ours).length, 1);

    await batch(PLANO_OFF);
    assert.equal(activePlan(), schemes.balanced);
    assert.equal(powercfgState().schemes.some((s) => s.guid === schemes.ours), false);
  });

  test('without High performance the plan is made from Balanced', async () => {
    resetStandins();
    tool('powercfg.exe', '/delete', schemes.high);
    // Gone for good: Windows keeps no copy of it to make ours from.
    fs.writeFileSync(powercfgFile, JSON.stringify({ ...powercfgState(), noTemplates: true }));
    assert.match(await batch(PLANO_ON), /a partir do Equilibrado/);
    assert.equal(activePlan(), schemes.ours);
    await batch(PLANO_OFF);
    assert.equal(activePlan(), schemes.balanced);
  });

  test('REMOVER leaves a plan the user chose afterwards active', async () => {
    resetStandins();
    await batch(PLANO_ON);
    tool('powercfg.exe', '/setactive', schemes.saver);
    await batch(PLANO_OFF);
    assert.equal(activePlan(), schemes.saver);
    assert.equal(powercfgState().schemes.some((s) => s.guid === schemes.ours), false);
  });
});

test('USB selective suspend: off in both columns, then back to enabled', async () => {
  resetStandins();
  await batch(USB_OFF);
  assert.equal(usbOff(), false);
  await batch(USB_ON);
  assert.equal(usbOff(), true);
  assert.deepEqual(usbValues().slice(-2), ['0x00000000', '0x00000000']);
  await batch(USB_OFF);
  assert.equal(usbOff(), false);
  assert.deepEqual(usbValues().slice(-2), ['0x00000001', '0x00000001']);
});

test('dynamic tick: undo first is harmless, apply twice, undo', async () => {
  resetStandins();
  assert.match(await batch(LAT_OFF), /ja esta no padrao/);
  assert.equal(latencia(), false);
  await batch(LAT_ON);
  await batch(LAT_ON);
  assert.equal(latencia(), true);
  await batch(LAT_OFF);
  assert.equal(latencia(), false);
});

test('hibernation and fast start-up: off, then back on', async () => {
  resetStandins();
  await batch(HIBER_OFF);
  assert.equal(hiber(), false);
  await batch(HIBER_ON);
  assert.equal(hiber(), true);
  assert.equal(dword(hiberboot, 'HiberbootEnabled'), 0);
  assert.equal(powercfgState().hibernate, false);
  await batch(HIBER_OFF);
  assert.equal(hiber(), false);
  assert.equal(dword(hiberboot, 'HiberbootEnabled'), 1);
  assert.equal(powercfgState().hibernate, true);
});

test('svchost threshold: the installed memory in KiB, back to 3.5 GB by the undo file', async () => {
  // The program passes the installed memory in bytes after /silent.
  await batch(RAM_ON, { args: String(memKiB() * 1024) });
  assert.equal(ramOn(), true);
  // Without a number (or with anything else) nothing is written.
  for (const args of ['', '16x', '"1&echo X"']) {
    const r = regImport(RAM_OFF);
    assert.equal(r.status, 0, r.output);
    assert.match(await batch(RAM_ON, { code: 1, args }), /Nao foi possivel ler a memoria instalada/, args);
    assert.equal(ramOn(), false, args);
  }
  const r = regImport(RAM_OFF);
  assert.equal(r.status, 0, r.output);
  assert.equal(ramOn(), false);
});

test('a tool that fails makes the batch file end with code 1', async () => {
  const cases = [
    [powercfgFile, PLANO_ON], [powercfgFile, PLANO_OFF], [powercfgFile, USB_ON],
    [powercfgFile, USB_OFF], [powercfgFile, HIBER_ON], [bcdeditFile, LAT_ON],
    [bcdeditFile, LAT_OFF],
  ];
  for (const [state, rel] of cases) {
    resetStandins();
    if (rel === PLANO_OFF) await batch(PLANO_ON);
    if (rel === LAT_OFF) await batch(LAT_ON);
    breakStandin(state);
    assert.match(await batch(rel, { code: 1 }), /Nao foi possivel/, rel);
  }
  resetStandins();
});

// The temporary folders and FiveM's caches are emptied by the program's own walk (which never
// enters a link); the two cleanup batch files left in "1 - Limpeza" delete nothing.
describe('cleanup', () => {
  const fixture = (rel, files) => {
    const dir = path.join(testRoot, rel);
    fs.rmSync(dir, { recursive: true, force: true });
    for (const f of files) {
      fs.mkdirSync(path.dirname(path.join(dir, f)), { recursive: true });
      fs.writeFileSync(path.join(dir, f), 'x');
    }
    return dir;
  };
  const left = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir, { recursive: true }).sort() : null);

  test('the cleanup batch files delete nothing and point to the program', async () => {
    const temp = fixture('Temp', ['a.txt', 'sub/b.txt']);
    assert.match(await batch(TEMP, { env: { TEMP: `${testRootWin}\\Temp` } }),
      /O RAZ Edevuradov limpa os temporarios/);
    assert.deepEqual(left(temp), ['a.txt', 'sub', 'sub/b.txt']);
    const local = fixture('local', ['FiveM/FiveM.app/data/cache/browser/x.bin']);
    assert.match(await batch(FIVEM, { env: { LOCALAPPDATA: `${testRootWin}\\local` } }),
      /O RAZ Edevuradov limpa o cache do FiveM/);
    assert.deepEqual(left(path.join(local, 'FiveM/FiveM.app/data/cache')), ['browser', 'browser/x.bin']);
    fs.rmSync(local, { recursive: true, force: true });
    assert.match(await batch(FIVEM, { env: { LOCALAPPDATA: `${testRootWin}\\local` } }), /FiveM nao encontrado/);
  });
});

test('every batch file of the catalogue ran here', () => {
  assert.deepEqual([...ran].sort(), ofKind('bat').map((s) => s.path).sort());
});

test('without "/silent" a batch file waits for a key (what the runs above rule out)', async () => {
  const r = await runBatch(LAT_OFF, { silent: false, timeout: 5000 });
  assert.equal(r.timedOut, true, r.out);
});
