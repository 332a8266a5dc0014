// Game Mode on the page, against the real program in the Wine test machine: the large switch
// at the top of the optimization screen turns it on (with its live log), shows since when it
// is on, and turns it off. The first time, it asks, naming what it may close; not again after.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artifactsDir, openApp } from './lib/browser.mjs';

const shots = artifactsDir();
const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`) });

describe('Game Mode on the page', () => {
  let app;
  let browser;
  let page;
  let problems;

  before(async () => {
    ({ app, browser, page, problems } = await openApp());
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  test('switch on, see the state and the time, switch off', async () => {
    const panel = page.locator('[data-tweak="modojogo"]');
    await page.locator('[data-tweak="modojogo"]:not([data-state="checking"])').waitFor();
    // The first thing on the optimization screen, under its heading.
    const first = await page.evaluate(() => document.querySelector('[data-screen="otimizacao"] > header + *')?.getAttribute('data-tweak'));
    assert.equal(first, 'modojogo');
    const toggle = page.getByRole('switch', { name: 'Modo Jogo' });
    assert.equal(await toggle.getAttribute('aria-checked'), 'false');
    assert.equal(await panel.getByTestId('state').innerText(), 'Desligado');
    assert.match(await panel.innerText(), /Fecha os programas pesados[\s\S]*libera a memória RAM em cache[\s\S]*plano de energia de desempenho[\s\S]*o plano que estava antes volta/);
    await shot(page, 'modo-jogo-desligado');

    await toggle.click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    assert.equal(await dialog.getByRole('heading').innerText(), 'Ligar o Modo Jogo?');
    // The names are the program's own list, the one its closing works from.
    const { programas, launchers } = await (await app.api('/api/modojogo/programas')).json();
    assert.ok(programas.includes('OneDrive') && launchers.includes('Epic Games Launcher'));
    const asked = await dialog.innerText();
    assert.ok(asked.includes(`Programas: ${programas.join(', ')}.`), asked);
    assert.ok(asked.includes(`Launchers: ${launchers.join(', ')}, só quando nenhum jogo está aberto`), asked);
    assert.ok((await page.locator('[data-action="fechar_bg"] .card-desc').innerText()).includes(programas.join(', ')));
    await shot(page, 'modo-jogo-pergunta');
    await dialog.getByRole('button', { name: 'Ligar o Modo Jogo' }).click();
    const onRun = page.locator('.log-run[data-action="modo_jogo"]');
    await onRun.locator('.line-ok', { hasText: '[OK] Modo Jogo ativo. Bom jogo!' }).waitFor({ state: 'attached' });
    await page.locator('.log-run[data-action="modo_jogo"][data-end="done"]').waitFor({ state: 'attached' });
    await page.locator('[data-tweak="modojogo"][data-state="on"]').waitFor();
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    const since = (await (await app.api('/api/info')).json()).status.modojogo;
    assert.ok(since > 0);
    const time = new Date(since * 1000).toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit', timeZone: 'America/Sao_Paulo' });
    assert.equal(await panel.getByTestId('state').innerText(), `Ligado desde ${time}`);
    await shot(page, 'modo-jogo-ligado');

    await toggle.click();
    await page.locator('.log-run[data-action="modo_jogo_off"][data-end="done"]').waitFor({ state: 'attached' });
    assert.match(await page.locator('.log-run[data-action="modo_jogo_off"]').innerText(), /\[OK\] Modo Jogo desativado/);
    await page.locator('[data-tweak="modojogo"][data-state="off"]').waitFor();
    assert.equal(await toggle.getAttribute('aria-checked'), 'false');
    assert.equal(await panel.getByTestId('state').innerText(), 'Desligado');

    // Asked once: the second time it goes straight on.
    await toggle.click();
    await page.locator('.log-run[data-action="modo_jogo"][data-end="done"]').nth(1).waitFor({ state: 'attached' });
    assert.equal(await page.getByRole('dialog').count(), 0);
    await page.locator('[data-tweak="modojogo"][data-state="on"]').waitFor();
    await toggle.click();
    await page.locator('.log-run[data-action="modo_jogo_off"][data-end="done"]').nth(1).waitFor({ state: 'attached' });
    await page.locator('[data-tweak="modojogo"][data-state="off"]').waitFor();
    assert.deepEqual(problems, []);
  });
});
