// What the tests of a player at play share: a display of their own (Xvfb, and a window
// manager where a window is minimized), and Game Mode as the test machine shows it.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appData, driveC } from './machine.mjs';

export const balancedPlan = '381b4222-f694-41f0-9685-ff5bb260df2e';
const powercfgState = path.join(driveC, 'raz-machine/powercfg.json');

// The powercfg stand-in's active plan (no state yet: a fresh Windows, Balanced).
export function activePlan() {
  try {
    return JSON.parse(fs.readFileSync(powercfgState, 'utf8')).active;
  } catch {
    return balancedPlan;
  }
}
export const forgetPlans = () => fs.rmSync(powercfgState, { force: true });

// Game Mode's own state file: there while Game Mode is on.
export const gameModeFile = () => path.join(appData(), 'modojogo.json');

// Starts Xvfb on a free display (and openbox on it when asked); its processes go into
// `children`, for the test to end. Resolves with the display's name (":N").
// The number is chosen here, from a range of our own; a number whose lock file or socket is
// there is in use (or was left by a killed server).
export async function startDisplay(children, { windowManager = false } = {}) {
  let display = null;
  for (let n = 60 + (process.pid % 20); n < 140 && !display; n++) {
    const socket = `/tmp/.X11-unix/X${n}`;
    if (fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(socket)) continue;
    const x = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    let ended = false;
    x.once('exit', () => { ended = true; });
    for (let waited = 0; waited < 5000 && !ended && !fs.existsSync(socket); waited += 50) {
      await new Promise((r) => setTimeout(r, 50));
    }
    if (ended || !fs.existsSync(socket)) {
      if (!ended) x.kill('SIGKILL');
      continue;
    }
    children.push(x);
    display = `:${n}`;
  }
  if (!display) throw new Error('no free display for Xvfb');
  // Served once a client is answered; and a Wine program that connected within about a second
  // of the server's start got windows no other program of the machine could find (measured:
  // never found in 20 s when started at once, found within 3 s when started 2 s later).
  const answers = () => spawnSync('xdotool', ['getdisplaygeometry'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore', timeout: 5000 }).status === 0;
  for (let waited = 0; !answers() && waited < 10_000; waited += 100) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 2000));
  if (windowManager) children.push(spawn('openbox', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' }));
  return display;
}
