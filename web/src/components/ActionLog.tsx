// The live log of the actions run from this window: "info" lines as headings, "ok" in green,
// "err" in red, "out" plain. The newest run is at the bottom and stays in view.
import { useEffect, useRef } from 'preact/hooks';
import type { Run } from '../runner';

function endText(run: Run): string | null {
  if (run.end === null) return null;
  if (run.end === 'lost')
    return 'A conexão com o programa caiu antes do fim. A ação pode ter continuado: confira o estado depois.';
  return run.lines.some((l) => l.k === 'err') ? 'Concluído, com erros.' : 'Concluído.';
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
  const count = runs.reduce((n, r) => n + r.lines.length + (r.end ? 1 : 0), runs.length);

  useEffect(() => {
    const el = body.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [count, collapsed]);

  return (
    <aside class={collapsed ? 'log collapsed' : 'log'} aria-label="Registro das ações" data-busy={busy ? 'yes' : 'no'}>
      <div class="log-head">
        <h2>Registro</h2>
        {busy && (
          <span class="log-busy" role="status">
            <span class="spinner" aria-hidden="true" /> Executando…
          </span>
        )}
        <span class="log-tools">
          <button type="button" class="btn btn-small" onClick={onClear} disabled={runs.length === 0 || (busy && runs.length === 1)}>
            Limpar
          </button>
          <button type="button" class="btn btn-small log-toggle" onClick={onToggle} aria-expanded={!collapsed}>
            {collapsed ? 'Mostrar' : 'Ocultar'}
          </button>
        </span>
      </div>
      <div class="log-body" ref={body} aria-live="polite" aria-relevant="additions text">
        {runs.length === 0 && <p class="log-empty">As mensagens das ações aparecem aqui enquanto elas rodam.</p>}
        {runs.map((r) => (
          <section class="log-run" key={r.seq} data-action={r.id} data-end={r.end ?? 'running'}>
            <h3 class="line line-title">{r.label}</h3>
            {r.lines.map((l, i) =>
              l.k === 'info' ? (
                <h4 key={i} class="line line-info">
                  {l.t}
                </h4>
              ) : (
                <p key={i} class={`line line-${l.k}`}>
                  {l.t}
                </p>
              ),
            )}
            {r.end && <p class={r.end === 'lost' ? 'line line-end line-err' : 'line line-end'}>{endText(r)}</p>}
          </section>
        ))}
      </div>
    </aside>
  );
}
