// The startup screen: every program that opens with Windows, where it comes from, a switch for
// each (the same switch Task Manager's startup page shows) and the bulk switch-off of the heavy
// apps that can stay off.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { startupOffTitle } from '../catalog';
import { ResultSlot } from '../components/RunResult';
import { Switch } from '../components/Switch';
import { candidatesOf, keyOf, listStartup, nothingToSwitchOff, switchOffStartup, toggleStartup, type StartupItem } from '../startup';
import type { ScreenProps } from './index';
import './startup.css';

// Where an entry comes from, in plain words.
const places: Record<string, string> = {
  'HKCU|Run': 'Registro do usuário',
  'HKLM|Run': 'Registro do PC',
  'HKLM|Run32': 'Registro do PC (programas de 32 bits)',
  'HKCU|StartupFolder': 'Pasta Inicializar do usuário',
  'HKLM|StartupFolder': 'Pasta Inicializar de todos os usuários',
};

export function placeOf(loc: string): string {
  return places[loc] ?? loc;
}

// Long commands are cut in the middle of the folder: the program's file name and its options
// stay whole when they fit, so the player sees which program it is.
export function shorten(cmd: string, max = 96): string {
  const chars = Array.from(cmd);
  if (chars.length <= max) return cmd;
  const quoted = cmd.startsWith('"');
  const end = quoted ? cmd.indexOf('"', 1) : cmd.search(/\s/);
  const program = end < 0 ? cmd : cmd.slice(0, end);
  const nameAt = Math.max(program.lastIndexOf('\\'), program.lastIndexOf('/')) + 1;
  const tail = Array.from(cmd.slice(nameAt));
  const minHead = 12;
  if (nameAt > 0 && tail.length <= max - 1 - minHead) return `${chars.slice(0, max - 1 - tail.length).join('')}…${tail.join('')}`;
  const head = Math.ceil((max - 1) / 2);
  return `${chars.slice(0, head).join('')}…${chars.slice(chars.length - (max - 1 - head)).join('')}`;
}

// Windows' folder variables in the words its Explorer shows ("%ProgramFiles%\Toolbox" reads
// "Arquivos de Programas\Toolbox"); the exact command stays in the tooltip.
const folderWords: [RegExp, string][] = [
  [/%ProgramFiles\(x86\)%/gi, 'Arquivos de Programas (x86)'],
  [/%ProgramFiles%/gi, 'Arquivos de Programas'],
  [/%LOCALAPPDATA%/gi, 'AppData\\Local'],
  [/%APPDATA%/gi, 'AppData\\Roaming'],
  [/%(SystemRoot|windir)%/gi, 'Windows'],
  [/%ProgramData%/gi, 'ProgramData'],
];

export function readableCmd(cmd: string): string {
  return folderWords.reduce((t, [re, words]) => t.replace(re, words), cmd);
}

// A shortcut in a Startup folder by the program's name: "Spotify.lnk" reads "Spotify".
export function shownName(name: string): string {
  return name.replace(/\.(lnk|url|pif)$/i, '');
}

export function Startup({ runner }: ScreenProps) {
  const [items, setItems] = useState<StartupItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [pending, setPending] = useState<Set<string>>(new Set());
  const [failures, setFailures] = useState<Record<string, string>>({});
  // Only the newest listing is shown: an older one that answers late is dropped.
  const seq = useRef(0);
  // A ref, not state: two quick clicks in one frame must not both send a switch.
  const inFlight = useRef(new Set<string>());

  const load = useCallback(async () => {
    const me = ++seq.current;
    setLoading(true);
    try {
      const next = await listStartup();
      if (me !== seq.current) return;
      setItems(next);
      setError(null);
    } catch (e) {
      if (me === seq.current) setError(e instanceof Error ? e.message : String(e));
    } finally {
      if (me === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const toggle = async (item: StartupItem) => {
    const key = keyOf(item);
    if (inFlight.current.has(key)) return;
    inFlight.current.add(key);
    const on = !item.enabled;
    setPending((p) => new Set(p).add(key));
    setFailures(({ [key]: _, ...rest }) => rest);
    try {
      await toggleStartup(item, on);
      setItems((list) => list?.map((i) => (keyOf(i) === key ? { ...i, enabled: on } : i)) ?? list);
    } catch (e) {
      setFailures((f) => ({ ...f, [key]: e instanceof Error ? e.message : String(e) }));
    } finally {
      inFlight.current.delete(key);
      setPending((p) => {
        const next = new Set(p);
        next.delete(key);
        return next;
      });
    }
  };

  const switchOffSafe = async () => {
    if (!items) return;
    await switchOffStartup(runner, items);
    await load();
  };

  const busy = runner.busy !== null;
  const on = items?.filter((i) => i.enabled).length ?? 0;
  const candidates = items ? candidatesOf(items).length : 0;

  return (
    <div class="screen" data-screen="inicializacao">
      <header class="screen-head">
        <div>
          <h1>Inicialização</h1>
          <p class="screen-sub">Os programas que abrem junto com o Windows. Menos programas aqui, PC pronto mais cedo.</p>
        </div>
        {items && (
          <p class="summary" aria-live="polite" data-testid="startup-summary">
            {on} de {items.length} {items.length === 1 ? 'programa ligado' : 'programas ligados'}
          </p>
        )}
      </header>

      <p class="startup-note" data-testid="startup-note">
        Nada é apagado: desligar só impede o programa de abrir com o Windows. Tudo pode ser religado aqui ou no Gerenciador de
        Tarefas, na aba Inicializar.
      </p>

      <section aria-labelledby="sec-rapida">
        <h2 id="sec-rapida">Ação rápida</h2>
        <article class="card startup-bulk" data-action="startup_off">
          <div class="card-head">
            <h3 id="st-bulk">{startupOffTitle}</h3>
          </div>
          <p class="card-desc">
            Mostra os programas pesados conhecidos (marcados como <span class="pill pill-safe">pesado, pode desligar</span>) que ainda
            abrem com o Windows e desliga os que você deixar marcados. Programas de mouse, teclado, headset e áudio vêm desmarcados.
            Eles continuam instalados e abrem normalmente quando você quiser.
          </p>
          <div class="card-actions">
            <button
              type="button"
              class="btn btn-primary"
              disabled={busy || !items || candidates === 0}
              aria-describedby="st-bulk st-bulk-why"
              onClick={() => void switchOffSafe()}
            >
              {startupOffTitle}
            </button>
            <span class="startup-bulk-why" id="st-bulk-why" data-testid="bulk-why">
              {!items ? 'Lendo os programas…' : candidates === 0 ? nothingToSwitchOff : `Agora: ${candidates} ${candidates === 1 ? 'programa dispensável ligado' : 'programas dispensáveis ligados'}.`}
            </span>
          </div>
          <ResultSlot ids={['startup_off']} />
        </article>
      </section>

      <section aria-labelledby="sec-lista">
        <div class="startup-list-head">
          <h2 id="sec-lista">Programas</h2>
          <button type="button" class="btn btn-small" disabled={loading} onClick={() => void load()}>
            {loading ? 'Lendo…' : 'Atualizar lista'}
          </button>
        </div>
        {error && (
          <div class="notice notice-warn" role="alert" data-testid="startup-error">
            <p>Não foi possível ler os programas da inicialização: {error}</p>
            <button type="button" class="btn btn-small" disabled={loading} onClick={() => void load()}>
              Tentar de novo
            </button>
          </div>
        )}
        {!items && !error && <p class="section-sub">Lendo os programas…</p>}
        {items && items.length === 0 && <p class="startup-empty">Nenhum programa abre junto com o Windows.</p>}
        {items && items.length > 0 && (
          <ul class="startup-list" aria-busy={loading}>
            {items.map((item) => {
              const key = keyOf(item);
              const failure = failures[key];
              return (
                <li key={key} class={item.enabled ? 'startup-item' : 'startup-item startup-off'} data-name={item.name} data-loc={item.loc} data-enabled={item.enabled ? 'yes' : 'no'}>
                  <div class="startup-main">
                    <div class="startup-title">
                      <strong class="startup-name" title={item.name}>
                        {shownName(item.name)}
                      </strong>
                      {item.safe && <span class="pill pill-safe">pesado, pode desligar</span>}
                    </div>
                    <code class="startup-cmd" title={item.cmd}>
                      {shorten(readableCmd(item.cmd))}
                    </code>
                    <span class="startup-place">{placeOf(item.loc)}</span>
                    {failure && (
                      <p class="startup-failure" role="alert">
                        Não foi possível mudar: {failure}
                      </p>
                    )}
                  </div>
                  <Switch
                    checked={item.enabled}
                    aria-label={`${shownName(item.name)}: abre com o Windows`}
                    disabled={pending.has(key) || busy}
                    onClick={() => void toggle(item)}
                    data-testid="switch"
                    text={item.enabled ? 'Ligado' : 'Desligado'}
                  />
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
