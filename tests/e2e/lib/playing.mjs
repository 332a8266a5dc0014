// What the tests of a player at play share: a display of their own (Xvfb, and a window
// manager where a window is minimized), and Game Mode as the test machine shows it.
import { spawn } from 'node:child_process';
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
export async function startDisplay(children, { windowManager = false } = {}) {
  const x = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(x);
  const display = await new Promise((resolve, reject) => {
    x.stdout.once('data', (d) => resolve(`:${String(d).trim()}`));
    x.once('exit', () => reject(new Error('Xvfb ended')));
  });
  if (windowManager) children.push(spawn('openbox', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' }));
  return display;
}
