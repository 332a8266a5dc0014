// The outcome of the latest action, shown beside the control that started it: each card, row
// or finding holds a slot for the actions it runs, and the slot shows the run while it goes
// ("3 de 10: …") and its result once it ended, in the page's flow, so it never covers
// anything. A run that no slot on the screen claims shows at the top of the screen instead.
import { createContext } from 'preact';
import { useContext, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { outcomeOf, type Failure } from '../outcome';
import { inTurn, type Run, type Runner } from '../runner';

export type Claim = string[] | ((id: string) => boolean);

const claims = (c: Claim, id: string) => (typeof c === 'function' ? c(id) : c.includes(id));

export interface Results {
  latest: Run | null; // the newest run started from this screen, unless dismissed
  runner: Runner | null;
  dismiss: (seq: number) => void;
  showLog: () => void;
  register: (c: (id: string) => boolean) => () => void;
}

export const ResultsContext = createContext<Results>({
  latest: null,
  runner: null,
  dismiss: () => {},
  showLog: () => {},
  register: () => () => {},
});

// What "Tentar de novo só o que falhou" runs: a one-step action again whole; of a bundle, the
// action of each failed step that has one of its own (its snapshot and checks come with it),
// never a step that waits for a restart. Empty: nothing to offer.
function retryIds(run: Run, failures: Failure[], steps: number, actionOf: (name: string) => string | null): { id: string; name: string }[] {
  const again = failures.filter((f) => !f.waitsRestart);
  if (again.length === 0) return [];
  if (steps <= 1) return [{ id: run.id, name: run.label }];
  const out: { id: string; name: string }[] = [];
  for (const f of again) {
    const id = actionOf(f.name);
    if (id && !out.some((x) => x.id === id)) out.push({ id, name: f.name });
  }
  return out;
}

async function retry(runner: Runner, run: Run, items: { id: string; name: string }[]) {
  if (items.length === 1 && items[0].id === run.id) {
    await runner.run(run.id, run.label);
    return;
  }
  await runner.runLocal(run.id, `${run.label} (de novo, só o que falhou)`, inTurn(items));
}

export function RunResult({ run, actionOf }: { run: Run; actionOf?: (name: string) => string | null }) {
  const ctx = useContext(ResultsContext);
  const o = outcomeOf(run);
  const box = useRef<HTMLDivElement>(null);
  const [details, setDetails] = useState(false);
  const again = retryIds(run, o.failures, o.steps, actionOf ?? (() => null));
  // An ended run that failed opens the history: keep the card or row that holds this result
  // (its control and the result) clear of it, once the history has its height.
  useEffect(() => {
    if (o.tone !== 'err') return;
    const clear = () => {
      const el = box.current;
      const holder = el?.parentElement?.closest('article, li, tr, section') ?? el;
      holder?.scrollIntoView({ block: 'nearest' });
    };
    const timers = [setTimeout(clear, 60), setTimeout(clear, 300)];
    return () => timers.forEach(clearTimeout);
  }, [o.tone]);
  const exact = o.failures.flatMap((f) => [`${f.name}:`, ...f.detail]).join('\n');
  return (
    <div ref={box} class={`run-result run-result-${o.tone}`} role="status" data-testid="run-result" data-action={run.id} data-seq={run.seq} data-tone={o.tone}>
      <div class="run-result-text">
        <p class="run-result-title">{o.tone === 'running' ? o.progress ?? 'Executando…' : o.title}</p>
        {o.tone !== 'running' && o.failures.length > 0 && (
          <ul class="run-result-failures" data-testid="failures">
            {o.failures.map((f, i) => (
              <li key={i}>
                <b>{f.name}</b>: {f.reason}
              </li>
            ))}
          </ul>
        )}
        {o.tone !== 'running' &&
          o.warnings.map((w) => (
            <p key={w} class="run-result-warning">
              {w}
            </p>
          ))}
        {o.tone !== 'running' &&
          o.notes.map((n) => (
            <p key={n}>{n}</p>
          ))}
        {details && (
          <pre class="run-result-details" data-testid="details">
            {exact}
          </pre>
        )}
      </div>
      {o.tone !== 'running' && (
        <div class="run-result-buttons">
          {again.length > 0 && run.end === 'done' && ctx.runner && (
            <button type="button" class="btn btn-small btn-primary" disabled={ctx.runner.busy !== null} onClick={() => void retry(ctx.runner!, run, again)}>
              Tentar de novo só o que falhou
            </button>
          )}
          {o.failures.length > 0 && (
            <button type="button" class="btn btn-small" aria-expanded={details} onClick={() => setDetails(!details)}>
              Detalhes
            </button>
          )}
          <button type="button" class="btn btn-small" onClick={ctx.showLog}>
            Ver histórico
          </button>
          <button type="button" class="btn btn-small" onClick={() => ctx.dismiss(run.seq)} aria-label="Dispensar o resultado">
            OK
          </button>
        </div>
      )}
    </div>
  );
}

// The place of a card's (or row's) result: the latest run of one of its actions.
export function ResultSlot({ ids, actionOf }: { ids: Claim; actionOf?: (name: string) => string | null }) {
  const ctx = useContext(ResultsContext);
  const claim = useRef(ids);
  claim.current = ids;
  useLayoutEffect(() => ctx.register((id) => claims(claim.current, id)), [ctx.register]);
  const run = ctx.latest;
  if (!run || !claims(ids, run.id)) return null;
  return <RunResult run={run} actionOf={actionOf} />;
}
