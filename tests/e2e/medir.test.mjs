// "Medir o ganho" in the test machine: "medir" twice, with a tweak applied between them; the
// kept file answers both, newest first, every figure positive, and the comparison names the
// tweak. The measurement is cut to a twentieth here (the variable the program reads for it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { runAction } from './lib/drift.mjs';
import { appData, prepareMachine, startApp, wineEnv } from './lib/machine.mjs';

wineEnv.RAZ_MEDICAO_PERCENT = '5';
const kept = () => path.join(appData(), 'medicoes.json');
const verdicts = ['melhor', 'pior', 'sem diferença medível'];

describe('measuring the gain', () => {
  let app;

  before(async () => {
    prepareMachine();
    fs.rmSync(kept(), { force: true });
    app = await startApp();
    await runAction(app, 'jogos_off');
  });
  after(async () => {
    if (app) await runAction(app, 'jogos_off');
    await app?.stop();
    fs.rmSync(kept(), { force: true });
  });

  const medicoes = async () => (await app.api('/api/medicoes')).json();

  test('two measurements are kept, newest first, every figure positive', async () => {
    assert.deepEqual(await medicoes(), { items: [], comparacao: null });
    for (const between of [null, 'jogos_on']) {
      if (between) await runAction(app, between);
      const lines = await runAction(app, 'medir');
      assert.deepEqual(lines.filter((l) => l.k === 'err'), []);
      assert.deepEqual(lines.at(-1), { k: 'ok', t: '[OK] Medição salva' });
      assert.ok(lines.some((l) => l.t.startsWith('Medindo o disco do sistema')));
    }
    assert.ok(!fs.existsSync(path.join(appData(), 'medicao.tmp')), 'the scratch file is removed');

    const { items, comparacao } = await medicoes();
    assert.equal(items.length, 2);
    assert.ok(items[0].quando >= items[1].quando);
    for (const m of items) {
      for (const [group, names] of [['timer', ['p50', 'p99', 'max']], ['cpu', ['med', 'spread']], ['disco', ['p50', 'p99']]])
        for (const n of names) assert.ok(m[group]?.[n] > 0, `${group}.${n} = ${m[group]?.[n]}`);
      assert.ok(m.carga >= 0 && m.carga <= 100);
    }
    assert.ok(!items[1].ajustes.includes('jogos'));
    assert.ok(items[0].ajustes.includes('jogos'));
    assert.deepEqual(comparacao.aplicados, ['jogos']);
    assert.equal(comparacao.figuras.length, 7);
    for (const f of comparacao.figuras) assert.ok(verdicts.includes(f.veredito), f.veredito);

    // Without the token the measurements are not answered.
    assert.equal((await fetch(`${app.base}/api/medicoes`)).status, 403);
  });

  test('a damaged file reads as no measurement, and the next one starts afresh', async () => {
    fs.writeFileSync(kept(), '{"items":[{"quando":"ontem"}]}');
    assert.deepEqual((await medicoes()).items, []);
    await runAction(app, 'medir');
    assert.equal((await medicoes()).items.length, 1);
  });
});
