// The monitor screen in a real browser against the real program in the Wine test machine: its
// tiles and charts fill from the polling, which stops while the window is hidden or the screen
// is left; closing a program is refused for Windows' own and done after a question for others;
// a program that comes back shows why, and a cause is blocked and restored from the page.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appData, build, driveC, wine, wineEnv } from '../e2e/lib/machine.mjs';
import { artifactsDir, openApp, sleep, until, windowSize } from './lib/browser.mjs';

const shots = artifactsDir();
const shot = (page, name, fullPage = false) => page.screenshot({ path: path.join(shots, `${name}.png`), fullPage });
const machine = path.join(driveC, 'raz-machine');
const apps = path.join(driveC, 'raz-apps');
const runKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';

const running = new Set();
function startCopy(name) {
  const child = spawn('wine', [`C:\\raz-apps\\${name}`], { env: wineEnv, stdio: 'ignore' });
  running.add(child);
  child.on('exit', () => running.delete(child));
}

describe('the monitor screen', () => {
  let app;
  let browser;
  let page;
  let problems;

  before(async () => {
    fs.mkdirSync(machine, { recursive: true });
    fs.mkdirSync(apps, { recursive: true });
    for (const name of ['Volta.exe', 'Residente.exe'])
      fs.copyFileSync(path.join(build, 'machine/alive.exe'), path.join(apps, name));
    // No temperature from any source: the page says how to get one.
    fs.writeFileSync(path.join(machine, 'sensores.txt'), '{"cpuPerf":80,"gpuUse":12,"disk":3}\r\n');
    fs.writeFileSync(path.join(machine, 'tarefas.json'), JSON.stringify({
      t: [{ n: 'VoltaUpdate', p: '\\', s: 'Ready', e: 'C:\\raz-apps\\Volta.exe', a: '', g: 'Logon' }],
      s: [{ n: 'RazVoltaUi', d: 'Volta Helper', p: 'C:\\raz-apps\\Volta.exe', m: 'Auto', s: 'Stopped', dl: false },
        { n: 'RazVoltaSys', d: 'Volta do Sistema', p: 'C:\\windows\\system32\\volta.exe', m: 'Auto', s: 'Stopped', dl: false }],
    }));
    fs.rmSync(path.join(appData(), 'bloqueados.json'), { force: true });
    wine(['reg', 'add', runKey, '/v', 'VoltaUi', '/d', 'C:\\raz-apps\\Volta.exe', '/f']);
    startCopy('Residente.exe');
    startCopy('Volta.exe');
    ({ app, browser, page, problems } = await openApp('#/monitor'));
    // Each call of the summary is recorded by the page itself, with whether it was hidden then.
    await page.addInitScript(() => {
      window.monitorCalls = [];
      const fetch0 = window.fetch;
      window.fetch = (input, init) => {
        if (new URL(String(input), location.href).pathname === '/api/monitor')
          window.monitorCalls.push({ hidden: document.visibilityState !== 'visible' });
        return fetch0(input, init);
      };
    });
    await page.reload();
  });

  after(async () => {
    for (const c of running) c.kill('SIGKILL');
    await browser?.close();
    await app?.stop();
    wine(['reg', 'delete', runKey, '/v', 'VoltaUi', '/f']);
  });

  const row = (name) => page.locator(`[data-list="top"] tr[data-name="${name}"]`);

  test('tiles, charts that fill, and the sensor hint', async () => {
    await page.locator('[data-tile="cpu"] .mon-value').filter({ hasText: '%' }).waitFor();
    for (const tile of ['cpu', 'ram', 'gpu', 'disco-C']) assert.equal(await page.locator(`[data-tile="${tile}"]`).count(), 1, tile);
    // nvidia-smi's poller starts with the first request: its figure may come a reply later.
    await page.locator('[data-tile="gpu"] .mon-value').filter({ hasText: /^12 %$/ }).waitFor();
    assert.match(await page.locator('[data-tile="ram"]').innerText(), /GB de .* GB em uso/);
    await page.getByTestId('sensor-hint').waitFor();
    assert.match(await page.getByTestId('sensor-hint').innerText(), /LibreHardwareMonitor.*HWiNFO/s);
    await page.locator('[data-chart="cpu"] polyline').waitFor({ state: 'attached' });
    const points = async (id) => Number(await page.locator(`[data-chart="${id}"]`).getAttribute('data-points'));
    const before = await points('ram');
    await until('the memory chart to grow with the polling', async () => (await points('ram')) >= before + 2);
    assert.ok((await points('gpu')) >= 2);
    await shot(page, 'monitor');
    await shot(page, 'monitor-inteiro', true);
    assert.deepEqual(problems, []);
  });

  test('polls only while the window is visible and the screen is shown', async () => {
    // The page polls every 2 s; each pause below gives it three chances to ask when it must not.
    const chances = 6_000;
    const calls = () => page.evaluate(() => window.monitorCalls);
    const callsSince = async (n) => (await calls()).slice(n);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const hiddenAt = (await calls()).length;
    await sleep(chances);
    await page.evaluate(() => {
      delete document.visibilityState;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await until('a request once visible again', async () => (await callsSince(hiddenAt)).length > 0);
    await page.locator('a[data-route="otimizacao"]').click();
    await page.locator('[data-screen="otimizacao"]').waitFor();
    const leftAt = (await calls()).length;
    await sleep(chances);
    assert.deepEqual(await callsSince(leftAt), [], 'no requests from another screen');
    assert.deepEqual((await calls()).filter((c) => c.hidden), [], 'no requests while hidden');
    await page.locator('a[data-route="monitor"]').click();
    await page.locator('[data-screen="monitor"]').waitFor();
  });

  test('closing: refused for Windows\' own programs, done after a question for others', async () => {
    await row('Volta.exe').waitFor({ timeout: 30_000 });
    await row('Residente.exe').waitFor({ timeout: 30_000 });
    // Windows' own processes of the test machine are listed with a visible "do Windows" mark
    // in place of the button.
    const prot = page.locator('[data-list="top"] tr').filter({ has: page.getByTestId('do-windows') });
    assert.ok((await prot.count()) > 0);
    assert.equal(await prot.first().getByRole('button').count(), 0);
    assert.equal(await prot.first().getByTestId('do-windows').isVisible(), true);

    await row('Volta.exe').getByRole('button', { name: 'Fechar' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /Fechar Volta\.exe\?/);
    await shot(page, 'monitor-fechar');
    await dialog.getByRole('button', { name: 'Fechar' }).click();
    await page.getByRole('status').filter({ hasText: 'Volta.exe foi fechado.' }).waitFor();
    await row('Volta.exe').waitFor({ state: 'detached', timeout: 20_000 });
  });

  test('a program that comes back: why, block a cause, restore it', async () => {
    startCopy('Volta.exe');
    const card = page.locator('[data-volta="Volta.exe"]');
    await card.waitFor({ timeout: 30_000 });
    assert.match(await card.innerText(), /você tinha fechado/);
    assert.match(await card.innerText(), /Voltou 1 vez/);
    await card.getByRole('button', { name: 'Por quê?' }).click();
    const task = card.locator('li[data-cause="task"]');
    await task.waitFor();
    assert.match(await task.innerText(), /Tarefa agendada: VoltaUpdate/);
    assert.match(await task.innerText(), /roda ao entrar no Windows/);
    const services = card.locator('li[data-cause="service"]');
    assert.equal(await services.count(), 2);
    // The one that belongs to Windows cannot be blocked, and says why.
    const sys = services.filter({ hasText: 'Volta do Sistema' });
    assert.equal(await sys.getByRole('button', { name: 'Bloquear' }).isDisabled(), true);
    assert.match(await sys.innerText(), /Parte do Windows/);
    await shot(page, 'monitor-por-que');

    // The startup entry: switched off in the registry the way Task Manager does it.
    const entry = card.locator('li[data-cause="startup"]');
    assert.match(await entry.innerText(), /Abre junto com o Windows \(VoltaUi\)/);
    await entry.getByRole('button', { name: 'Bloquear' }).click();
    // It asks first, saying what it switches off.
    const ask = page.getByRole('dialog');
    await ask.waitFor();
    assert.match(await ask.innerText(), /Bloquear Abre junto com o Windows \(VoltaUi\)\?[\s\S]*"VoltaUi" deixa de abrir junto com o Windows/);
    await ask.getByRole('button', { name: 'Bloquear' }).click();
    // The result is on the cause's own row.
    await entry.getByRole('status').filter({ hasText: 'Bloqueado: Abre junto com o Windows (VoltaUi)' }).waitFor();
    await entry.filter({ hasText: 'já desligado' }).waitFor();
    const blocked = page.locator('[data-list="blocked"] li');
    await blocked.first().waitFor();
    assert.equal(await blocked.count(), 1);
    assert.match(await blocked.first().innerText(), /Para Volta\.exe/);
    await shot(page, 'monitor-bloqueado');
    await blocked.first().getByRole('button', { name: 'Restaurar' }).click();
    await page.getByRole('status').filter({ hasText: 'Restaurado: Abre junto com o Windows (VoltaUi).' }).waitFor();
    await blocked.first().waitFor({ state: 'detached' });
    assert.equal(fs.readFileSync(path.join(appData(), 'bloqueados.json'), 'utf8'), '[]');
    assert.deepEqual(problems, []);
  });

  test('how many come back; a restore names its program and holds every action until it answers; forgetting one', async () => {
    const card = page.locator('[data-volta="Volta.exe"]');
    await card.waitFor();
    await page.getByTestId('voltas-count').filter({ hasText: /^1$/ }).waitFor();
    await shot(page, 'monitor-voltas', true);
    await page.setViewportSize({ width: 900, height: 800 });
    await card.scrollIntoViewIfNeeded();
    await shot(page, 'monitor-voltas-900');
    await page.setViewportSize(windowSize);

    const entry = card.locator('li[data-cause="startup"]');
    await entry.getByRole('button', { name: 'Bloquear' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Bloquear' }).click();
    await page.getByRole('status').filter({ hasText: 'Bloqueado: Abre junto com o Windows (VoltaUi)' }).waitFor();
    const blocked = page.locator('[data-list="blocked"] li');
    await blocked.first().waitFor();

    // The restore's answer waits until the test lets it through.
    let release;
    const gate = new Promise((r) => { release = r; });
    let asked = null;
    await page.route('**/api/monitor/unblock?*', async (route) => {
      asked = new URL(route.request().url());
      await gate;
      await route.continue();
    });
    await blocked.first().getByRole('button', { name: 'Restaurar' }).click();
    while (!asked) await sleep(50);
    assert.equal(asked.searchParams.get('i'), '0');
    assert.equal(asked.searchParams.get('prog'), 'Volta.exe');
    for (const button of [
      blocked.first().getByRole('button', { name: 'Restaurar' }),
      card.getByRole('button', { name: 'Esquecer' }),
      card.locator('li[data-cause="task"]').getByRole('button', { name: 'Bloquear' }),
      row('Residente.exe').getByRole('button', { name: 'Fechar' }),
    ]) assert.equal(await button.isDisabled(), true);
    await shot(page, 'monitor-restaurando');
    release();
    await page.getByRole('status').filter({ hasText: 'Restaurado: Abre junto com o Windows (VoltaUi).' }).waitFor();
    await page.unroute('**/api/monitor/unblock?*');
    await blocked.first().waitFor({ state: 'detached' });
    assert.equal(await card.getByRole('button', { name: 'Esquecer' }).isDisabled(), false);

    await card.getByRole('button', { name: 'Esquecer' }).click();
    await page.getByRole('status').filter({ hasText: 'Volta.exe saiu da lista.' }).waitFor();
    await card.waitFor({ state: 'detached' });
    // The count leaves with the last card, in the same render, not after the next poll.
    assert.equal(await page.getByTestId('voltas-count').count(), 0);
    await page.getByText('Nenhum programa voltou sozinho desde que o RAZ Edevuradov abriu.').waitFor();
    assert.deepEqual(await (await app.api('/api/monitor/count')).json(), { n: 0 });
    await shot(page, 'monitor-esquecido', true);
    assert.deepEqual(problems, []);
  });
});
