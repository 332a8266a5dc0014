// Debian's Chromium driven by playwright-core: a fresh profile per launch, nothing that
// reaches past loopback, and a record of every console error and uncaught exception.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { sessions, startApp } from '../../e2e/lib/machine.mjs';

export const windowSize = { width: 1220, height: 800 };

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'raz-ui-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
    viewport: windowSize,
    locale: 'pt-BR',
    timezoneId: 'America/Sao_Paulo',
  });
  return {
    context,
    async close() {
      await context.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Gives the context's pages the session the test took for that program (its window's code
// is spent), as the page keeps it for its tab; once per context and program.
const given = new WeakMap();
async function giveSession(context, url) {
  const address = url.split('#')[0];
  const session = sessions.get(address);
  if (!session) return;
  const done = given.get(context) ?? new Set();
  given.set(context, done);
  if (done.has(address)) return;
  done.add(address);
  await context.addInitScript(([origin, value]) => {
    if (location.origin === origin) sessionStorage.setItem('raz.sessao', value);
  }, [new URL(address).origin, JSON.stringify(session)]);
}

// Opens a page and collects what it reports as broken.
export async function openPage(context, url) {
  await giveSession(context, url);
  const page = await context.newPage();
  const problems = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  page.on('pageerror', (err) => problems.push(`exception: ${err.message}`));
  await page.goto(url);
  return { page, problems };
}

// Where a test leaves its screenshots: beside the build it tested.
export function artifactsDir() {
  const build = process.env.RAZ_BUILD || path.resolve(import.meta.dirname, '../../../build/windows');
  const dir = path.join(build, 'ui-artifacts');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Waiting, shared with the e2e layer.
export { sleep, until } from '../../e2e/lib/wait.mjs';

// The index-th run of an action in the page's log, once it has ended (done or broken off).
export async function runEnded(page, action, index = 0, timeout = 120_000) {
  await page.locator(`.log-run[data-action="${action}"]:not([data-end="running"])`).nth(index)
    .waitFor({ state: 'attached', timeout });
  return page.locator(`.log-run[data-action="${action}"]`).nth(index);
}

// Clicks what starts an action and waits for the run it adds to the log to end; the run and
// its lines.
export async function clickAndWaitRun(page, target, action, timeout = 120_000) {
  const before = await page.locator(`.log-run[data-action="${action}"]`).count();
  await target.click();
  const run = await runEnded(page, action, before, timeout);
  return { run, lines: await run.locator('.line').allInnerTexts() };
}

// The program started in the test machine and its page opened in a fresh browser at `url`'s
// hash ("#/jogos"): { app, browser, page, problems }. Close the browser, then stop the program.
export async function openApp(hash = '') {
  const app = await startApp();
  const browser = await launch();
  const { page, problems } = await openPage(browser.context, `${app.url}${hash}`);
  return { app, browser, page, problems };
}
