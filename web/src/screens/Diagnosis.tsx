// The diagnosis screen: one button analyses the PC and lists what is wrong for gaming, worst
// first, each with its explanation and, where the program can, a one-click fix; below it, the
// connection test towards three servers with latency, jitter and loss; last, "Medir o ganho":
// the first measurement of the PC beside the latest, figure by figure.
import { useEffect, useState } from 'preact/hooks';
import { getJSON } from '../api';
import { Explained } from '../components/Term';
import { bundles, labelOf, tasks, tweakGroups, type Confirm } from '../catalog';
import { FpsOverview } from '../components/FpsCapture';
import { comparisonSummary, figures, figureValue, getMedicoes, runOfferingMeasure, tweakTitle, when, type Medicao, type Medicoes, type Veredito } from '../medicoes';
import { ResultSlot } from '../components/RunResult';
import { inTurn, type Runner } from '../runner';
import type { Reading } from './Optimization';
import { switchOffStartup } from '../startup';
import './diagnosis.css';

export type Level = 'bad' | 'warn' | 'info' | 'ok';

export interface Finding {
  level: Level;
  title: string;
  desc?: string;
  steps?: string;
  fix?: string;
  fixL?: string;
}

export interface NetResult {
  name: string;
  avg: number;
  jitter: number;
  loss: number;
  error?: boolean;
}

// The analysis runs PowerShell for up to a minute, then the other checks.
const diagTimeoutMs = 120_000;
// 15 attempts of at most 1.5 s with 14 pauses of 0.2 s: about 25 s when nothing answers.
const netTimeoutMs = 60_000;

const levels: { level: Level; title: string }[] = [
  { level: 'bad', title: 'Problemas graves' },
  { level: 'warn', title: 'Pontos de atenção' },
  { level: 'info', title: 'Para saber' },
  { level: 'ok', title: 'Tudo certo' },
];

const levelWord: Record<Level, string> = { bad: 'Grave', warn: 'Atenção', info: 'Informação', ok: 'Certo' };

// The question the optimization screen asks before the same action.
function confirmOf(id: string): Confirm | undefined {
  const all = [...bundles, ...tasks, ...tweakGroups.flatMap((g) => g.tweaks.map((t) => ({ id: t.apply, confirm: t.confirm })))];
  return all.find((a) => a.id === id)?.confirm;
}

function LevelIcon({ level }: { level: Level }) {
  const paths: Record<Level, string> = {
    bad: 'M8 4.5v4.2M8 11.2v.3',
    warn: 'M8 5v3.6M8 10.9v.3',
    info: 'M8 7.2v4.3M8 4.6v.3',
    ok: 'M5.2 8.3 7.2 10.2 10.9 6',
  };
  return (
    <svg class="finding-icon" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      {level === 'warn' ? <path class="finding-shape" d="M8 1.8 15 14H1Z" /> : <circle class="finding-shape" cx="8" cy="8" r="6.6" />}
      <path class="finding-mark" d={paths[level]} />
    </svg>
  );
}

// The recommended tweaks still at Windows' default, by the last status reading: what the
// "recomendado" fix names and applies, instead of the whole bundle again.
const recommendedKeys = ['jogos', 'fivem', 'resposta', 'gamedvr', 'plano', 'ram', 'visual', 'bgapps', 'entrega', 'sticky'];
const allTweaks = tweakGroups.flatMap((g) => g.tweaks);

function stillDefault(reading: Reading | undefined) {
  const status = reading?.info?.status;
  if (!status) return null;
  return allTweaks.filter((t) => recommendedKeys.includes(t.key) && status[t.key] === false);
}

function FindingCard({ f, i, runner, reading }: { f: Finding; i: number; runner: Runner; reading?: Reading }) {
  const headingId = `fd-${i}`;
  const left = f.fix === 'recomendado' ? stillDefault(reading) : null;
  const fix = () => {
    if (!f.fix) return;
    if (left && left.length > 0 && left.length < recommendedKeys.length) {
      if (left.length === 1) {
        void runner.run(left[0].apply, labelOf(left[0].apply), left[0].confirm);
        return;
      }
      void runner.runLocal('recomendado', 'Aplicar o que falta do recomendado', inTurn(left.map((t) => ({ id: t.apply, name: t.title }))));
      return;
    }
    if (f.fix === 'hz') {
      // The refresh-rate trial lives on the games screen, with its 20-second confirmation.
      location.hash = '#/jogos';
      return;
    }
    if (f.fix === 'startup_off') {
      void switchOffStartup(runner);
      return;
    }
    void runOfferingMeasure(runner, f.fix, confirmOf(f.fix));
  };
  return (
    <article class={`finding finding-${f.level}`} data-level={f.level} aria-labelledby={headingId}>
      <LevelIcon level={f.level} />
      <div class="finding-body">
        <h3 id={headingId}>
          <span class="sr-only">{levelWord[f.level]}: </span>
          {f.title}
        </h3>
        {f.desc && (
          <p class="finding-desc">
            <Explained text={f.desc} />
          </p>
        )}
        {left && left.length > 0 && (
          <p class="finding-desc" data-testid="still-default">
            Ainda no padrão do Windows: {left.map((t) => t.title).join(', ')}.
          </p>
        )}
        {f.steps && (
          <p class="finding-steps">
            <strong>O que fazer:</strong> {f.steps}
          </p>
        )}
      </div>
      {f.fix && (
        <button type="button" class={f.level === 'bad' ? 'btn btn-primary' : 'btn'} data-fix={f.fix} aria-describedby={headingId} disabled={runner.busy !== null} onClick={fix}>
          {left && left.length > 0 && left.length < recommendedKeys.length ? (left.length === 1 ? 'Aplicar este' : `Aplicar estes ${left.length}`) : f.fixL || 'Corrigir'}
        </button>
      )}
      {f.fix && (
        <div class="finding-result">
          <ResultSlot ids={(id) => id === f.fix || (left !== null && left.some((t) => t.apply === id)) } />
        </div>
      )}
    </article>
  );
}

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

function summaryOf(checks: Finding[]): string {
  const problems = checks.filter((c) => c.level === 'bad' || c.level === 'warn');
  const fixes = problems.filter((c) => c.fix).length;
  // Areas the program could not look at: never counted as free of problems.
  const unread = checks.filter((c) => c.title.endsWith(': não deu para verificar')).length;
  const rest = unread > 0 ? ` · ${plural(unread, 'parte não verificada', 'partes não verificadas')}` : '';
  if (problems.length === 0) return `Nenhum problema encontrado${rest}`;
  return `${plural(problems.length, 'problema encontrado', 'problemas encontrados')} · ${plural(fixes, 'correção disponível', 'correções disponíveis')}${rest}`;
}

function Progress({ text }: { text: string }) {
  return (
    <div class="progress" role="status">
      <span class="progress-bar" aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

// One long request that the user starts: its last answer, whether it runs, why it failed.
function useRequest<T>(path: string, key: string, timeoutMs: number) {
  const [data, setData] = useState<T[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const start = async () => {
    setBusy(true);
    setError(null);
    try {
      const r = await getJSON<Record<string, unknown>>(path, {}, timeoutMs);
      setData(Array.isArray(r[key]) ? (r[key] as T[]) : []);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return { data, busy, error, start };
}

function Analysis({ runner, reading }: { runner: Runner; reading?: Reading }) {
  const { data: checks, busy, error, start: analyse } = useRequest<Finding>('/api/diag', 'checks', diagTimeoutMs);

  return (
    <section aria-labelledby="sec-analise" data-testid="diag" aria-busy={busy}>
      <h2 id="sec-analise">Análise do PC</h2>
      <div class="diag-bar">
        <button type="button" class="btn btn-primary" disabled={busy} onClick={() => void analyse()}>
          {busy ? 'Analisando…' : checks ? 'Analisar de novo' : 'Analisar o PC'}
        </button>
        {busy && <Progress text="Analisando hardware, Windows e jogos. Leva alguns segundos…" />}
        {!busy && checks && (
          <p class="summary" data-testid="diag-summary" aria-live="polite">
            {summaryOf(checks)}
          </p>
        )}
      </div>
      {error && (
        <div class="notice notice-warn" role="alert">
          <p>Não foi possível analisar o PC: {error}</p>
        </div>
      )}
      {!checks && !busy && !error && (
        <p class="section-sub diag-hint">Verifica monitor, placa de vídeo, drivers, discos, memória, energia, rede e inicialização.</p>
      )}
      {checks &&
        levels.map(({ level, title }) => {
          const group = checks.map((f, i) => ({ f, i })).filter(({ f }) => f.level === level);
          if (group.length === 0) return null;
          return (
            <div class={`finding-group group-${level}`} key={level} data-group={level}>
              <h3 class="group-title">
                {title} <span class="group-count">{group.length}</span>
              </h3>
              <div class="findings">
                {group.map(({ f, i }) => (
                  <FindingCard f={f} i={i} runner={runner} reading={reading} key={i} />
                ))}
              </div>
            </div>
          );
        })}
    </section>
  );
}

// Good for playing: low and steady; fair: playable with spikes; bad: losses or large swings.
type Quality = 'good' | 'fair' | 'bad';

export function qualityOf(r: NetResult): Quality {
  if (r.error || r.loss >= 10 || r.avg > 100 || r.jitter > 30) return 'bad';
  if (r.loss > 0 || r.avg > 50 || r.jitter > 10) return 'fair';
  return 'good';
}

export function verdictOf(results: NetResult[]): { tone: Quality; text: string } {
  const down = results.filter((r) => r.error).length;
  if (down === results.length) return { tone: 'bad', text: 'Sem conexão: nenhum servidor respondeu. Confira o cabo, o Wi-Fi ou o firewall.' };
  if (down > 0) return { tone: 'bad', text: 'Parte dos servidores não respondeu: a conexão pode estar instável ou bloqueada por um firewall.' };
  const q = results.map(qualityOf);
  if (q.includes('bad')) return { tone: 'bad', text: 'Conexão instável: perda de pacotes ou ping oscilando muito. Prefira cabo de rede e pause downloads.' };
  if (q.includes('fair')) return { tone: 'fair', text: 'Conexão razoável: dá para jogar, mas podem aparecer picos de ping.' };
  return { tone: 'good', text: 'Conexão boa para jogar: ping baixo e estável.' };
}

const qualityWord: Record<Quality, string> = { good: 'Boa', fair: 'Razoável', bad: 'Ruim' };

function ConnectionTest() {
  const { data: results, busy, error, start: test } = useRequest<NetResult>('/api/net', 'results', netTimeoutMs);

  return (
    <section aria-labelledby="sec-rede" data-testid="net" aria-busy={busy}>
      <h2 id="sec-rede">Teste de conexão</h2>
      <p class="section-sub">
        <Explained text="Mede o ping, a variação (jitter) e a perda até servidores em São Paulo, 15 tentativas cada." />
      </p>
      <div class="diag-bar">
        <button type="button" class="btn" disabled={busy} onClick={() => void test()}>
          {busy ? 'Testando…' : 'Testar conexão'}
        </button>
        {busy && <Progress text="Medindo a conexão. Leva de 3 a 25 segundos…" />}
      </div>
      {error && (
        <div class="notice notice-warn" role="alert">
          <p>Não foi possível testar a conexão: {error}</p>
        </div>
      )}
      {results && !busy && (
        <>
          <p class={`verdict verdict-${verdictOf(results).tone}`} data-testid="net-verdict" aria-live="polite">
            {verdictOf(results).text}
          </p>
          <table class="net-table">
            <thead>
              <tr>
                <th scope="col">Servidor</th>
                <th scope="col">Ping médio</th>
                <th scope="col">Variação</th>
                <th scope="col">Perda</th>
                <th scope="col">Qualidade</th>
              </tr>
            </thead>
            <tbody>
              {results.map((r) => {
                const q = qualityOf(r);
                return (
                  <tr key={r.name} class={`net-${q}`} data-quality={q}>
                    <th scope="row">{r.name}</th>
                    <td>{r.error ? '—' : `${r.avg} ms`}</td>
                    <td>{r.error ? '—' : `${r.jitter} ms`}</td>
                    <td>{r.loss}%</td>
                    <td>
                      <span class={`pill net-pill-${q}`}>{r.error ? 'Sem resposta' : qualityWord[q]}</span>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </>
      )}
    </section>
  );
}

const verdictTone: Record<Veredito, string> = { melhor: 'good', pior: 'bad', 'sem diferença medível': 'same' };

function BusyNote({ first, latest }: { first: Medicao; latest: Medicao | null }) {
  const busy = [
    first.carga >= 25 ? `na primeira medição (outros programas usaram ${Math.round(first.carga)}% do processador)` : '',
    latest && latest.carga >= 25 ? `na última (${Math.round(latest.carga)}%)` : '',
  ].filter(Boolean);
  if (busy.length === 0) return null;
  return (
    <div class="notice notice-warn" role="note" data-testid="medir-ocupado">
      <p>O PC estava ocupado {busy.join(' e ')}: uma melhora não é contada como ganho. Feche outros programas e meça de novo.</p>
    </div>
  );
}

function Comparison({ data }: { data: Medicoes }) {
  const latest = data.items[0];
  const first = data.items[data.items.length - 1];
  const c = data.comparacao;
  const verdict = (id: string) => c?.figuras.find((f) => f.id === id)?.veredito;
  const changed = c ? [...c.aplicados.map((k) => `+ ${tweakTitle(k)}`), ...c.desfeitos.map((k) => `− ${tweakTitle(k)}`)] : [];
  return (
    <>
      {c && (
        <p class="verdict medir-summary" data-testid="medir-resumo" aria-live="polite">
          {comparisonSummary(c)}
        </p>
      )}
      {c && (
        <p class="section-sub" data-testid="medir-ajustes">
          {changed.length ? <>Ajustes que mudaram entre as duas: {changed.join(' · ')}</> : 'Nenhum ajuste mudou entre as duas medições.'}
        </p>
      )}
      <BusyNote first={first} latest={c ? latest : null} />
      <div class="table-scroll">
        <table class="net-table medir-table" data-testid="medir-tabela">
          <thead>
            <tr>
              <th scope="col">Medida (menor é melhor)</th>
              <th scope="col">Primeira · {when(first.quando)}</th>
              {c && <th scope="col">Última · {when(latest.quando)}</th>}
              {c && <th scope="col">Resultado</th>}
            </tr>
          </thead>
          <tbody>
            {figures.map((f) => {
              const a = figureValue(first, f.id);
              const b = c ? figureValue(latest, f.id) : undefined;
              if (a === undefined && b === undefined) return null;
              const v = verdict(f.id);
              return (
                <tr key={f.id} data-figure={f.id}>
                  <th scope="row">
                    {f.name}
                    <span class="medir-hint">
                      <Explained text={f.hint} />
                    </span>
                  </th>
                  <td>{a === undefined ? '—' : f.format(a)}</td>
                  {c && <td>{b === undefined ? '—' : f.format(b)}</td>}
                  {c && <td>{v ? <span class={`pill medir-pill-${verdictTone[v]}`} data-verdict={v}>{v}</span> : <span class="medir-hint">sem as duas</span>}</td>}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {!c && <p class="section-sub">Aplique ajustes e meça de novo: a primeira medição fica guardada para comparar.</p>}
    </>
  );
}

function Measure({ runner }: { runner: Runner }) {
  const [data, setData] = useState<Medicoes | null>(null);
  const [error, setError] = useState<string | null>(null);
  const busy = runner.busy === 'medir';
  // Read again after every action of this window: a measurement or a tweak may have run.
  useEffect(() => {
    let live = true;
    getMedicoes()
      .then((d) => {
        if (!live) return;
        setData(d);
        setError(null);
      })
      .catch((e) => live && setError(e instanceof Error ? e.message : String(e)));
    return () => {
      live = false;
    };
  }, [runner.finished.length]);

  return (
    <section aria-labelledby="sec-medir" data-testid="medir" aria-busy={busy}>
      <h2 id="sec-medir">Medir o ganho</h2>
      <p class="section-sub">
        Mede em cerca de 20 segundos, sem mudar nada no PC, o atraso do relógio do Windows (o que se sente como engasgo), a estabilidade do processador e a
        resposta do disco. A primeira medição fica guardada e a última é comparada com ela.
      </p>
      <div class="diag-bar">
        <button type="button" class="btn btn-primary" data-action="medir" disabled={runner.busy !== null} onClick={() => void runner.run('medir', labelOf('medir'))}>
          {busy ? 'Medindo…' : 'Medir agora'}
        </button>
        {busy && <Progress text="Medindo. Deixe o PC quieto por uns 20 segundos…" />}
        <ResultSlot ids={['medir']} />
      </div>
      {error && (
        <div class="notice notice-warn" role="alert">
          <p>Não foi possível ler as medições: {error}</p>
        </div>
      )}
      {data && data.items.length === 0 && (
        <p class="section-sub diag-hint" data-testid="medir-vazio">
          Ainda não há medição. Meça antes de aplicar ajustes e de novo depois, para ver o que mudou de verdade.
        </p>
      )}
      {data && data.items.length > 0 && <Comparison data={data} />}
      <FpsOverview runner={runner} />
    </section>
  );
}

export function Diagnosis({ runner, reading }: { runner: Runner; reading?: Reading }) {
  return (
    <div class="screen" data-screen="diagnostico">
      <header class="screen-head">
        <div>
          <h1>Diagnóstico</h1>
          <p class="screen-sub">O que neste PC atrapalha os jogos, do mais grave ao menos grave, com a correção quando dá para fazer daqui.</p>
        </div>
      </header>
      <Analysis runner={runner} reading={reading} />
      <ConnectionTest />
      <Measure runner={runner} />
    </div>
  );
}
