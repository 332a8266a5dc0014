// The page runs one action at a time: this hook holds the action log, the busy flag and the
// questions asked before risky actions, and refreshes the status after every action.
import { useCallback, useRef, useState } from 'preact/hooks';
import { getJSON, runAction, type Line, type RunEnd } from './api';
import type { Confirm } from './catalog';

// A log line with its number in this window: the key that keeps its element when older lines
// are dropped from the front.
export interface LogLine extends Line {
  n: number;
}

export interface Run {
  seq: number;
  id: string;
  label: string;
  lines: LogLine[];
  dropped: number; // lines cut from the front to keep the log short
  end: RunEnd | null; // null while running
  errors: boolean; // an "err" line arrived, also among the dropped ones
  route: string; // the screen it was started from (the address's fragment)
}

export interface PendingConfirm {
  confirm: Confirm;
  // yes: the accept button; chosen: the keys of the ticked choices, when the question has them;
  // how a "no" came: the other button, or the dialog closed (Escape).
  answer: (yes: boolean, chosen?: string[], how?: 'cancel' | 'dismiss') => void;
}

// What became of a run asked for: it ran, the player said no with the other button, or closed
// the question (Escape), or another action was running.
export type RunAnswer = 'ran' | 'declined' | 'dismissed' | 'busy';

// The page's own steps of an action (not a program action): they report through emit, as a
// program action's lines would, and get the keys the player ticked in the question.
export type LocalWork = (emit: (k: Line['k'], t: string) => void, chosen: string[]) => Promise<void>;

// Work that runs several program actions one after the other, each announced as a step of
// the whole ("2 de 3: Mouse sem aceleração") so that its failures are named by it.
export function inTurn(items: { id: string; name: string }[]): LocalWork {
  return async (emit) => {
    for (let i = 0; i < items.length; i++) {
      emit('info', `${i + 1} de ${items.length}: ${items[i].name}`);
      const end = await runAction(items[i].id, (l) => emit(l.k === 'info' ? 'out' : l.k, l.t));
      if (end !== 'done') emit('err', '[ERRO] O programa não respondeu até o fim deste item.');
    }
  };
}

const keepRuns = 20;

// "/api/historico": the program's record of the last runs (its lines, whether a step failed).
export interface KeptRun {
  id: string;
  at: number;
  failed: boolean;
  lines: Line[];
}

// The kept runs as runs of this log: numbered below zero (before this window's own), on no
// screen (their results are not shown again), labelled as this page names them.
export function keptRuns(kept: KeptRun[], labelOf: (id: string) => string): Run[] {
  let n = 0;
  return kept.map((k, i) => ({
    seq: -(kept.length - i),
    id: k.id,
    label: `${labelOf(k.id)} · ${new Date(k.at * 1000).toLocaleString('pt-BR', { dateStyle: 'short', timeStyle: 'short' })}`,
    lines: k.lines.map((l) => ({ ...l, n: -1_000_000 + n++ })),
    dropped: 0,
    end: 'done',
    errors: k.failed,
    route: '(antes desta janela)',
  }));
}
const keepLines = 2000;

export interface Runner {
  runs: Run[];
  finished: Finished[];
  busy: string | null;
  pending: PendingConfirm | null;
  run: (id: string, label: string, confirm?: Confirm) => Promise<RunAnswer>;
  // The same log, busy flag and question for steps the page takes itself.
  runLocal: (id: string, label: string, work: LocalWork, confirm?: Confirm) => Promise<RunAnswer>;
  clear: () => void;
  // Runs from before this window, as the program kept them: shown first in the log.
  seed: (earlier: Run[]) => void;
}

function append(r: Run, batch: LogLine[]): Run {
  const all = r.lines.concat(batch);
  const cut = Math.max(0, all.length - keepLines);
  return {
    ...r,
    lines: cut ? all.slice(cut) : all,
    dropped: r.dropped + cut,
    errors: r.errors || batch.some((l) => l.k === 'err'),
  };
}

// How an action run from this window ended; kept when the log is cleared.
export interface Finished {
  id: string;
  clean: boolean; // reached its end without an error line
}

const keepFinished = 200;

// The id of the latest of these actions run from this window, when it ended cleanly.
export function lastClean(finished: Finished[], ids: string[]): string | null {
  for (let i = finished.length - 1; i >= 0; i--) {
    const f = finished[i];
    if (ids.includes(f.id)) return f.clean ? f.id : null;
  }
  return null;
}

// A question asked only once: accepted, it is not asked again for that action.
const onceKey = (id: string) => `raz.perguntou.${id}`;

function answeredOnce(id: string, confirm: Confirm): boolean {
  if (!confirm.once) return false;
  try {
    return localStorage.getItem(onceKey(id)) === '1';
  } catch {
    return false;
  }
}

function rememberOnce(id: string) {
  try {
    localStorage.setItem(onceKey(id), '1');
  } catch {
    // Without storage the question comes again next time: harmless.
  }
}

export function useRunner(afterRun: () => void): Runner {
  const [runs, setRuns] = useState<Run[]>([]);
  const [finished, setFinished] = useState<Finished[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingConfirm | null>(null);
  // A ref, not state: two quick clicks in one frame must not both start an action.
  const busyRef = useRef(false);
  const seq = useRef(0);
  const lineNo = useRef(0);

  const ask = (confirm: Confirm) =>
    new Promise<string[] | 'cancel' | 'dismiss'>((resolve) => {
      setPending({
        confirm,
        answer: (yes, chosen, how) => {
          setPending(null);
          resolve(yes ? (chosen ?? []) : (how ?? 'dismiss'));
        },
      });
    });

  const start = useCallback(
    async (id: string, label: string, confirm: Confirm | undefined, exec: (onLine: (l: Line) => void, chosen: string[]) => Promise<RunEnd>): Promise<RunAnswer> => {
      if (busyRef.current) return 'busy';
      busyRef.current = true;
      try {
        const chosen = confirm && !answeredOnce(id, confirm) ? await ask(confirm.prepare ? await confirm.prepare() : confirm) : [];
        if (chosen === 'cancel') return 'declined';
        if (chosen === 'dismiss') return 'dismissed';
        if (confirm?.once) rememberOnce(id);
        const me = ++seq.current;
        setBusy(id);
        setRuns((rs) => [...rs.slice(-(keepRuns - 1)), { seq: me, id, label, lines: [], dropped: 0, end: null, errors: false, route: location.hash }]);
        const update = (fn: (r: Run) => Run) => setRuns((rs) => rs.map((r) => (r.seq === me ? fn(r) : r)));

        // A batch script can print hundreds of lines in a burst: collect them and hand them to
        // the log once per frame instead of once per line.
        let buffer: LogLine[] = [];
        let frame = 0;
        let errors = false;
        const flush = () => {
          cancelAnimationFrame(frame);
          frame = 0;
          if (buffer.length === 0) return;
          const batch = buffer;
          buffer = [];
          update((r) => append(r, batch));
        };
        const end = await exec((line) => {
          buffer.push({ ...line, n: ++lineNo.current });
          if (line.k === 'err') errors = true;
          if (buffer.length >= keepLines) flush();
          else if (!frame) frame = requestAnimationFrame(flush);
        }, chosen);
        // A hidden window draws no frames: the last lines go in now, before the end.
        flush();
        update((r) => ({ ...r, end }));
        setFinished((fs) => [...fs.slice(-(keepFinished - 1)), { id, clean: end === 'done' && !errors }]);
        afterRun();
        return 'ran';
      } finally {
        busyRef.current = false;
        setBusy(null);
      }
    },
    [afterRun],
  );

  const run = useCallback(
    (id: string, label: string, confirm?: Confirm) => start(id, label, confirm, (onLine) => runAction(id, onLine)),
    [start],
  );

  const runLocal = useCallback(
    (id: string, label: string, work: LocalWork, confirm?: Confirm) =>
      start(id, label, confirm, async (onLine, chosen) => {
        try {
          await work((k, t) => onLine({ k, t }), chosen);
          return 'done';
        } catch (e) {
          onLine({ k: 'err', t: `[ERRO] ${e instanceof Error ? e.message : String(e)}` });
          return 'done';
        }
      }),
    [start],
  );

  // The program's copy goes too, so the runs do not come back with the next window.
  const clear = useCallback(() => {
    setRuns((rs) => rs.filter((r) => r.end === null));
    getJSON('/api/historico/apagar').catch(() => {});
  }, []);
  const seed = useCallback((earlier: Run[]) => setRuns((rs) => [...earlier.slice(-(keepRuns - rs.length)), ...rs]), []);

  return { runs, finished, busy, pending, run, runLocal, clear, seed };
}
