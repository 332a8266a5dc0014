// The optimization screen: the bundles, Game Mode, every tweak with its live state, the
// one-click maintenance tasks and the shortcuts to Windows tools.
import type { Info } from '../api';
import { bundles, labelOf, riskLabel, tasks, tools, tweakGroups, type Tweak } from '../catalog';
import type { Runner } from '../runner';

type State = 'on' | 'off' | 'none' | 'unknown';

function stateOf(t: Tweak, info: Info | null): State {
  if (!t.status) return 'none';
  if (!info) return 'unknown';
  return info.status[t.key] === true ? 'on' : 'off';
}

const stateText: Record<Exclude<State, 'none'>, string> = {
  on: 'Aplicado',
  off: 'Não aplicado',
  unknown: 'Verificando…',
};

function TweakCard({ t, info, runner }: { t: Tweak; info: Info | null; runner: Runner }) {
  const state = stateOf(t, info);
  const busy = runner.busy !== null;
  const running = runner.busy === t.apply || runner.busy === t.undo;
  return (
    <article class={`card tweak state-${state}`} data-tweak={t.key} data-state={state} aria-busy={running}>
      <div class="card-head">
        <h3 id={`tw-${t.key}`}>{t.title}</h3>
        {state !== 'none' && (
          <span class={`pill pill-${state}`} data-testid="state">
            {stateText[state]}
          </span>
        )}
      </div>
      <p class="card-desc">{t.desc}</p>
      <p class={`risk risk-${t.risk}`}>
        <strong>{riskLabel[t.risk]}:</strong> {t.riskNote}
      </p>
      <div class="card-actions">
        <button
          type="button"
          class={state === 'on' ? 'btn' : 'btn btn-primary'}
          disabled={busy}
          aria-describedby={`tw-${t.key}`}
          onClick={() => runner.run(t.apply, labelOf(t.apply), t.confirm)}
        >
          Aplicar
        </button>
        <button
          type="button"
          class="btn"
          disabled={busy}
          aria-describedby={`tw-${t.key}`}
          onClick={() => runner.run(t.undo, labelOf(t.undo))}
        >
          Desfazer
        </button>
      </div>
    </article>
  );
}

function sinceText(since: number): string {
  const d = new Date(since * 1000);
  return d.toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' });
}

function GameMode({ info, runner }: { info: Info | null; runner: Runner }) {
  const since = info ? Number(info.status['modojogo'] ?? 0) : 0;
  const on = since > 0;
  const busy = runner.busy !== null;
  return (
    <article class={`card gamemode ${on ? 'state-on' : ''}`} data-tweak="modojogo" data-state={info ? (on ? 'on' : 'off') : 'unknown'}>
      <div class="card-head">
        <h3 id="gm-title">Modo Jogo</h3>
        {info && <span class={on ? 'pill pill-on' : 'pill pill-off'}>{on ? `Ligado desde ${sinceText(since)}` : 'Desligado'}</span>}
      </div>
      <p class="card-desc">
        Fecha programas pesados, libera a RAM em cache e liga o plano de desempenho. Ao desligar, o plano anterior
        volta.
      </p>
      <div class="card-actions">
        <button type="button" class="btn btn-primary" disabled={busy} aria-describedby="gm-title" onClick={() => runner.run('modo_jogo', labelOf('modo_jogo'))}>
          {on ? 'Ligar de novo' : 'Ligar'}
        </button>
        <button type="button" class="btn" disabled={busy} aria-describedby="gm-title" onClick={() => runner.run('modo_jogo_off', labelOf('modo_jogo_off'))}>
          Desligar
        </button>
      </div>
    </article>
  );
}

export function Optimization({ info, infoError, runner }: { info: Info | null; infoError: string | null; runner: Runner }) {
  const busy = runner.busy !== null;
  const reported = tweakGroups.flatMap((g) => g.tweaks).filter((t) => t.status);
  const applied = info ? reported.filter((t) => info.status[t.key] === true).length : null;

  return (
    <div class="screen" data-screen="otimizacao">
      <header class="screen-head">
        <div>
          <h1>Otimização</h1>
          <p class="screen-sub">
            Ajustes do Windows para jogar melhor. Cada um pode ser desfeito, e o estado é lido do próprio sistema.
          </p>
        </div>
        <p class="summary" aria-live="polite">
          {applied === null ? (infoError ? 'Estado indisponível' : 'Lendo o estado…') : `${applied} de ${reported.length} ajustes aplicados`}
        </p>
      </header>
      {infoError && (
        <p class="notice notice-warn" role="alert">
          Não foi possível ler o estado dos ajustes: {infoError}
        </p>
      )}

      <section aria-labelledby="sec-rapido">
        <h2 id="sec-rapido">Ações rápidas</h2>
        <div class="grid grid-quick">
          {bundles.map((b) => (
            <article class={`card bundle bundle-${b.kind}`} data-action={b.id} key={b.id}>
              <h3 id={`bd-${b.id}`}>{b.title}</h3>
              <p class="card-desc">{b.desc}</p>
              <div class="card-actions">
                <button
                  type="button"
                  class={b.kind === 'primary' ? 'btn btn-primary' : b.kind === 'undo' ? 'btn btn-danger-outline' : 'btn'}
                  disabled={busy}
                  aria-describedby={`bd-${b.id}`}
                  onClick={() => runner.run(b.id, labelOf(b.id), b.confirm)}
                >
                  {b.button}
                </button>
              </div>
            </article>
          ))}
          <GameMode info={info} runner={runner} />
        </div>
      </section>

      {tweakGroups.map((g) => (
        <section aria-labelledby={`sec-${g.id}`} key={g.id}>
          <h2 id={`sec-${g.id}`}>{g.title}</h2>
          <div class="grid">
            {g.tweaks.map((t) => (
              <TweakCard t={t} info={info} runner={runner} key={t.key} />
            ))}
          </div>
        </section>
      ))}

      <section aria-labelledby="sec-manut">
        <h2 id="sec-manut">Limpeza e manutenção</h2>
        <div class="grid grid-tasks">
          {tasks.map((t) => (
            <article class="card task" data-action={t.id} key={t.id}>
              <h3 id={`tk-${t.id}`}>{t.title}</h3>
              <p class="card-desc">{t.desc}</p>
              <div class="card-actions">
                <button
                  type="button"
                  class={t.confirm?.danger ? 'btn btn-danger-outline' : 'btn'}
                  disabled={busy}
                  aria-describedby={`tk-${t.id}`}
                  onClick={() => runner.run(t.id, labelOf(t.id), t.confirm)}
                >
                  Executar
                </button>
              </div>
            </article>
          ))}
        </div>
      </section>

      <section aria-labelledby="sec-atalhos">
        <h2 id="sec-atalhos">Atalhos do Windows</h2>
        <p class="section-sub">Abrem a ferramenta do Windows ou a página oficial no navegador.</p>
        <div class="grid grid-tools">
          {tools.map((t) => (
            <button type="button" class="tool" data-action={t.id} key={t.id} disabled={busy} onClick={() => runner.run(t.id, labelOf(t.id))}>
              <span class="tool-title">{t.title}</span>
              <span class="tool-desc">{t.desc}</span>
            </button>
          ))}
        </div>
      </section>
    </div>
  );
}
