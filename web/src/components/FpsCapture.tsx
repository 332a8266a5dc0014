// "Medir FPS": the game's own frames recorded while the player plays (30, 60 or 120 s, nothing
// loaded into the game), the latest capture's figures with a small chart of its frame times,
// and two captures of the same game compared with a verdict per figure (worked out by the
// program against each capture's own spread, as "Medir o ganho" does). Shown on the card of a
// game and, for the games found, in "Medir o ganho".
import { useEffect, useRef, useState } from 'preact/hooks';
import { getJSON } from '../api';
import { tweakTitle, when } from '../medicoes';
import type { Runner } from '../runner';
import { nameOf } from '../screens/Games';
import './fps.css';

type Veredito = 'melhorou' | 'piorou' | 'sem diferença medível';

export interface Captura {
  quando: number;
  pedido: number;
  duracao: number;
  quadros: number;
  api: string;
  processo: string;
  cortada: boolean;
  fechou: boolean;
  travadas: number;
  figuras: Record<string, number>;
  ajustes: string[];
  modoJogo: boolean | null;
  hz: number;
  bateria: boolean | null;
  serie: number[];
}

export interface FpsReply {
  capturas: Captura[]; // oldest first
  comparacao: {
    antes: number;
    depois: number;
    aplicados: string[];
    desfeitos: string[];
    figuras: { id: string; antes: number; depois: number; veredito: Veredito }[];
  } | null;
  rodando: boolean;
}

const durations = [30, 60, 120];

const num = (v: number, d = 1) => v.toLocaleString('pt-BR', { minimumFractionDigits: d, maximumFractionDigits: d });

// The figures in the order shown; travadas is compared as stutters per thousand frames.
const shown: { id: string; name: string; format: (c: Captura) => string; unit?: string }[] = [
  { id: 'media', name: 'FPS médio', format: (c) => num(c.figuras.media) },
  { id: 'low1', name: '1% low', format: (c) => num(c.figuras.low1) },
  { id: 'low01', name: '0,1% low', format: (c) => num(c.figuras.low01) },
  { id: 'mediana', name: 'Tempo de quadro, mediana', format: (c) => `${num(c.figuras.mediana)} ms` },
  { id: 'p99', name: 'Tempo de quadro, p99', format: (c) => `${num(c.figuras.p99)} ms` },
  { id: 'travadas', name: 'Travadas', format: (c) => String(c.travadas) },
];

const tone: Record<Veredito, string> = { melhorou: 'good', piorou: 'bad', 'sem diferença medível': 'same' };

function context(c: Captura): string {
  const parts = [
    `${c.quadros.toLocaleString('pt-BR')} quadros em ${num(c.duracao)} s`,
    c.api,
    c.processo,
    c.hz > 0 ? `monitor em ${c.hz} Hz` : 'taxa do monitor não lida',
    c.modoJogo === null ? 'Modo de Jogo do Windows no padrão' : `Modo de Jogo do Windows ${c.modoJogo ? 'ligado' : 'desligado'}`,
    c.bateria === null ? 'energia não informada' : c.bateria ? 'na bateria' : 'na tomada',
    c.ajustes.length === 0 ? 'nenhum ajuste aplicado' : c.ajustes.length === 1 ? '1 ajuste aplicado' : `${c.ajustes.length} ajustes aplicados`,
  ];
  return parts.join(' · ');
}

// Frame times as a line, the hitches as peaks; the 2.5× median stutter threshold as a dashed line.
function Chart({ c }: { c: Captura }) {
  const w = 240;
  const h = 56;
  const s = c.serie;
  if (s.length < 2) return null;
  const limit = Math.max(2.5 * c.figuras.mediana, 20);
  const top = Math.max(...s, limit) * 1.1;
  const y = (ms: number) => h - (ms / top) * h;
  const points = s.map((ms, i) => `${((i / (s.length - 1)) * w).toFixed(1)},${y(ms).toFixed(1)}`).join(' ');
  return (
    <figure class="fps-chart" data-testid="fps-grafico">
      <svg viewBox={`0 0 ${w} ${h}`} width={w} height={h} role="img" aria-label={`Tempos de quadro: maior ${num(Math.max(...s))} ms`}>
        <line x1="0" x2={w} y1={y(limit)} y2={y(limit)} class="fps-limit" />
        <polyline points={points} class="fps-line" />
      </svg>
      <figcaption>
        Tempo de cada quadro (maior {num(Math.max(...s))} ms); a linha tracejada é o limite de travada ({num(limit)} ms).
      </figcaption>
    </figure>
  );
}

export function FpsCapture({ jogo, name, runner }: { jogo: string; name: string; runner: Runner }) {
  const [data, setData] = useState<FpsReply | null>(null);
  const [seconds, setSeconds] = useState(60);
  const [pair, setPair] = useState<{ antes: number; depois: number } | null>(null);
  const [left, setLeft] = useState<number | null>(null);
  const timer = useRef(0);
  const id = `fps_${jogo}_${seconds}`;
  const measuring = runner.busy !== null && runner.busy.startsWith(`fps_${jogo}_`);

  useEffect(() => {
    let live = true;
    const params: Record<string, string> = { jogo };
    if (pair) Object.assign(params, { antes: String(pair.antes), depois: String(pair.depois) });
    getJSON<FpsReply>('/api/fps', params)
      .then((d) => live && setData(d))
      .catch(() => live && setData(null));
    return () => {
      live = false;
    };
  }, [jogo, pair, runner.finished.length]);
  useEffect(() => () => clearInterval(timer.current), []);
  useEffect(() => {
    if (!measuring) {
      clearInterval(timer.current);
      setLeft(null);
    }
  }, [measuring]);

  const start = () => {
    const endAt = Date.now() + seconds * 1000;
    setLeft(seconds);
    clearInterval(timer.current);
    timer.current = window.setInterval(() => setLeft(Math.max(0, Math.ceil((endAt - Date.now()) / 1000))), 500);
    void runner.run(id, `${name}: medir FPS por ${seconds} s`);
  };

  const caps = data?.capturas ?? [];
  const latest = caps[caps.length - 1];
  const c = data?.comparacao ?? null;
  return (
    <div class="fps" data-fps={jogo} aria-busy={measuring}>
      <div class="fps-bar">
        <label class="fps-len">
          Duração
          <select value={seconds} disabled={runner.busy !== null} onChange={(e) => setSeconds(Number((e.target as HTMLSelectElement).value))}>
            {durations.map((d) => (
              <option key={d} value={d}>
                {d} s
              </option>
            ))}
          </select>
        </label>
        <button type="button" class="btn btn-small btn-primary" data-action={`fps_${jogo}`} disabled={runner.busy !== null || !data?.rodando} onClick={start}>
          {measuring ? 'Medindo FPS…' : 'Medir FPS'}
        </button>
        {measuring && left !== null && (
          <span class="fps-count" role="timer" aria-live="polite" data-testid="fps-contagem">
            {left > 0 ? `Jogue normalmente: faltam ${left} s` : 'Calculando…'}
          </span>
        )}
        {!measuring && data && !data.rodando && <span class="fps-hint">Abra o jogo para medir o FPS.</span>}
      </div>
      <p class="fps-hint">
        Mede a taxa com que o jogo apresenta quadros, não os quadros que a tela mostrou. Nada é carregado no jogo. 1% low: o FPS do quadro
        no percentil 99 do tempo de quadro (99% dos quadros vieram mais rápidos que isso). Travada: um quadro mais longo que 2,5× a mediana e
        com pelo menos 20 ms. Jogos em Vulkan ou OpenGL (como o Minecraft Java) não são medidos.
      </p>
      {latest && (
        <div class="fps-result" data-testid="fps-resultado">
          <p class="fps-when">
            Última captura · {when(latest.quando)}
            {latest.cortada && <strong> · cortada: o Windows perdeu eventos ou a captura encheu</strong>}
            {latest.fechou && <strong> · o jogo fechou antes do fim</strong>}
          </p>
          <dl class="fps-figs">
            {shown.map((f) => (
              <div key={f.id} data-figure={f.id}>
                <dt>{f.name}</dt>
                <dd>{f.format(latest)}</dd>
              </div>
            ))}
          </dl>
          <p class="fps-hint">{context(latest)}</p>
          <Chart c={latest} />
        </div>
      )}
      {caps.length === 1 && <p class="fps-hint">Uma captura só não tem comparação: meça de novo, na mesma cena, depois de mudar algo.</p>}
      {c && (
        <div class="fps-compare" data-testid="fps-comparacao">
          <p class="fps-hint">
            Uma cena, um mapa ou uma partida diferente muda o FPS mais que qualquer ajuste: compare duas capturas da mesma cena.
          </p>
          <div class="fps-pick">
            {(['antes', 'depois'] as const).map((k) => (
              <label key={k}>
                {k === 'antes' ? 'Antes' : 'Depois'}
                <select
                  value={c[k]}
                  onChange={(e) => setPair({ antes: c.antes, depois: c.depois, [k]: Number((e.target as HTMLSelectElement).value) })}
                >
                  {caps.map((cap, i) => (
                    <option key={i} value={i}>
                      {when(cap.quando)}
                    </option>
                  ))}
                </select>
              </label>
            ))}
          </div>
          <ul class="fps-rows">
            {shown.map((f) => {
              const v = c.figuras.find((x) => x.id === f.id);
              if (!v) return null;
              return (
                <li key={f.id} data-figure={f.id}>
                  <span class="fps-row-name">{f.name}</span>
                  <span class="fps-row-values">
                    {f.format(caps[c.antes])} → {f.format(caps[c.depois])}
                  </span>
                  <span class={`pill fps-pill-${tone[v.veredito]}`} data-verdict={v.veredito}>
                    {v.veredito}
                  </span>
                </li>
              );
            })}
          </ul>
          {(c.aplicados.length > 0 || c.desfeitos.length > 0) && (
            <p class="fps-hint">
              Ajustes que mudaram: {[...c.aplicados.map((k) => `+ ${tweakTitle(k)}`), ...c.desfeitos.map((k) => `− ${tweakTitle(k)}`)].join(' · ')}
            </p>
          )}
        </div>
      )}
    </div>
  );
}

// "Medir o ganho"'s part for the games: each game found, with its captures.
export function FpsOverview({ runner }: { runner: Runner }) {
  const [games, setGames] = useState<string[]>([]);
  useEffect(() => {
    getJSON<{ games: { id: string; found: boolean }[] }>('/api/games')
      .then((r) => setGames(r.games.filter((g) => g.found).map((g) => g.id)))
      .catch(() => setGames([]));
  }, []);
  return (
    <div class="fps-overview" data-testid="fps-visao">
      <h3>FPS no jogo</h3>
      {games.length === 0 ? (
        <p class="fps-hint">Nenhum jogo conhecido foi encontrado neste PC para medir o FPS.</p>
      ) : (
        games.map((g) => (
          <div key={g} class="fps-game">
            <h4>{nameOf(g)}</h4>
            <FpsCapture jogo={g} name={nameOf(g)} runner={runner} />
          </div>
        ))
      )}
    </div>
  );
}
