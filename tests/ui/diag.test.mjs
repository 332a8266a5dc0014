// The "Diagnóstico" screen in a real browser against the real program in the test machine: the
// analysis shows its progress, then the findings grouped worst first with their fixes; a fix
// runs through the action log; the connection test shows the three loopback endpoints with a
// verdict.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { inventories, useInventory } from '../e2e/lib/inventories.mjs';
import { hostPath, wine } from '../e2e/lib/machine.mjs';
import { serveNetEndpoints } from '../e2e/lib/netends.mjs';
import { artifactsDir, openApp, sleep } from './lib/browser.mjs';

const shots = artifactsDir();
const shot = (page, name, fullPage = false) => page.screenshot({ path: path.join(shots, `${name}.png`), fullPage });

describe('the diagnosis screen', () => {
  let app;
  let browser;
  let page;
  let problems;
  let stopEndpoints;

  before(async () => {
    // Windows' Game Mode off in the test machine: its finding offers a light fix (a .reg import).
    assert.equal(wine(['reg', 'add', 'HKCU\\Software\\Microsoft\\GameBar', '/v', 'AutoGameModeEnabled',
      '/t', 'REG_DWORD', '/d', '0', '/f']).status, 0);
    useInventory(inventories.singleOnHdd, { before: 'AVISO: consulta lenta\r\n' });
    stopEndpoints = await serveNetEndpoints();
    ({ app, browser, page, problems } = await openApp('#/diagnostico'));
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await stopEndpoints?.();
    fs.rmSync(hostPath('C:\\raz-machine\\inventory.txt'), { force: true });
  });

  const screen = () => page.locator('[data-screen="diagnostico"]');

  test('the analysis shows its progress, then the findings grouped worst first', async () => {
    await screen().waitFor();
    const nav = page.getByRole('navigation', { name: 'Telas' });
    assert.equal(await nav.locator('a[data-route="diagnostico"]').getByText('Em breve').count(), 0);
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), 'Diagnóstico');
    await shot(page, 'diagnostico');

    // The analysis in the test machine takes about a second; held a little longer here, so the
    // progress state is surely seen.
    await page.route('**/api/diag*', async (route) => {
      await sleep(1500);
      await route.continue();
    });
    await screen().getByRole('button', { name: 'Analisar o PC' }).click();
    // The request takes seconds: the button says so and a progress line is shown meanwhile.
    await page.getByRole('button', { name: 'Analisando…' }).waitFor();
    assert.match(await page.locator('[data-testid="diag"] [role="status"]').innerText(), /Analisando/);
    await page.locator('[data-testid="diag-summary"]').waitFor({ timeout: 120_000 });
    await page.unroute('**/api/diag*');

    const groups = await page.locator('[data-group]').evaluateAll((els) => els.map((e) => e.getAttribute('data-group')));
    assert.deepEqual(groups, [...groups].sort((a, b) => ['bad', 'warn', 'info', 'ok'].indexOf(a) - ['bad', 'warn', 'info', 'ok'].indexOf(b)));
    assert.equal(groups[0], 'bad');

    const findings = await page.locator('.finding').evaluateAll((els) =>
      els.map((e) => `${e.getAttribute('data-level')}: ${e.querySelector('h3').textContent.replace(/^[^:]*: /, '')}`));
    const bad = findings.filter((f) => f.startsWith('bad: ') && !f.startsWith('bad: Monitor'));
    assert.deepEqual(bad, ['bad: Windows instalado em HD comum', 'bad: Só 1 pente de memória (single channel)']);
    const at = (t) => findings.indexOf(t);
    assert.ok(at('warn: Modo de Jogo do Windows desligado') >= 0, findings.join('\n'));
    assert.ok(at('warn: Modo de Jogo do Windows desligado') < at('warn: Memória rodando a 2133 MHz: XMP/EXPO provavelmente desligado'));

    // Manual steps are shown where the finding has them; each problem with a fix has its button.
    const single = page.locator('.finding', { hasText: 'Só 1 pente de memória' });
    assert.match(await single.locator('.finding-steps').innerText(), /^O que fazer: Coloque um segundo pente/);
    const summary = await page.locator('[data-testid="diag-summary"]').innerText();
    const problemsCount = findings.filter((f) => /^(bad|warn): /.test(f)).length;
    const fixes = await page.locator('.finding-bad [data-fix], .finding-warn [data-fix]').count();
    // Parts the program could not look at in the test machine are counted apart.
    const unread = findings.filter((f) => f.endsWith(': não deu para verificar')).length;
    const rest = unread === 0 ? '' : ` · ${unread} ${unread === 1 ? 'parte não verificada' : 'partes não verificadas'}`;
    assert.equal(summary, `${problemsCount} problemas encontrados · ${fixes} ${fixes === 1 ? 'correção disponível' : 'correções disponíveis'}${rest}`);
    // Colour by level: red for "bad", amber for "warn".
    const tone = (level) => page.locator(`.finding-${level}`).first().evaluate((e) => getComputedStyle(e).borderLeftColor);
    assert.equal(await tone('bad'), 'rgb(255, 123, 123)');
    assert.equal(await tone('warn'), 'rgb(251, 191, 36)');
    await shot(page, 'diagnostico-achados', true);
    assert.deepEqual(problems, []);
  });

  test('a fix runs through the action log', async () => {
    const finding = page.locator('.finding', { hasText: 'Modo de Jogo do Windows desligado' });
    await finding.getByRole('button', { name: 'Ligar' }).click();
    const run = page.locator('.log-run[data-action="gamedvr_on"]:not([data-end="running"])');
    await run.waitFor({ state: 'attached', timeout: 120_000 });
    assert.equal(await run.getAttribute('data-end'), 'done');
    assert.equal(await run.locator('.line-ok').first().innerText(), '[OK] Aplicado: Game DVR e Game Bar desligados');
    assert.deepEqual(problems, []);
  });

  test('the connection test shows the three endpoints and a verdict', async () => {
    const net = page.locator('[data-testid="net"]');
    await net.getByRole('button', { name: 'Testar conexão' }).click();
    await net.getByRole('button', { name: 'Testando…' }).waitFor();
    assert.match(await net.locator('[role="status"]').innerText(), /Medindo a conexão/);
    await net.locator('[data-testid="net-verdict"]').waitFor({ timeout: 60_000 });
    const rows = await net.locator('tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.children].map((c) => c.textContent.trim()).concat(tr.getAttribute('data-quality'))));
    assert.equal(rows.length, 3);
    assert.equal(rows[0][0], 'Cloudflare (São Paulo)');
    assert.match(rows[0][1], /^\d+ ms$/);
    assert.equal(rows[0][3], '0%');
    assert.deepEqual(rows[1], ['Google (São Paulo)', '—', '—', '100%', 'Sem resposta', 'bad']);
    assert.deepEqual(rows[2], ['AWS São Paulo', '—', '—', '100%', 'Sem resposta', 'bad']);
    assert.match(await net.locator('[data-testid="net-verdict"]').innerText(), /Parte dos servidores não respondeu/);
    await net.locator('table').scrollIntoViewIfNeeded();
    await shot(page, 'diagnostico-conexao');
    assert.deepEqual(problems, []);
  });

  test('the refresh-rate fix opens the games screen; a vendor fix asks for its shortcut', async () => {
    // A reply as a PC with a 60 Hz monitor and an old NVIDIA driver would give. The vendor's
    // page is never really opened: the action request is answered here.
    await page.route('**/api/diag*', (route) => route.fulfill({
      contentType: 'application/json; charset=utf-8',
      body: JSON.stringify({ checks: [
        { level: 'bad', title: 'Monitor em 60 Hz, mas aceita 144 Hz', desc: 'd', steps: 's', fix: 'hz', fixL: 'Corrigir agora' },
        { level: 'warn', title: 'Driver de vídeo desatualizado (NVIDIA GeForce RTX 3060)', desc: 'd', fix: 'tool_nvidia', fixL: 'Baixar driver' },
        { level: 'ok', title: 'Otimização recomendada aplicada' },
      ] }),
    }));
    const asked = [];
    await page.route('**/api/run?*', (route) => {
      asked.push(new URL(route.request().url()).searchParams.get('a'));
      return route.fulfill({
        contentType: 'text/event-stream',
        body: 'data: {"k":"ok","t":"[OK] Página aberta"}\n\nevent: done\ndata: {}\n\n',
      });
    });
    try {
      await screen().getByRole('button', { name: 'Analisar de novo' }).click();
      const driver = page.locator('.finding', { hasText: 'Driver de vídeo desatualizado' });
      await driver.getByRole('button', { name: 'Baixar driver' }).click();
      await page.locator('.log-run[data-action="tool_nvidia"][data-end="done"]').waitFor({ state: 'attached' });
      assert.deepEqual(asked, ['tool_nvidia']);
      assert.equal(await page.locator('[data-testid="diag-summary"]').innerText(), '2 problemas encontrados · 2 correções disponíveis');

      await page.locator('.finding-bad').getByRole('button', { name: 'Corrigir agora' }).click();
      await page.waitForFunction(() => location.hash === '#/jogos');
      await page.locator('[data-screen="jogos"]').waitFor();
    } finally {
      await page.unrouteAll();
    }
    assert.deepEqual(problems, []);
  });
});
