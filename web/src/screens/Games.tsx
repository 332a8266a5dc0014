// The games screen: the installed games with their three Windows settings and their light
// graphics preset, the games not found folded below, and the monitor's highest refresh rate
// tried with a 20-second confirmation. Every change runs as an action (with its line in the
// log) and the list is read again afterwards.
import { AutoGameMode } from '../components/AutoGameMode';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { getJSON } from '../api';
import { Card } from '../components/Card';
import { FpsCapture } from '../components/FpsCapture';
import { ResultSlot } from '../components/RunResult';
import { Switch } from '../components/Switch';
import { gfxConfirm, gfxPreview } from '../gfx';
import type { Runner } from '../runner';
import './games.css';

export interface GameRow {
  id: string;
  found: boolean;
  path?: string;
  prio: boolean;
  gpu: boolean;
  fso: boolean;
  gfx: boolean;
  gfxfound: boolean;
  gfxon: boolean;
}

export interface GamesReply {
  games: GameRow[];
  display?: { hz: number; maxHz: number };
}

const names: Record<string, string> = {
  cs2: 'CS2',
  valorant: 'VALORANT',
  fortnite: 'Fortnite',
  warzone: 'Warzone',
  pubg: 'PUBG',
  lol: 'League of Legends',
  apex: 'Apex Legends',
  r6: 'Rainbow Six Siege',
  rivals: 'Marvel Rivals',
  ow2: 'Overwatch 2',
  dota2: 'Dota 2',
  rl: 'Rocket League',
  eafc: 'EA FC',
  gtav: 'GTA V',
  freefire: 'Free Fire (emulador)',
  roblox: 'Roblox',
  minecraft: 'Minecraft',
};
export const nameOf = (id: string) => names[id] ?? id;

// Games found as a folder, not as one executable: the settings kept per executable path do
// not apply to them.
const folderOnly: Record<string, string> = {
  roblox: 'Placa de vídeo e tela cheia não se aplicam: o Roblox troca de pasta a cada atualização.',
  minecraft: 'Placa de vídeo e tela cheia não se aplicam: o Minecraft roda pelo Java (javaw.exe).',
};

type Setting = 'prio' | 'gpu' | 'fso';
const settings: { key: Setting; label: string; does: string; on: string; off: string }[] = [
  {
    key: 'prio',
    label: 'Prioridade alta de processador',
    does: 'O Windows dá ao jogo a vez no processador antes dos outros programas.',
    on: 'Prioridade alta de processador',
    off: 'Prioridade de processador normal',
  },
  {
    key: 'gpu',
    label: 'Placa de vídeo dedicada',
    does: 'Em PCs com duas placas, o jogo roda sempre na mais forte.',
    on: 'Usar a placa de vídeo dedicada',
    off: 'Placa de vídeo automática',
  },
  {
    key: 'fso',
    label: 'Otimizações de tela cheia desligadas',
    does: 'O jogo em tela cheia fala direto com a tela, sem o Windows no meio.',
    on: 'Otimizações de tela cheia desligadas',
    off: 'Otimizações de tela cheia no padrão',
  },
];

function SettingSwitch({
  game,
  s,
  checked,
  disabled,
  why,
  onChange,
}: {
  game: string;
  s: (typeof settings)[number];
  checked: boolean;
  disabled: boolean;
  why?: string; // the id of the text that says why it cannot be switched
  onChange: (on: boolean) => void;
}) {
  const id = `sw-${game}-${s.key}`;
  const does = `${id}-faz`;
  return (
    <div class="switch-row" data-switch={s.key}>
      <Switch
        id={id}
        checked={checked}
        aria-label={`${s.label} no ${nameOf(game)}`}
        aria-describedby={why ? `${why} ${does}` : does}
        disabled={disabled || !!why}
        onClick={() => onChange(!checked)}
      />
      <label for={id}>{s.label}</label>
      <span class="switch-does" id={does}>
        {s.does}
      </span>
    </div>
  );
}

function GameCard({ g, runner, reload }: { g: GameRow; runner: Runner; reload: () => void }) {
  const busy = runner.busy !== null;
  const run = async (id: string, label: string) => {
    await runner.run(id, label);
    reload();
  };
  // The preset asks first, listing what it will change in the game's files.
  const light = async () => {
    const confirm = gfxConfirm(nameOf(g.id), await gfxPreview(g.id));
    await runner.run(`gfx_${g.id}_apply`, `${nameOf(g.id)}: gráficos leves`, confirm);
    reload();
  };
  const toggle = (s: (typeof settings)[number], on: boolean) =>
    run(`g_${g.id}_${s.key}_${on ? 'on' : 'off'}`, `${nameOf(g.id)}: ${on ? s.on : s.off}`);
  // A game no longer found keeps only what can still be undone: its processor priority, kept
  // by executable name.
  const shown = g.found ? settings : settings.filter((s) => s.key === 'prio');
  const buttons = !g.found || !g.gfx
    ? []
    : g.gfxon
      ? [
          { label: 'Aplicar de novo', onClick: () => void light() },
          { label: 'Restaurar como estava', look: 'primary' as const, onClick: () => run(`gfx_${g.id}_restore`, `${nameOf(g.id)}: restaurar como estava`) },
        ]
      : [{ label: 'Gráficos leves', look: 'primary' as const, onClick: () => void light() }];
  return (
    <Card
      kind={`game${g.gfxon ? ' state-on' : ''}`}
      headingId={`gm-${g.id}`}
      title={nameOf(g.id)}
      badge={g.gfxon && <span class="pill pill-on">Gráficos leves</span>}
      desc={
        g.found ? (
          <>
            Encontrado em <span class="game-path">{g.path}</span>
          </>
        ) : (
          'Não encontrado neste PC, mas a prioridade alta de processador dele continua ligada no Windows.'
        )
      }
      disabled={busy || (g.found && g.gfx && !g.gfxfound && !g.gfxon)}
      attrs={{ 'data-game': g.id, 'data-gfx': !g.gfx ? 'none' : g.gfxon ? 'on' : g.gfxfound ? 'off' : 'missing', 'aria-busy': busy }}
      buttons={buttons}
    >
      <div class="switches">
        {shown.map((s) => (
          <SettingSwitch
            key={s.key}
            game={g.id}
            s={s}
            checked={g[s.key]}
            disabled={busy}
            why={g.found && s.key !== 'prio' && folderOnly[g.id] ? `why-${g.id}` : undefined}
            onChange={(on) => void toggle(s, on)}
          />
        ))}
      </div>
      {/* Right under the switches, the nearest place to both them and the graphics buttons. */}
      <ResultSlot ids={(id) => id.startsWith(`g_${g.id}_`) || id.startsWith(`gfx_${g.id}_`)} />
      {g.found && folderOnly[g.id] && (
        <p class="switch-why" id={`why-${g.id}`}>
          {folderOnly[g.id]}
        </p>
      )}
      {g.found && <FpsCapture jogo={g.id} name={nameOf(g.id)} runner={runner} />}
      {g.found && g.gfx && g.gfxon && <p class="game-note">Backup das configurações guardado ao lado do arquivo do jogo. A resolução não foi alterada.</p>}
      {g.found && g.gfx && !g.gfxon && !g.gfxfound && (
        <p class="game-note" data-testid="gfx-hint">
          Arquivo de configuração não encontrado: abra o jogo uma vez, feche e volte aqui.
        </p>
      )}
    </Card>
  );
}

type Trial =
  | { at: 'idle' }
  | { at: 'asking' }
  | { at: 'counting'; left: number; hz: number }
  | { at: 'done'; text: string; ok: boolean };

const trialSeconds = 20;

// Tries the monitor's highest rate: the program goes back by itself after 20 seconds unless
// the page says "keep" first.
function RefreshCard({ display, disabled, reload }: { display: { hz: number; maxHz: number }; disabled: boolean; reload: () => void }) {
  const [trial, setTrial] = useState<Trial>({ at: 'idle' });
  const from = useRef(display.hz);
  const timer = useRef(0);
  useEffect(() => () => clearInterval(timer.current), []);

  const stop = () => {
    clearInterval(timer.current);
    timer.current = 0;
  };
  const start = async () => {
    from.current = display.hz;
    setTrial({ at: 'asking' });
    try {
      const r = await getJSON<{ ok: boolean; hz?: number }>('/api/hz', { op: 'try' });
      if (!r.ok) {
        setTrial({ at: 'done', ok: false, text: 'O Windows não aceitou a mudança neste monitor. A taxa ficou como estava.' });
        return;
      }
      const hz = r.hz ?? display.maxHz;
      const endAt = Date.now() + trialSeconds * 1000;
      setTrial({ at: 'counting', left: trialSeconds, hz });
      timer.current = window.setInterval(() => {
        const left = Math.max(0, Math.ceil((endAt - Date.now()) / 1000));
        if (left > 0) {
          setTrial({ at: 'counting', left, hz });
          return;
        }
        stop();
        setTrial({ at: 'done', ok: false, text: `O tempo acabou: o monitor voltou para ${from.current} Hz.` });
        reload();
      }, 250);
    } catch (e) {
      setTrial({ at: 'done', ok: false, text: (e as Error).message });
    }
  };
  const answer = async (keep: boolean, hz: number) => {
    stop();
    try {
      await getJSON('/api/hz', { op: keep ? 'keep' : 'voltar' });
      setTrial(
        keep
          ? { at: 'done', ok: true, text: `Pronto: o monitor fica em ${hz} Hz.` }
          : { at: 'done', ok: false, text: `O monitor voltou para ${from.current} Hz.` },
      );
    } catch (e) {
      setTrial({ at: 'done', ok: false, text: (e as Error).message });
    }
    reload();
  };

  const counting = trial.at === 'counting' ? trial : null;
  return (
    <Card
      kind={`refresh${trial.at === 'done' && trial.ok ? ' state-on' : ''}`}
      headingId="hz-title"
      title="Taxa de atualização do monitor"
      desc={
        counting
          ? `O monitor está em ${counting.hz} Hz. A imagem está boa?`
          : display.hz < display.maxHz
            ? `Seu monitor está em ${display.hz} Hz e aceita ${display.maxHz} Hz.`
            : `Seu monitor está em ${display.hz} Hz, a maior taxa que ele aceita.`
      }
      disabled={disabled || trial.at === 'asking'}
      attrs={{ 'data-testid': 'hz-card', 'data-trial': trial.at }}
      buttons={
        counting
          ? [
              { label: 'Manter', look: 'primary', onClick: () => void answer(true, counting.hz) },
              { label: 'Voltar', onClick: () => void answer(false, counting.hz) },
            ]
          : trial.at === 'done' && trial.ok
            ? []
            : [{ label: `Testar ${display.maxHz} Hz`, look: 'primary', onClick: () => void start() }]
      }
    >
      {counting && (
        <p class="countdown" role="timer" aria-live="polite" data-testid="hz-countdown">
          Volta sozinho em {counting.left} s se você não confirmar.
        </p>
      )}
      {trial.at === 'done' && (
        <p class="game-note" role="status" data-testid="hz-result">
          {trial.text}
        </p>
      )}
    </Card>
  );
}

export function Games({ runner }: { runner: Runner }) {
  const [data, setData] = useState<GamesReply | null>(null);
  const [error, setError] = useState<string | null>(null);
  const loading = useRef(false);

  const reload = useCallback(async () => {
    if (loading.current) return;
    loading.current = true;
    try {
      setData(await getJSON<GamesReply>('/api/games'));
      setError(null);
    } catch (e) {
      setError((e as Error).message);
    } finally {
      loading.current = false;
    }
  }, []);
  useEffect(() => void reload(), [reload]);

  const found = data?.games.filter((g) => g.found) ?? [];
  // Games not found whose CPU priority is still set: shown with their switch, so it can be undone.
  const leftOn = data?.games.filter((g) => !g.found && g.prio) ?? [];
  const missing = data?.games.filter((g) => !g.found && !g.prio) ?? [];
  const display = data?.display;
  const busy = runner.busy !== null;
  // The refresh rate shows once the monitor could go higher, and stays through its trial and
  // its answer.
  const couldGoHigher = useRef(false);
  if (display && display.maxHz > display.hz) couldGoHigher.current = true;
  // Cards about the whole PC rather than one game, above the games: a new one joins this list.
  const pcCards = [
    display && couldGoHigher.current && <RefreshCard key="hz" display={display} disabled={busy} reload={() => void reload()} />,
  ].filter(Boolean);

  return (
    <div class="screen" data-screen="jogos">
      <header class="screen-head">
        <div>
          <h1>Jogos</h1>
          <p class="screen-sub">Ajustes do Windows para cada jogo instalado e gráficos mais leves, com backup das configurações.</p>
        </div>
        <p class="summary" aria-live="polite">
          {data ? `${found.length} de ${data.games.length} jogos encontrados` : error ? 'Lista indisponível' : 'Procurando jogos…'}
        </p>
      </header>

      {error && (
        <div class="notice notice-warn" role="alert">
          <p>Não foi possível ler a lista de jogos: {error}</p>
          <button type="button" class="btn btn-small" onClick={() => void reload()}>
            Tentar de novo
          </button>
        </div>
      )}

      <AutoGameMode />

      {pcCards.length > 0 && (
        <section aria-labelledby="sec-pc">
          <h2 id="sec-pc">Este PC</h2>
          <div class="grid">{pcCards}</div>
        </section>
      )}

      {data && (
        <section aria-labelledby="sec-found">
          <h2 id="sec-found">Jogos encontrados</h2>
          {found.length === 0 ? (
            <p class="section-sub">Nenhum dos jogos conhecidos foi encontrado neste PC.</p>
          ) : (
            <div class="grid">
              {found.map((g) => (
                <GameCard key={g.id} g={g} runner={runner} reload={() => void reload()} />
              ))}
            </div>
          )}
        </section>
      )}

      {leftOn.length > 0 && (
        <section aria-labelledby="sec-left">
          <h2 id="sec-left">Não encontrados, com ajuste ligado</h2>
          <div class="grid">
            {leftOn.map((g) => (
              <GameCard key={g.id} g={g} runner={runner} reload={() => void reload()} />
            ))}
          </div>
        </section>
      )}

      {data && (
        <details class="games-hint" open={found.length === 0} data-testid="games-hint">
          <summary>Meu jogo não apareceu?</summary>
          <p>
            O programa procura sozinho os jogos desta lista onde eles costumam ser instalados: nas bibliotecas da Steam, nos jogos
            instalados pelo Epic Games Launcher e em Arquivos de Programas, Games, Jogos, Epic Games e SteamLibrary na raiz de cada
            disco. Um jogo instalado em outra pasta, ou que não está na lista abaixo, não aparece.
          </p>
          <p>Depois de instalar ou mover um jogo, volte a esta tela para ele ser procurado de novo.</p>
        </details>
      )}

      {missing.length > 0 && (
        <details class="games-missing">
          <summary>Não encontrados neste PC ({missing.length})</summary>
          <ul>
            {missing.map((g) => (
              <li key={g.id} data-missing={g.id}>
                {nameOf(g.id)}
              </li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}
