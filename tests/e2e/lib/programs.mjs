// Whether a Windows program of the test machine runs from a path ending in `tail` (compared
// without case, e.g. "\\raz-fps\\cs2.exe"): each Windows program of the prefix is a host
// process whose command line begins with its Windows path (Wine 8's tasklist prints nothing).
import fs from 'node:fs';

export function wineProgramRuns(tail) {
  const want = tail.toLowerCase();
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').toLowerCase().split('\0')[0].endsWith(want)) return true;
    } catch {
      // ended meanwhile
    }
  }
  return false;
}
