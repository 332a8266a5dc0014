// "Medir o ganho" in a real browser against the real program: "Aplicar recomendado" on a PC
// never measured offers to measure first; after a tweak and a second measurement the
// Diagnóstico screen shows the first beside the latest with a verdict per figure (screenshots
// at the window's width and at 900 px). The measurement is cut to a twentieth here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { runAction } from '../e2e/lib/drift.mjs';
import { appData, startApp, wineEnv } from '../e2e/lib/machine.mjs';
import { artifactsDir, launch, openPage, runEnded, windowSize } from './lib/browser.mjs';

wineEnv.RAZ_MEDICAO_PERCENT = '5';
const shots = artifactsDir();
const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
const kept = () => path.join(appData(), 'medicoes.json');

describe('measuring the gain', () => {
  let app;
  let browser;
  let page;
  let problems;

  before(async () => {
    fs.rmSync(kept(), { force: true });
    app = await startApp();
    await runAction(app, 'jogos_off');
    browser = await launch();
    ({ page, problems } = await openPage(browser.context, `${app.url}#/otimizacao`));
  });
  after(async () => {
    await browser?.close();
    if (app) await runAction(app, 'jogos_off');
    await app?.stop();
    fs.rmSync(kept(), { force: true });
  });

  const section = () => page.getByTestId('medir');
  const measureEnds = (before) => runEnded(page, 'medir', before);

  test('"Aplicar recomendado" offers to measure first, then asks its own question', async () => {
    const dialog = page.getByRole('dialog');
    // Escape closes the offer and starts nothing (it is not "Aplicar sem medir").
    await page.locator('[data-action="recomendado"]').getByRole('button', { name: 'Aplicar' }).click();
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForTimeout(500);
    assert.equal(await dialog.count(), 0, 'a question came after Escape');

    await page.locator('[data-action="recomendado"]').getByRole('button', { name: 'Aplicar' }).click();
    await dialog.waitFor();
    assert.equal(await dialog.getByRole('heading').innerText(), 'Medir antes de aplicar?');
    assert.ok(await dialog.getByRole('button', { name: 'Aplicar sem medir' }).isVisible());
    await shot(page, 'medir-oferta');
    await dialog.getByRole('button', { name: 'Medir primeiro' }).click();
    await measureEnds(0);
    const lines = await page.locator('.log-run[data-action="medir"] .line').allInnerTexts();
    assert.ok(lines.some((l) => l.includes('[OK] Medição salva')), lines.join('\n'));
    // The bundle's own question follows; cancelled here, so nothing is applied.
    await page.getByRole('dialog').getByRole('heading', { name: 'Aplicar os ajustes recomendados?' }).waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Cancelar' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.log-run[data-action="recomendado"]').count(), 0);
  });

  test('the first measurement beside the latest, with a verdict per figure', async () => {
    await page.goto(`${app.url}#/diagnostico`);
    await section().getByTestId('medir-tabela').waitFor();
    // The action log folded away, so the screenshots show the section whole.
    const hideLog = async () => {
      const fold = page.getByRole('button', { name: 'Ocultar' });
      if (await fold.isVisible()) await fold.click();
    };
    await hideLog();
    // One measurement: no comparison yet.
    assert.equal(await section().locator('[data-verdict]').count(), 0);
    await shot(page, 'medir-primeira');

    await runAction(app, 'jogos_on');
    await section().getByRole('button', { name: 'Medir agora' }).click();
    await measureEnds(1);
    await section().getByTestId('medir-resumo').waitFor();
    const rows = section().locator('tbody tr');
    assert.equal(await rows.count(), 7);
    const verdicts = await section().locator('[data-verdict]').evaluateAll((els) => els.map((e) => e.dataset.verdict));
    assert.equal(verdicts.length, 7);
    for (const v of verdicts) assert.ok(['melhor', 'pior', 'sem diferença medível'].includes(v), v);
    assert.match(await section().getByTestId('medir-ajustes').innerText(), /\+ .*jogos/i);
    await hideLog();
    await shot(page, 'medir-comparacao');
    await page.setViewportSize({ width: 900, height: 800 });
    await shot(page, 'medir-comparacao-900');
    await page.setViewportSize(windowSize);
    assert.deepEqual(problems, []);
  });
});
