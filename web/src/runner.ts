// The page runs one action at a time: this hook holds the action log, the busy flag and the
// questions asked before risky actions, and refreshes the status after every action.
import { useCallback, useRef, useState } from 'preact/hooks';
import { runAction, type Line, type RunEnd } from './api';
import type { Confirm } from './catalog';

export interface Run {
  seq: number;
  id: string;
  label: string;
  lines: Line[];
  end: RunEnd | null; // null while running
}

export interface PendingConfirm {
  confirm: Confirm;
  answer: (yes: boolean) => void;
}

const keepRuns = 20;
const keepLines = 2000;

export interface Runner {
  runs: Run[];
  busy: string | null;
  pending: PendingConfirm | null;
  run: (id: string, label: string, confirm?: Confirm) => Promise<void>;
  clear: () => void;
}

export function useRunner(afterRun: () => void): Runner {
  const [runs, setRuns] = useState<Run[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingConfirm | null>(null);
  // A ref, not state: two quick clicks in one frame must not both start an action.
  const busyRef = useRef(false);
  const seq = useRef(0);

  const ask = (confirm: Confirm) =>
    new Promise<boolean>((resolve) => {
      setPending({
        confirm,
        answer: (yes) => {
          setPending(null);
          resolve(yes);
        },
      });
    });

  const run = useCallback(
    async (id: string, label: string, confirm?: Confirm) => {
      if (busyRef.current) return;
      busyRef.current = true;
      try {
        if (confirm && !(await ask(confirm))) return;
        const me = ++seq.current;
        setBusy(id);
        setRuns((rs) => [...rs.slice(-(keepRuns - 1)), { seq: me, id, label, lines: [], end: null }]);
        const update = (fn: (r: Run) => Run) => setRuns((rs) => rs.map((r) => (r.seq === me ? fn(r) : r)));
        const end = await runAction(id, (line) =>
          update((r) => ({ ...r, lines: r.lines.length >= keepLines ? [...r.lines.slice(1), line] : [...r.lines, line] })),
        );
        update((r) => ({ ...r, end }));
        afterRun();
      } finally {
        busyRef.current = false;
        setBusy(null);
      }
    },
    [afterRun],
  );

  const clear = useCallback(() => setRuns((rs) => rs.filter((r) => r.end === null)), []);

  return { runs, busy, pending, run, clear };
}
