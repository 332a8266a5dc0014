// Every shipped .reg file imported with reg.exe in the test machine, judged by the same
// registry reads as the program's tweak status: each apply file makes its key true, each undo
// file makes it false again, and undoing what was never applied is harmless.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';

import { regQuery, wine } from '../e2e/lib/machine.mjs';
import { scripts } from './lib/catalogue.mjs';
import { assetsDir, dword, installScripts, regImport, text } from './lib/scriptmachine.mjs';

const HKLM = 'HKLM';
const HKCU = 'HKCU';
const mmcss = `${HKLM}\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile`;
const deviceGuard = `${HKLM}\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard`;

// The status rules of the keys whose apply and undo scripts are both .reg files.
const rules = {
  jogos: () => dword(`${mmcss}\\Tasks\\Games`, 'Priority') === 6,
  fivem: () => dword(`${HKLM}\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\GTA5.exe\\PerfOptions`, 'CpuPriorityClass') === 3,
  resposta: () => dword(mmcss, 'SystemResponsiveness') === 0,
  gamedvr: () => dword(`${HKCU}\\System\\GameConfigStore`, 'GameDVR_Enabled') === 0,
  visual: () => dword(`${HKCU}\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize`, 'EnableTransparency') === 0,
  bgapps: () => dword(`${HKCU}\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications`, 'GlobalUserDisabled') === 1,
  entrega: () => dword('HKU\\S-1-5-20\\Software\\Microsoft\\Windows\\CurrentVersion\\DeliveryOptimization\\Settings', 'DownloadMode') === 0,
  sticky: () => text(`${HKCU}\\Control Panel\\Accessibility\\StickyKeys`, 'Flags') === '506',
  mouse: () => text(`${HKCU}\\Control Panel\\Mouse`, 'MouseSpeed') === '0',
  hags: () => dword(`${HKLM}\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers`, 'HwSchMode') === 2,
  servicos: () => dword(`${HKLM}\\SYSTEM\\CurrentControlSet\\Services\\WerSvc`, 'Start') === 4,
  mpo: () => dword(`${HKLM}\\SOFTWARE\\Microsoft\\Windows\\Dwm`, 'OverlayTestMode') === 5,
  vbs: () => {
    if (dword(`${deviceGuard}\\Scenarios\\HypervisorEnforcedCodeIntegrity`, 'Enabled') !== 0) return false;
    const vbs = dword(deviceGuard, 'EnableVirtualizationBasedSecurity');
    return vbs === null || vbs === 0;
  },
};

const regPairs = Object.keys(rules).map((key) => ({
  key,
  apply: scripts.find((s) => s.key === key && s.on).path,
  undo: scripts.find((s) => s.key === key && !s.on).path,
}));

// What the program's regFile step would judge a failure.
function imported(rel) {
  const r = regImport(rel);
  assert.equal(r.status, 0, `${rel}: ${r.output}`);
  assert.doesNotMatch(r.output.toLowerCase(), /erro|error/, rel);
}

before(installScripts);

test('every .reg pair of the catalogue has a status rule here', () => {
  const regOnly = new Set(scripts.filter((s) => s.path.endsWith('.reg')).map((s) => s.key));
  regOnly.delete('ram'); // its apply script is a batch file (batch tests)
  assert.deepEqual([...regOnly].sort(), Object.keys(rules).sort());
});

for (const { key, apply, undo } of regPairs) {
  test(`"${key}": undo is harmless first, apply turns it on (twice), undo turns it off`, () => {
    imported(undo);
    assert.equal(rules[key](), false, `after ${undo}`);
    imported(apply);
    assert.equal(rules[key](), true, `after ${apply}`);
    imported(apply);
    assert.equal(rules[key](), true, `after ${apply} again`);
    imported(undo);
    assert.equal(rules[key](), false, `after ${undo}`);
  });
}

test('undo files restore the Windows defaults they name', () => {
  const games = `${mmcss}\\Tasks\\Games`;
  const mouse = `${HKCU}\\Control Panel\\Mouse`;
  const cases = [
    ['2 - Processador e Jogos\\Otimizar jogos - DESFAZER.reg', () => [dword(games, 'Priority'), text(games, 'Scheduling Category'), text(games, 'SFIO Priority')], [2, 'Medium', 'Normal']],
    ['4 - Windows\\Resposta do PC - DESFAZER.reg', () => dword(mmcss, 'SystemResponsiveness'), 20],
    ['5 - Extras\\Mouse sem aceleracao - DESFAZER.reg', () => [text(mouse, 'MouseSpeed'), text(mouse, 'MouseThreshold1'), text(mouse, 'MouseThreshold2')], ['1', '6', '10']],
    ['5 - Extras\\Teclas de aderencia OFF - DESFAZER.reg', () => text(`${HKCU}\\Control Panel\\Accessibility\\StickyKeys`, 'Flags'), '510'],
    ['5 - Extras\\Agendamento de GPU (HAGS) - PADRAO.reg', () => dword(`${HKLM}\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers`, 'HwSchMode'), null],
    ['4 - Windows\\Servicos desnecessarios OFF - DESFAZER.reg', () => ['WerSvc', 'DiagTrack', 'MapsBroker'].map((s) => dword(`${HKLM}\\SYSTEM\\CurrentControlSet\\Services\\${s}`, 'Start')), [3, 2, 2]],
    ['3 - Memoria RAM\\Otimizar RAM - DESFAZER.reg', () => dword(`${HKLM}\\SYSTEM\\CurrentControlSet\\Control`, 'SvcHostSplitThresholdInKB'), 3670016],
  ];
  for (const [file, read, expected] of cases) {
    imported(file);
    assert.deepEqual(read(), expected, file);
  }
});

// The game keys that the FiveM apply file sets, read from the file itself.
function fivemKeys() {
  const bytes = fs.readFileSync(path.join(assetsDir, '2 - Processador e Jogos', 'Prioridade alta FiveM e GTA - APLICAR.reg'));
  return [...bytes.subarray(2).toString('utf16le').matchAll(/^\[HKEY_LOCAL_MACHINE\\(.+)\]\r$/gm)]
    .map((m) => `${HKLM}\\${m[1]}`);
}

test('the FiveM undo removes only the priority it set, not other options of the games', () => {
  const keys = fivemKeys();
  assert.equal(keys.length, 10);
  const perf = keys.find((k) => k.endsWith('\\GTA5.exe\\PerfOptions'));
  const ifeo = perf.replace(/\\PerfOptions$/, '');
  // Options that something else set on the same program: in the very key the scripts touch,
  // and one level up.
  regAdd(perf, 'IoPriority', 3);
  regAdd(ifeo, 'UseLargePages', 1);
  imported('2 - Processador e Jogos\\Prioridade alta FiveM e GTA - APLICAR.reg');
  for (const k of keys) assert.equal(dword(k, 'CpuPriorityClass'), 3, k);
  imported('2 - Processador e Jogos\\Prioridade alta FiveM e GTA - DESFAZER.reg');
  for (const k of keys) assert.equal(regQuery(k, 'CpuPriorityClass'), null, k);
  assert.equal(dword(perf, 'IoPriority'), 3);
  assert.equal(dword(ifeo, 'UseLargePages'), 1);
  regDelete(perf, 'IoPriority');
  regDelete(ifeo, 'UseLargePages');
});

// A PC with Memory Integrity off (Enabled=0 written by Windows) and a driver that it would
// block: an undo that wrote Enabled=1 could leave it unable to start. Without a record of the
// values of before, the undo file only takes away what the apply file wrote.
test('the VBS undo never turns Memory Integrity on: it removes only the values the apply wrote', () => {
  const hvci = `${deviceGuard}\\Scenarios\\HypervisorEnforcedCodeIntegrity`;
  regAdd(hvci, 'Enabled', 0);
  regAdd(hvci, 'WasEnabledBy', 2); // another value Windows keeps there
  imported('6 - Novos\\Integridade de memoria (VBS) OFF - APLICAR.reg');
  assert.equal(rules.vbs(), true);
  imported('6 - Novos\\Integridade de memoria (VBS) OFF - DESFAZER.reg');
  assert.equal(rules.vbs(), false);
  assert.equal(regQuery(hvci, 'Enabled'), null);
  assert.equal(regQuery(deviceGuard, 'EnableVirtualizationBasedSecurity'), null);
  assert.equal(dword(hvci, 'WasEnabledBy'), 2);
  regDelete(hvci, 'WasEnabledBy');
});

function regAdd(key, name, value) {
  const r = wine(['reg', 'add', key, '/v', name, '/t', 'REG_DWORD', '/d', String(value), '/f']);
  assert.equal(r.status, 0, r.stdout + r.stderr);
}

function regDelete(key, name) {
  const r = wine(['reg', 'delete', key, '/v', name, '/f']);
  assert.equal(r.status, 0, r.stdout + r.stderr);
}
