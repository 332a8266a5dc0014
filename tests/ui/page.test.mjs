// The page in a real browser against the real program in the Wine test machine: it loads
// clean, runs an action with its live log and status, asks before risky tweaks, and keeps the
// program alive exactly while it is open.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startApp } from '../e2e/lib/machine.mjs';
import { artifactsDir, launch, openPage, windowSize } from './lib/browser.mjs';

const shots = artifactsDir();
const shot = (page, name, fullPage = false) => page.screenshot({ path: path.join(shots, `${name}.png`), fullPage });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const screens = [
  ['otimizacao', 'Otimização'],
  ['jogos', 'Jogos'],
  ['diagnostico', 'Diagnóstico'],
  ['monitor', 'Monitor'],
  ['inicializacao', 'Inicialização'],
  ['atualizacao', 'Atualização'],
];

describe('the page in the real program', () => {
  let app;
  let browser;
  let page;
  let problems;
  let windowOpenedAt;

  before(async () => {
    app = await startApp();
    windowOpenedAt = Date.now();
    browser = await launch();
    ({ page, problems } = await openPage(browser.context, app.url));
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const card = (key) => page.locator(`[data-tweak="${key}"]`);
  const settled = (key) => page.locator(`[data-tweak="${key}"]:not([data-state="unknown"])`);

  test('loads without errors and offers every screen, the unbuilt ones marked as coming', async () => {
    await settled('jogos').waitFor();
    // From the keyboard: the skip link first, then the screens, each with a visible focus ring.
    const focused = () =>
      page.evaluate(() => {
        const e = document.activeElement;
        return { text: e?.textContent?.trim(), outline: e ? getComputedStyle(e).outlineStyle : '' };
      });
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(), { text: 'Pular para o conteúdo', outline: 'solid' });
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(), { text: 'Otimização', outline: 'solid' });

    const nav = page.getByRole('navigation', { name: 'Telas' });
    for (const [route, title] of screens) {
      const link = nav.locator(`a[data-route="${route}"]`);
      assert.match(await link.innerText(), new RegExp(title));
      assert.equal(await link.getByText('Em breve').count(), route === 'otimizacao' ? 0 : 1, route);
    }
    // Every pair of the catalogue, Game Mode and the twelve shortcuts; the two pairs that the
    // program does not report show no state rather than a made-up one.
    assert.equal(await page.locator('.tweak[data-tweak]').count(), 25);
    assert.equal(await page.locator('[data-tweak="modojogo"]').count(), 1);
    assert.equal(await page.locator('button[data-action^="tool_"]').count(), 12);
    for (const key of ['compress', 'vmem']) {
      assert.equal(await card(key).getAttribute('data-state'), 'none');
      assert.equal(await card(key).locator('.pill').count(), 0);
    }
    await shot(page, 'otimizacao');
    await shot(page, 'otimizacao-inteira', true);

    for (const [route, title] of screens.slice(1)) {
      await nav.locator(`a[data-route="${route}"]`).click();
      await page.locator(`[data-screen="${route}"]`).waitFor();
      assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), `${title} Em breve`);
      await shot(page, route);
    }
    await nav.locator('a[data-route="otimizacao"]').click();
    await settled('jogos').waitFor();

    await page.setViewportSize({ width: 900, height: 700 });
    await shot(page, 'otimizacao-900px');
    await page.setViewportSize(windowSize);

    assert.deepEqual(problems, []);
  });

  test('a risky tweak asks first, and cancelling runs nothing', async () => {
    await card('mitig').getByRole('button', { name: 'Aplicar' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /segurança|Spectre/);
    // Risky questions start on "Cancelar", so a hurried Enter does no harm.
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Cancelar');
    await shot(page, 'confirmacao-risco');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.log-run[data-action="mitig_off"]').count(), 0);
  });

  // Clicks a card's button and waits for the action's log to end; returns the log's lines.
  async function runFromCard(key, button, action) {
    await card(key).getByRole('button', { name: button }).click();
    const run = page.locator(`.log-run[data-action="${action}"]:not([data-end="running"])`);
    await run.waitFor({ timeout: 120_000 });
    const lines = await run.locator('.line').allInnerTexts();
    assert.equal(await run.getAttribute('data-end'), 'done', `the stream of ${action} broke off:\n${lines.join('\n')}`);
    return { run, lines };
  }

  test('applying a tweak streams its lines live and turns its card applied', async () => {
    const { run, lines } = await runFromCard('jogos', 'Aplicar', 'jogos_on');
    assert.equal(await run.locator('.line-ok').first().innerText(), '[OK] Otimizar jogos - APLICAR.reg', lines.join('\n'));
    assert.equal(await run.locator('.line-err').count(), 0, lines.join('\n'));
    await page.locator('[data-tweak="jogos"][data-state="on"]').waitFor({ timeout: 20_000 });
    // Once the action ended, the buttons are back.
    assert.equal(await card('jogos').getByRole('button', { name: 'Desfazer' }).isEnabled(), true);
    await shot(page, 'acao-aplicada');
    assert.deepEqual(problems, []);
  });

  test('undo turns the card back', async () => {
    const { run, lines } = await runFromCard('jogos', 'Desfazer', 'jogos_off');
    assert.equal(await run.locator('.line-ok').first().innerText(), '[OK] Otimizar jogos - DESFAZER.reg', lines.join('\n'));
    await page.locator('[data-tweak="jogos"][data-state="off"]').waitFor({ timeout: 20_000 });
    assert.deepEqual(problems, []);
  });

  test('keeps the program alive while open and lets it end soon after closing', async () => {
    // Without calls the program ends at the first check after 40 s: outlive that by a margin.
    const wait = windowOpenedAt + 55_000 - Date.now();
    if (wait > 0) await sleep(wait);
    assert.equal(app.exited(), null, 'the program ended while its page was open');

    // Close right after a heartbeat was answered, so that no ping is still on its way to the
    // program behind the page's "bye" (it would count as a fresh sign of life).
    await page.waitForResponse((r) => r.url().includes('/api/ping'), { timeout: 10_000 });
    await page.close({ runBeforeUnload: true });
    // "bye" leaves 8 s to the end; silence alone would take 25 s.
    const end = await app.waitExit(16_000);
    assert.ok(end, 'the program was still running 16 s after its page closed');
  });
});

describe('the page when the program goes away', () => {
  let app;
  let browser;

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  test('says so in a banner instead of failing silently', async () => {
    app = await startApp();
    browser = await launch();
    const { page } = await openPage(browser.context, app.url);
    await page.locator('[data-tweak="jogos"]:not([data-state="unknown"])').waitFor();
    assert.equal(await page.getByRole('alert').count(), 0);

    await app.stop();
    // The next heartbeat (every 5 s, given up after 4 s) finds nobody there.
    const banner = page.getByRole('alert').filter({ hasText: 'não está respondendo' });
    await banner.waitFor({ timeout: 20_000 });
    await shot(page, 'sem-conexao');
  });
});
