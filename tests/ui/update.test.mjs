// The "Atualização" screen in a real browser against the real program and the loopback update
// server: a forced update is announced on every screen, the screen shows both versions and what
// changed, a copy without a signature says why it cannot update itself, and a signed copy
// installs the new one and, while it restarts, the page says so instead of calling the
// program lost.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { exe, startApp, wine } from '../e2e/lib/machine.mjs';
import { makeSigners, signedProgram, startUpdateServer } from '../e2e/lib/updateserver.mjs';
import { artifactsDir, launch, openPage } from './lib/browser.mjs';

const shots = artifactsDir();
const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`) });

const manifest = {
  versao: '1.2.0',
  minima: '1.2',
  url: 'http://127.0.0.1:47821/dl/atual',
  notas: 'Correções na limpeza.\nO Modo Jogo liga mais rápido.',
};

describe('the update screen', () => {
  let server;
  let signers;
  let installed;
  let browser;
  let app;

  before(async () => {
    server = await startUpdateServer();
    server.state.manifest = manifest;
    signers = makeSigners();
    installed = signedProgram(signers, 'RAZ Tela');
    server.state.downloads.set('atual', installed.fresh);
    browser = await launch();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    wine(['taskkill', '/f', '/im', 'RAZ Edevuradov.exe']);
    await server?.close();
    installed?.remove();
    signers?.remove();
  });

  const state = (page) => page.getByTestId('update-state');

  test('announces a forced update everywhere; an unsigned copy says why it does not update itself', async () => {
    const before = fs.readFileSync(exe);
    app = await startApp();
    const { page, problems } = await openPage(browser.context, app.url);
    const forced = page.getByTestId('forced-update');
    await forced.waitFor();
    assert.match(await forced.innerText(), /não é mais aceita.*versão 1\.2\.0/s);
    await shot(page, 'atualizacao-obrigatoria');

    await forced.getByRole('link', { name: 'Atualizar' }).click();
    await page.locator('[data-screen="atualizacao"]').waitFor();
    assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), 'Atualização');
    assert.equal(await state(page).getAttribute('data-state'), 'available');
    assert.equal(await page.getByTestId('installed').innerText(), '1.1.3');
    assert.equal(await page.getByTestId('newest').innerText(), '1.2.0');
    assert.match(await state(page).innerText(), /Correções na limpeza\.\nO Modo Jogo liga mais rápido\./);
    assert.match(await state(page).innerText(), /fechar e abrir de novo sozinho/);
    assert.equal(await forced.count(), 1, 'the forced banner stays on the update screen');
    await shot(page, 'atualizacao');

    await page.getByRole('button', { name: 'Atualizar agora' }).click();
    const error = page.getByTestId('update-error');
    await error.waitFor({ timeout: 30_000 });
    assert.match(await error.innerText(), /não tem uma assinatura digital válida .*página de download/s);
    assert.equal(await state(page).getAttribute('data-state'), 'available');
    assert.deepEqual(fs.readFileSync(exe), before);
    await shot(page, 'atualizacao-sem-assinatura');

    // Only an https download page is opened (as the player); this one is http, so the page
    // shows its address to be copied.
    await page.getByRole('button', { name: 'Abrir página de download' }).click();
    const address = page.getByTestId('download-address');
    await address.waitFor();
    assert.match(await address.innerText(), /Copie o endereço.*\n*http:\/\/127\.0\.0\.1:47821\/dl\/atual/s);
    await shot(page, 'atualizacao-endereco');
    assert.deepEqual(problems, []);
    await page.close();
    await app.stop();
    app = null;
  });

  test('a signed copy installs the new one and the page tells of the restart, not of a lost program', async () => {
    app = await startApp({ program: installed.program });
    const { page, problems } = await openPage(browser.context, `${app.url}#/atualizacao`);
    await page.locator('[data-state="available"]').waitFor();
    await page.getByRole('button', { name: 'Atualizar agora' }).click();
    await page.locator('[data-state="restarting"]').waitFor({ timeout: 60_000 });
    const banner = page.getByTestId('restarting');
    assert.match(await banner.innerText(), /vai fechar e abrir de novo sozinho/);
    assert.equal(await page.getByTestId('forced-update').count(), 0);
    await shot(page, 'atualizacao-reiniciando');

    const ended = await app.waitExit(15_000);
    assert.ok(ended, 'the program did not end after the update');
    // The next heartbeat finds nobody: the page says where the program went.
    await page.getByText('fechou para abrir a versão nova').waitFor({ timeout: 20_000 });
    assert.equal(await page.getByText('não está respondendo').count(), 0);
    await shot(page, 'atualizacao-reiniciou');
    // Failed heartbeats are the only console errors a program that ended leaves.
    assert.deepEqual(problems.filter((p) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(p)), []);
  });
});
