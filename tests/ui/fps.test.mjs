// "Medir FPS" in a real browser against the real program: a found game with two kept captures
// shows the latest one's figures, its chart of frame times and the comparison with a verdict
// per figure; "Medir FPS" counts down and, in the test machine (where Wine refuses the
// real-time consumer), ends with the reason in the log and nothing kept; "Medir o ganho"
// shows the same section per game (screenshots of both).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appData, build, driveC, wineEnv } from '../e2e/lib/machine.mjs';
import { wineProgramRuns } from '../e2e/lib/programs.mjs';
import { artifactsDir, clickAndWaitRun, openApp, until, windowSize } from './lib/browser.mjs';

const shots = artifactsDir();
const games = path.join(driveC, 'Games');
const exe = path.join(games, 'Overwatch/_retail_/Overwatch.exe');
const kept = () => path.join(appData(), 'fps_ow2.json');

// One capture as the program keeps it: frame times around 1000/fps ms with a few hitches.
function capture(quando, fps, ajustes) {
  const serie = Array.from({ length: 240 }, (_, i) => Math.round((1000 / fps + (i % 7 === 0 ? 2 : 0) + (i === 150 ? 40 : 0)) * 10) / 10);
  const r = (v) => Math.round(v * 10) / 10;
  return {
    quando, pedido: 60, duracao: 60, quadros: fps * 60, api: 'DirectX (DXGI)', processo: 'Overwatch.exe',
    cortada: false, fechou: false, travadas: 1,
    figuras: { media: r(fps), low1: r(fps * 0.78), low01: r(fps * 0.55), mediana: r(1000 / fps), p99: r(1280 / fps), travadas: 0.3 },
    ruido: { media: 0.4, low1: 0.9, low01: 2, mediana: 0.1, p99: 0.3, travadas: 0.3 },
    ajustes, modoJogo: null, hz: 144, bateria: false, serie,
  };
}

const running = () => wineProgramRuns('\\overwatch.exe');

describe('measuring FPS', () => {
  let app;
  let browser;
  let page;
  let problems;
  let game;

  before(async () => {
    fs.mkdirSync(path.dirname(exe), { recursive: true });
    fs.copyFileSync(path.join(build, 'machine/alive.exe'), exe);
    ({ app, browser, page, problems } = await openApp('#/jogos'));
    fs.writeFileSync(kept(), JSON.stringify({ capturas: [capture(1_767_500_000, 60, []), capture(1_767_503_600, 90, ['jogos'])] }));
    game = spawn('wine', ['C:\\Games\\Overwatch\\_retail_\\Overwatch.exe'], { env: wineEnv, stdio: 'ignore' });
    await until('Overwatch.exe to run', async () => running(), { ms: 20_000 });
    await page.reload();
  });
  after(async () => {
    await browser?.close();
    if (game && game.exitCode === null && game.signalCode === null) game.kill('SIGKILL');
    await app?.stop();
    fs.rmSync(games, { recursive: true, force: true });
    fs.rmSync(kept(), { force: true });
  });

  // The action log folded away, so the screenshots show the section whole.
  // and tall enough that no fixed part of the window lies over them.
  const hideLog = async () => {
    const fold = page.getByRole('button', { name: 'Ocultar' });
    if (await fold.isVisible()) await fold.click();
    await page.setViewportSize({ width: windowSize.width, height: 1600 });
  };
  const card = () => page.locator('[data-game="ow2"]');
  const fps = () => card().locator('[data-fps="ow2"]');

  test('the latest capture, its chart and the comparison with a verdict per figure', async () => {
    await fps().getByTestId('fps-comparacao').waitFor();
    const figure = (id) => fps().locator(`[data-testid="fps-resultado"] [data-figure="${id}"] dd`).innerText();
    assert.equal(await figure('media'), '90,0');
    assert.equal(await figure('travadas'), '1');
    await fps().getByTestId('fps-grafico').waitFor();
    const verdicts = await fps().locator('[data-verdict]').evaluateAll((els) => els.map((e) => `${e.closest('li').dataset.figure}:${e.dataset.verdict}`));
    assert.deepEqual(verdicts, ['media:melhorou', 'low1:melhorou', 'low01:sem diferença medível', 'mediana:melhorou', 'p99:melhorou', 'travadas:sem diferença medível']);
    assert.match(await fps().innerText(), /não os quadros que a tela mostrou/);
    assert.match(await fps().innerText(), /1% low: o FPS do quadro no percentil 99/);
    assert.match(await fps().innerText(), /Ajustes que mudaram: \+ /);
    // The player picks the pair: the same capture on both sides gives no comparison.
    await fps().locator('.fps-pick select').nth(1).selectOption('0');
    await until('the comparison to go', async () => (await fps().getByTestId('fps-comparacao').count()) === 0);
    await page.reload();
    await fps().getByTestId('fps-comparacao').waitFor();
    await hideLog();
    await card().scrollIntoViewIfNeeded();
    await card().screenshot({ path: path.join(shots, 'fps-jogo.png') });
  });

  test('"Medir FPS" says why it could not measure and keeps nothing new', async () => {
    const before = fs.readFileSync(kept(), 'utf8');
    await fps().locator('select').first().selectOption('30');
    const button = fps().getByRole('button', { name: 'Medir FPS' });
    assert.equal(await button.isEnabled(), true);
    const { lines } = await clickAndWaitRun(page, button, 'fps_ow2_30', 60_000);
    assert.ok(lines.some((l) => l.includes('FPS não medido')), lines.join('\n'));
    assert.equal(fs.readFileSync(kept(), 'utf8'), before);
    await page.goto(`${app.url}#/diagnostico`);
    const overview = page.getByTestId('fps-visao');
    await overview.locator('[data-fps="ow2"] [data-testid="fps-resultado"]').waitFor();
    await hideLog();
    await overview.scrollIntoViewIfNeeded();
    await overview.screenshot({ path: path.join(shots, 'fps-medir-o-ganho.png') });
    assert.deepEqual(problems, []);
  });
});
