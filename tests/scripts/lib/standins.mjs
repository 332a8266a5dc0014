// State of the powercfg and bcdedit stand-ins of the test machine (tests/machine/*.cpp): each
// keeps a JSON file under C:\raz-machine. Without its file a stand-in answers as a fresh
// Windows does (Balanced active; High performance and Power saver present; USB selective
// suspend enabled; hibernation on; no disabledynamictick).
import fs from 'node:fs';
import path from 'node:path';

import { driveC } from '../../e2e/lib/machine.mjs';

export const standinFolder = path.join(driveC, 'raz-machine');
export const powercfgFile = path.join(standinFolder, 'powercfg.json');
export const bcdeditFile = path.join(standinFolder, 'bcdedit.json');

export const schemes = {
  balanced: '381b4222-f694-41f0-9685-ff5bb260df2e',
  high: '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c',
  saver: 'a1841308-3541-4fab-bc81-f71556f20b4a',
  ours: '4f52564f-0000-4000-8000-4f5256000001',
};
export const usbGroup = '2a737441-1930-4402-8d77-b2bebba308a3';
export const usbSuspend = '48e6b7a6-50f5-4782-a5d4-53bb8f07e226';

// Back to a fresh machine.
export function resetStandins() {
  fs.rmSync(powercfgFile, { force: true });
  fs.rmSync(bcdeditFile, { force: true });
}

const read = (file) => (fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null);

// { active, hibernate, schemes: [{ guid, name, description, values: { "group/setting": { ac, dc } } }] },
// or null while nothing was changed.
export const powercfgState = () => read(powercfgFile);

// The elements of the {current} boot entry ({ name: value }), or null while nothing was changed.
export const bcdeditState = () => read(bcdeditFile);

// Makes the stand-in's state unreadable, so that every call of it fails.
export function breakStandin(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, 'not json');
}
