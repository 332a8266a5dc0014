// The shipped scripts as the running program uses them: unpacked from the executable into its
// script folder, run by the action runner, judged by the program's own tweak status; and the
// script folder repaired when its "1 - Limpeza" folder is gone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { appData, startApp } from '../e2e/lib/machine.mjs';
import { scripts } from './lib/catalogue.mjs';
import { assetsDir } from './lib/scriptmachine.mjs';
import { resetStandins } from './lib/standins.mjs';

// The events of one action: [{ k, t }], with `done` set when the stream ended properly; null
// when the program has no action runner.
async function run(app, id) {
  const res = await app.api('/api/run', { a: id });
  if (res.status === 404) return null;
  const events = [];
  for (const block of (await res.text()).split('\n\n')) {
    if (block.startsWith('event: done')) events.done = true;
    const data = block.match(/^data: (.*)$/m);
    if (data && !block.startsWith('event:')) events.push(JSON.parse(data[1]));
  }
  return events;
}

const status = async (app) => (await (await app.api('/api/info')).json()).status;

// Keys whose scripts all run in the test machine (PowerShell does not).
const runnable = ['jogos', 'fivem', 'plano', 'ram', 'resposta', 'gamedvr', 'latencia', 'servicos',
  'visual', 'bgapps', 'hags', 'mouse', 'sticky', 'entrega', 'mpo', 'usb', 'vbs', 'hiber'];
const onOff = (key) => [`${key}_on`, `${key}_off`];

describe('the running program', () => {
  let app;
  let folder;
  let wired = false;
  before(async () => {
    resetStandins();
    app = await startApp();
    folder = fs.readdirSync(appData()).find((n) => /^s_[0-9a-f]{12}$/.test(n));
    folder = path.join(appData(), folder);
    wired = (await run(app, 'nenhuma_acao')) !== null;
  });
  after(async () => {
    if (wired) for (const key of runnable) await run(app, onOff(key)[1]);
    await app?.stop();
    resetStandins();
  });

  const needsRunner = (t) => {
    if (!wired) t.skip('this build of the program does not serve /api/run yet');
    return wired;
  };

  test('unpacks exactly the shipped scripts into its script folder', () => {
    for (const s of scripts) {
      const unpacked = fs.readFileSync(path.join(folder, ...s.path.split('\\')));
      const shipped = fs.readFileSync(path.join(assetsDir, ...s.path.split('\\')));
      assert.ok(unpacked.equals(shipped), s.path);
    }
  });

  test('each script-run tweak turns its status key on, and its undo turns it off', async (t) => {
    if (!needsRunner(t)) return;
    // The scripts print ASCII; the log shows their lines with the accents put back.
    const plain = /\b(nao|Nao|possivel|Memoria|Hibernacao|Inicializacao|Rapida|Suspensao|dinamico|padrao|ja)\b/;
    const accented = {
      ram: /^Memória instalada: \d+ MB\.$/,
      hiber: /^Inicialização Rápida desligada\.$/,
      usb: /^Suspensão seletiva USB desligada, na tomada e na bateria\.$/,
      latencia: /^Tick dinâmico desligado\./,
    };
    for (const key of runnable) {
      const [on, off] = onOff(key);
      const applied = await run(app, on);
      assert.ok(applied.done, on);
      assert.deepEqual(applied.filter((e) => e.k === 'err'), [], on);
      // The log names the card, never the script file, and ends with what the status shows
      // (a tweak that Windows takes at the next start says so).
      assert.ok(/^\[OK\] (Aplicado: .*|.*: aplicado, vale depois de reiniciar\.)$/.test(applied.at(-1)?.t), JSON.stringify(applied));
      assert.ok(!applied.some((e) => /\.(reg|bat|ps1)\b/i.test(e.t)), on);
      assert.equal((await status(app))[key], true, on);

      if (accented[key]) assert.ok(applied.some((e) => e.k === 'out' && accented[key].test(e.t)), JSON.stringify(applied));

      const undone = await run(app, off);
      assert.deepEqual(undone.filter((e) => e.k === 'err'), [], off);
      for (const e of [...applied, ...undone].filter((x) => x.k === 'out')) assert.doesNotMatch(e.t, plain, key);
      assert.equal((await status(app))[key], false, off);
    }
  });

  test('a deleted "1 - Limpeza" is unpacked again by the next script step', async (t) => {
    if (!needsRunner(t)) return;
    fs.rmSync(path.join(folder, '1 - Limpeza'), { recursive: true, force: true });
    fs.rmSync(path.join(folder, '5 - Extras'), { recursive: true, force: true });
    const events = await run(app, 'sticky_on');
    assert.deepEqual(events.filter((e) => e.k === 'err'), [], JSON.stringify(events));
    assert.equal((await status(app)).sticky, true);
    assert.deepEqual(fs.readdirSync(path.join(folder, '1 - Limpeza')).sort(),
      ['Limpar cache do FiveM.bat', 'Limpar temporarios.bat']);
    await run(app, 'sticky_off');
  });

  test('a file deleted from another folder stays missing and its step fails', async (t) => {
    if (!needsRunner(t)) return;
    const rel = '4 - Windows\\Latencia BCD - APLICAR.bat';
    const file = path.join(folder, ...rel.split('\\'));
    fs.rmSync(file);
    const events = await run(app, 'latencia_on');
    assert.ok(events.done);
    assert.ok(events.some((e) => e.k === 'err' && e.t.startsWith('[ERRO] ')), JSON.stringify(events));
    assert.equal(events.some((e) => e.k === 'ok'), false);
    assert.equal(fs.existsSync(file), false);
    assert.equal((await status(app)).latencia, false);
  });
});
