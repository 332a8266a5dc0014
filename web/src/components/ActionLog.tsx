// The live log of the actions run from this window: "info" lines as headings, "ok" in green,
// "err" in red, "out" plain. The newest run is at the bottom and stays in view while the reader
// has not scrolled up.
import { Component } from 'preact';
import { useEffect, useLayoutEffect, useRef, type MutableRef } from 'preact/hooks';
import type { Run } from '../runner';

function endText(run: Run): string | null {
  if (run.end === null) return null;
  if (run.end === 'lost')
    return 'A conexão com o programa caiu antes do fim. A ação pode ter continuado: confira o estado depois.';
  return run.errors ? 'Concluído, com erros.' : 'Concluído.';
}

// A run re-renders only when its own record changes: a new line of the running action leaves
// the finished runs above it alone. Lines are keyed by their number in this window, so a line
// keeps its element when older ones are dropped from the front.
class RunView extends Component<{ run: Run }> {
  shouldComponentUpdate(next: { run: Run }) {
    return next.run !== this.props.run;
  }

  render() {
    const { run } = this.props;
    return (
      // A run from before this window (kept by the program) is marked apart from this window's.
      <section
        class={run.seq < 0 ? 'log-run log-kept' : 'log-run'}
        data-action={run.seq < 0 ? undefined : run.id}
        data-kept={run.seq < 0 ? run.id : undefined}
        data-end={run.end ?? 'running'}
      >
        <h3 class="line line-title">{run.label}</h3>
        {run.dropped > 0 && (
          <p class="line line-dropped">
            {run.dropped.toLocaleString('pt-BR')} {run.dropped === 1 ? 'linha anterior omitida' : 'linhas anteriores omitidas'}
          </p>
        )}
        {run.lines.map((l) =>
          l.k === 'info' ? (
            <h4 key={l.n} class="line line-info">
              {l.t}
            </h4>
          ) : (
            <p key={l.n} class={`line line-${l.k}`}>
              {l.t}
            </p>
          ),
        )}
        {run.end && <p class={run.end === 'lost' ? 'line line-end line-err' : 'line line-end'}>{endText(run)}</p>}
      </section>
    );
  }
}

// Docked at the bottom (narrow windows), the panel covers the end of the screen: its height goes
// to "--log-h" on the root, which the page's scroll padding and bottom room follow, so a focused
// control or the end of the screen never sits under it. Beside the screen it covers nothing: 0.
function useDockedHeight(panel: MutableRef<HTMLElement | null>) {
  useEffect(() => {
    const el = panel.current;
    if (!el) return;
    const root = document.documentElement;
    const update = () => {
      const docked = getComputedStyle(el).position === 'fixed';
      root.style.setProperty('--log-h', `${docked ? Math.ceil(el.getBoundingClientRect().height) : 0}px`);
    };
    update();
    const watch = new ResizeObserver(update);
    watch.observe(el);
    addEventListener('resize', update);
    return () => {
      watch.disconnect();
      removeEventListener('resize', update);
      root.style.removeProperty('--log-h');
    };
  }, [panel]);
}

export function ActionLog({
  runs,
  busy,
  collapsed,
  onToggle,
  onClear,
}: {
  runs: Run[];
  busy: boolean;
  collapsed: boolean;
  onToggle: () => void;
  onClear: () => void;
}) {
  const body = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLElement>(null);
  useDockedHeight(panel);
  // Whether the view sat at the bottom before this render; read on scroll, not after new
  // lines came in (they would always push it off the bottom).
  const atBottom = useRef(true);
  // A new action brings the view down to it, wherever the reader was.
  const lastSeq = useRef(0);
  const newest = runs.length ? runs[runs.length - 1].seq : 0;
  if (newest !== lastSeq.current) {
    lastSeq.current = newest;
    atBottom.current = true;
  }

  useLayoutEffect(() => {
    const el = body.current;
    if (el && atBottom.current) el.scrollTop = el.scrollHeight;
  }, [runs, collapsed]);

  return (
    <aside class={collapsed ? 'log collapsed' : 'log'} aria-label="Histórico das ações" data-busy={busy ? 'yes' : 'no'} ref={panel}>
      <div class="log-head">
        <h2>Histórico</h2>
        {busy && (
          <span class="log-busy" role="status">
            <span class="spinner" aria-hidden="true" /> Executando…
          </span>
        )}
        <span class="log-tools">
          <button type="button" class="btn btn-small" onClick={onClear} disabled={runs.length === 0 || (busy && runs.length === 1)}>
            Apagar histórico
          </button>
          <button type="button" class="btn btn-small log-toggle" onClick={onToggle} aria-expanded={!collapsed}>
            {collapsed ? 'Mostrar' : 'Ocultar'}
          </button>
        </span>
      </div>
      <div
        class="log-body"
        ref={body}
        aria-live="polite"
        aria-relevant="additions text"
        onScroll={(e) => {
          const el = e.currentTarget;
          atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight < 24;
        }}
      >
        {runs.length === 0 && <p class="log-empty">As mensagens das ações aparecem aqui enquanto elas rodam.</p>}
        {runs.map((r) => (
          <RunView run={r} key={r.seq} />
        ))}
      </div>
    </aside>
  );
}
