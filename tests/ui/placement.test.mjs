// Where the player reads what happened, at the three window sizes that matter (a small
// laptop, the app window's own 1220×800, a wide screen): after each kind of action the result
// is on the card or row that started it and the control used is not covered (the element at
// its centre is itself); a failed step is named with its reason and can be tried again alone;
// a Game Mode without its power plan is a warning, not green; and with the program gone the
// alert is one line and the buttons wait, disabled. Screenshots of every screen at each size.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { driveC } from '../e2e/lib/machine.mjs';
import { artifactsDir, openApp } from './lib/browser.mjs';

const shots = artifactsDir();
const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`) });
const sizes = [
  { width: 900, height: 600 },
  { width: 1220, height: 800 },
  { width: 1500, height: 900 },
];
const games = path.join(driveC, 'Games');

// The answer to an action, as the program streams it: progress lines, then the end.
const answerRun = (page, pattern, lines) =>
  page.route(pattern, (route) =>
    route.fulfill({
      status: 200,
      headers: { 'Content-Type': 'text/event-stream' },
      body: lines.map((l) => `data: ${JSON.stringify(l)}\n\n`).join('') + 'event: done\ndata: {}\n\n',
    }),
  );

describe('results beside the control, at three sizes', () => {
  let app, browser, page, problems;

  before(async () => {
    // One game found, for a game card's switch.
    const exe = path.join(games, 'Overwatch/_retail_/Overwatch.exe');
    fs.mkdirSync(path.dirname(exe), { recursive: true });
    fs.writeFileSync(exe, 'MZ');
    ({ app, browser, page, problems } = await openApp('#/otimizacao'));
    // Measured once already: "Aplicar recomendado" goes straight to its own question.
    await page.evaluate(() => localStorage.setItem('raz.perguntou.modo_jogo', '1'));
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    fs.rmSync(games, { recursive: true, force: true });
  });

  // Clicks the control, waits for the result in `holder`, and tells whether the control is
  // still the element at its own centre (not under the result, the log or an alert).
  async function act(control, holder) {
    const seqs = await page.locator('[data-testid="run-result"]').evaluateAll((es) => es.map((e) => e.dataset.seq));
    await control.scrollIntoViewIfNeeded();
    await control.click();
    const dialog = page.getByRole('dialog');
    if (await dialog.isVisible().catch(() => false)) await dialog.getByRole('button').last().click();
    const fresh = seqs.map((n) => `:not([data-seq="${n}"])`).join('');
    const result = holder.locator(`[data-testid="run-result"]${fresh}`);
    await holder.locator(`[data-testid="run-result"]${fresh}:not([data-tone="running"])`).waitFor({ timeout: 120_000 });
    await page.waitForTimeout(300); // a failure's log opening, and the scroll that follows it
    const clear = await control.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { clear: top === el || el.contains(top), over: top ? `${top.tagName}.${top.className}` : 'nothing', y: r.top, h: innerHeight };
    });
    return { result, clear };
  }

  for (const size of sizes)
    test(`at ${size.width}×${size.height}: every kind of action shows its result where it was clicked`, async () => {
      await page.setViewportSize(size);
      const tag = `${size.width}`;
      await page.goto(`${app.url}#/otimizacao`);
      const jogos = page.locator('[data-tweak="jogos"]:not([data-state="checking"])');
      await jogos.waitFor();

      const tweak = await act(jogos.getByRole('button', { name: 'Aplicar' }), jogos);
      assert.ok(tweak.clear.clear, `tweak button covered by ${tweak.clear.over}`);
      assert.equal(await tweak.result.getAttribute('data-tone'), 'ok');
      assert.match(await tweak.result.innerText(), /Aplicar: Prioridade para jogos: concluído\./);
      // The history stays closed after a success.
      const toggle = page.locator('aside.log .log-toggle');
      if (await toggle.isVisible()) assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
      await shot(page, `placement-otimizacao-${tag}`);

      const task = page.locator('[data-action="liberar_ram"]');
      const ran = await act(task.getByRole('button', { name: 'Executar' }), task);
      assert.ok(ran.clear.clear, `task button covered by ${ran.clear.over}`);
      assert.equal(await jogos.getByTestId('run-result').count(), 0, 'only the latest result is shown');

      const gm = page.locator('[data-tweak="modojogo"]');
      const sw = gm.getByRole('switch', { name: 'Modo Jogo' });
      const on = await act(sw, gm);
      assert.ok(on.clear.clear, `Game Mode switch covered by ${on.clear.over}`);
      await page.locator('[data-tweak="modojogo"][data-state="on"], [data-tweak="modojogo"][data-state="partial"]').waitFor();
      const off = await act(sw, gm);
      assert.ok(off.clear.clear, `Game Mode switch covered by ${off.clear.over}`);

      await page.goto(`${app.url}#/jogos`);
      const ow = page.locator('[data-game="ow2"]');
      const prio = ow.getByRole('switch', { name: 'Prioridade alta de processador no Overwatch 2' });
      await prio.waitFor();
      const flip = await act(prio, ow);
      assert.ok(flip.clear.clear, `game switch covered by ${flip.clear.over}`);
      await shot(page, `placement-jogos-${tag}`);
      await act(prio, ow); // back as it was

      for (const route of ['diagnostico', 'monitor', 'inicializacao', 'atualizacao']) {
        await page.goto(`${app.url}#/${route}`);
        await page.locator('[data-screen]').first().waitFor();
        await page.waitForTimeout(800);
        await shot(page, `placement-${route}-${tag}`);
      }
      assert.deepEqual(problems, []);
    });

  test('a failed step is named with its reason, its exact words kept, and only it is tried again', async () => {
    await page.setViewportSize(sizes[1]);
    await page.goto(`${app.url}#/otimizacao`);
    await answerRun(page, '**/api/run?a=recomendado*', [
      { k: 'info', t: '1 de 3: Criar ponto de restauração' },
      { k: 'ok', t: '[OK] Ponto de restauração criado' },
      { k: 'info', t: '2 de 3: Plano de energia de desempenho' },
      { k: 'out', t: 'Não foi possível ler os planos de energia (powercfg).' },
      { k: 'err', t: '[ERRO] terminou com código 1' },
      { k: 'info', t: '3 de 3: Prioridade para jogos' },
      { k: 'ok', t: '[OK] Aplicado: Prioridade para jogos' },
    ]);
    const bundle = page.locator('[data-action="recomendado"]');
    const button = bundle.getByRole('button', { name: 'Aplicar' });
    await button.click();
    // Not measured yet: the offer first (Escape is "not now", never "apply without measuring").
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    if ((await dialog.getByRole('heading').innerText()) === 'Medir antes de aplicar?') await dialog.getByRole('button', { name: 'Aplicar sem medir' }).click();
    await dialog.getByRole('button', { name: 'Aplicar recomendado' }).click();
    const result = bundle.locator('[data-testid="run-result"][data-tone="err"]');
    await result.waitFor({ timeout: 30_000 });
    const text = await result.innerText();
    assert.match(text, /Aplicar recomendado: 1 item não foi feito; os outros 2 foram\./);
    assert.deepEqual(await result.getByTestId('failures').locator('li').allInnerTexts(), ['Plano de energia de desempenho: Não foi possível ler os planos de energia.']);
    assert.doesNotMatch(text, /terminou com código|powercfg/);
    await result.getByRole('button', { name: 'Detalhes' }).click();
    assert.match(await result.getByTestId('details').innerText(), /\[ERRO\] terminou com código 1/);
    // Something failed: the history opened, and the button used is still in the clear.
    const toggle = page.locator('aside.log .log-toggle');
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    await page.waitForTimeout(600);
    const clear = await button.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { clear: top === el || el.contains(top), over: top ? `${top.tagName}.${top.className}` : 'nothing', y: Math.round(r.top), h: innerHeight };
    });
    assert.ok(clear.clear, `the bundle button is under the opened history: ${JSON.stringify(clear)}`);
    await shot(page, 'placement-falhou-1220');

    // Only the failed step, by its own action: the plan, not the whole bundle.
    const asked = [];
    page.on('request', (r) => {
      const a = new URL(r.url()).searchParams.get('a');
      if (r.url().includes('/api/run') && a) asked.push(a);
    });
    const seq = await result.getAttribute('data-seq');
    await result.getByRole('button', { name: 'Tentar de novo só o que falhou' }).click();
    await bundle.locator(`[data-testid="run-result"]:not([data-seq="${seq}"]):not([data-tone="running"])`).waitFor({ timeout: 60_000 });
    assert.deepEqual(asked, ['plano_on']);
    await page.unroute('**/api/run?a=recomendado*');
    assert.deepEqual(problems, []);
  });

  test('Game Mode without its power plan is a warning on the result and on the card, never green', async () => {
    await page.goto(`${app.url}#/otimizacao`);
    const since = Math.floor(Date.now() / 1000);
    await answerRun(page, '**/api/run?a=modo_jogo&*', [
      { k: 'ok', t: '[OK] Nenhum programa pesado estava aberto.' },
      { k: 'out', t: '[AVISO] Modo Jogo ligado, sem o plano de desempenho: o Windows não deixou trocar o plano de energia, que ficou como estava.' },
    ]);
    await page.route('**/api/info*', async (route) => {
      const res = await route.fetch();
      const info = await res.json();
      info.status.modojogo = since;
      await route.fulfill({ response: res, json: info });
    });
    await page.route('**/api/modojogo/estado*', (route) => route.fulfill({ json: { desde: since, plano: false } }));
    const gm = page.locator('[data-tweak="modojogo"]');
    await page.reload();
    await page.locator('[data-tweak="modojogo"][data-state="partial"]').waitFor({ timeout: 20_000 });
    assert.match(await gm.getByTestId('state').innerText(), /sem o plano de desempenho/);
    assert.equal(await gm.getByRole('switch', { name: 'Modo Jogo' }).innerText(), 'Ligado, sem o plano de desempenho');
    await page.unroute('**/api/info*');
    await page.unroute('**/api/modojogo/estado*');

    // The run itself: a warning, with what was not done.
    await page.reload();
    await page.locator('[data-tweak="modojogo"][data-state="off"]').waitFor();
    await gm.getByRole('switch', { name: 'Modo Jogo' }).click();
    const result = gm.locator('[data-testid="run-result"]:not([data-tone="running"])');
    await result.waitFor({ timeout: 30_000 });
    assert.equal(await result.getAttribute('data-tone'), 'warn');
    assert.match(await result.innerText(), /feito em parte[\s\S]*sem o plano de desempenho/);
    await shot(page, 'placement-modo-jogo-parcial');
    await page.unroute('**/api/run?a=modo_jogo&*');
    assert.deepEqual(problems, []);
  });

  test('with the program gone: one line says so, and the buttons wait, disabled', async () => {
    await page.setViewportSize(sizes[0]);
    await page.goto(`${app.url}#/otimizacao`);
    await page.locator('[data-tweak="jogos"]:not([data-state="checking"])').waitFor();
    await app.stop();
    const banner = page.getByRole('alert').filter({ hasText: 'não está respondendo' });
    await banner.waitFor({ timeout: 20_000 });
    assert.equal(await page.getByRole('alert').count(), 1, (await page.getByRole('alert').allInnerTexts()).join('\n'));
    const height = await banner.evaluate((el) => el.getBoundingClientRect().height);
    assert.ok(height <= 40, `the alert is ${height} px high`);
    assert.ok(await page.locator('[data-tweak="jogos"]').getByRole('button', { name: 'Aplicar' }).isDisabled());
    assert.ok(await page.getByRole('switch', { name: 'Modo Jogo' }).isDisabled());
    await shot(page, 'placement-sem-programa-900');
    await page.goto(`${app.url}#/atualizacao`).catch(() => {});
  });
});
