// "Modo Jogo automático" on the page, against the real program in the Wine test machine: the
// switch on the Jogos screen changes the option, and the activity list shows the program's lines
// newest first with their times in the player's local time.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appData } from '../e2e/lib/machine.mjs';
import { artifactsDir, openApp } from './lib/browser.mjs';

const shots = artifactsDir();
const option = () => path.join(appData(), 'autojogo.json');

describe('Modo Jogo automático on the page', () => {
  let app;
  let browser;
  let page;
  let problems;

  before(async () => {
    fs.rmSync(option(), { force: true });
    ({ app, browser, page, problems } = await openApp('#/jogos'));
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    fs.rmSync(option(), { force: true });
  });

  test('the switch changes the option; the list is empty until something happens', async () => {
    const panel = page.getByTestId('autogame');
    const toggle = panel.getByRole('switch', { name: 'Automático' });
    await page.locator('[data-testid="autogame"] .switch:not([disabled])').waitFor();
    // On the games screen, first under its heading.
    assert.equal(await page.evaluate(() => document.querySelector('[data-screen="jogos"] .screen-head + *')?.getAttribute('data-testid')), 'autogame');
    assert.equal(await toggle.getAttribute('aria-checked'), 'false');
    assert.match(await panel.innerText(), /Nada por enquanto/);

    // Where the icon is, in one line on the screen.
    assert.match(await panel.getByTestId('ag-tray').innerText(), /área de notificação.*Windows 11/s);
    assert.equal(await page.getByTestId('tray-notice').count(), 0);

    await toggle.click();
    await page.locator('[data-testid="autogame"] .switch[aria-checked="true"]:not([disabled])').waitFor();
    assert.deepEqual(await (await app.api('/api/auto')).json(), { on: true });
    assert.deepEqual(JSON.parse(fs.readFileSync(option(), 'utf8')), { on: true });
    // Before the window is first closed with the option on, the page says what that does.
    await page.getByTestId('tray-notice').waitFor();
    assert.match(await page.getByTestId('tray-notice').innerText(), /não fecha o programa/);
    await page.screenshot({ path: path.join(shots, 'jogos-bandeja-aviso.png') });

    await toggle.click();
    await page.locator('[data-testid="autogame"] .switch[aria-checked="false"]:not([disabled])').waitFor();
    assert.deepEqual(await (await app.api('/api/auto')).json(), { on: false });
    await page.getByTestId('tray-notice').waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
  });

  test('the activity list, newest first, in local time', async () => {
    // 2026-12-15 13:05:09 and 13:06:10 UTC: 10:05:09 and 10:06:10 in São Paulo.
    const items = [
      { quando: 1797339970, texto: 'Modo Jogo ligado automaticamente' },
      { quando: 1797339909, texto: 'Jogo detectado: CS2' },
    ];
    await page.route('**/api/auto/atividade**', (r) => r.fulfill({ contentType: 'application/json', body: JSON.stringify({ items }) }));
    await page.reload();
    const list = page.getByRole('list', { name: 'Atividade do Modo Jogo automático' });
    await list.waitFor();
    const rows = await list.locator('li').allInnerTexts();
    assert.equal(rows.length, 2);
    assert.match(rows[0], /15\/12.*10:06:10[\s\S]*Modo Jogo ligado automaticamente/);
    assert.match(rows[1], /15\/12.*10:05:09[\s\S]*Jogo detectado: CS2/);
    await page.getByTestId('autogame').screenshot({ path: path.join(shots, 'modo-jogo-automatico.png') });
    await page.screenshot({ path: path.join(shots, 'jogos-automatico.png') });
    assert.deepEqual(problems, []);
  });
});
