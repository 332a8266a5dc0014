// Inventories as the diagnosis's PowerShell script prints them, for the PowerShell stand-in
// of the test machine (it answers the inventory script with C:\raz-machine\inventory.txt).
import fs from 'node:fs';
import path from 'node:path';
import { hostPath } from './machine.mjs';

const GiB = 2 ** 30;
const recent = new Date(Date.now() - 30 * 86400e3).toISOString().slice(0, 10);

export const inventories = {
  // A desktop with an NVIDIA card whose display is on the processor's integrated adapter.
  desktopNvidia: {
    ram: [
      { cap: 8 * GiB, cfg: 3200, spd: 3200, type: 26, loc: 'DIMM1 BANK 0' },
      { cap: 8 * GiB, cfg: 3200, spd: 3200, type: 26, loc: 'DIMM2 BANK 1' },
    ],
    battery: false, batst: 0, chassis: [3],
    gpus: [
      { name: 'NVIDIA GeForce RTX 3060', date: '2024-01-10', ver: '31.0.15.5176' },
      { name: 'Intel(R) UHD Graphics 630', date: recent, ver: '31.0.101.2111' },
    ],
    disks: [{ l: 'C', free: 300 * GiB, size: 900 * GiB, type: 'NVMe' }],
    net: [{ name: 'Ethernet', wifi: false }],
    vbs: 0,
  },
  // A laptop on battery, on Wi-Fi, with one module.
  laptopOnBattery: {
    ram: [{ cap: 16 * GiB, cfg: 3200, spd: 3200, type: 26, loc: 'ChannelA-DIMM0 BANK 0' }],
    battery: true, batst: 1, chassis: [10],
    gpus: [{ name: 'AMD Radeon(TM) Graphics', date: recent, ver: '31.0.21001.45002' }],
    disks: [{ l: 'C', free: 200 * GiB, size: 475 * GiB, type: 'SSD' }],
    net: [{ name: 'Wi-Fi', wifi: true }],
    vbs: 2,
  },
  // One 16 GB DDR4 module at 2133 MHz, Windows on a hard disk.
  singleOnHdd: {
    ram: [{ cap: 16 * GiB, cfg: 2133, spd: 2400, type: 26, loc: 'DIMM1 BANK 0' }],
    battery: false, batst: 0, chassis: [3],
    gpus: [{ name: 'NVIDIA GeForce GTX 1650', date: recent, ver: '32.0.15.6094' }],
    disks: [{ l: 'C', free: 100 * GiB, size: 931 * GiB, type: 'HDD' }],
    net: [{ name: 'Ethernet', wifi: false }],
    vbs: 0,
  },
};

// Chooses what the inventory script prints: an inventory (compact JSON, as PowerShell prints
// it), or any text.
export function useInventory(inv, { before = '', after = '' } = {}) {
  const file = hostPath('C:\\raz-machine\\inventory.txt');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const text = typeof inv === 'string' ? inv : JSON.stringify(inv);
  fs.writeFileSync(file, before + text + after);
}
