// The monitor screen: live load, temperatures and drives, five minutes of CPU, GPU and memory
// load, the heaviest programs, the programs that come back by themselves (how many, why, a way
// to block the cause and to forget them), and the blocked causes with a way back. While one
// action waits for its answer, every action button waits with it. It asks the program every 2 seconds,
// and only while the window is visible.
import { useEffect, useRef, useState } from 'preact/hooks';
import { ConfirmDialog } from '../components/ConfirmDialog';
import type { Confirm } from '../catalog';
import type { PendingConfirm } from '../runner';
import {
  blockCause,
  forget,
  getBlocked,
  getCount,
  getResumo,
  getWhy,
  killProgram,
  unblock,
  type Bloqueio,
  type Causa,
  type Resumo,
  type Volta,
} from '../monitor';
import './monitor.css';

const pollMs = 2000;
const windowMs = 5 * 60 * 1000;

interface Point {
  t: number;
  cpu: number;
  gpu: number | null;
  ram: number;
}

const num = (v: number, digits = 0) => v.toLocaleString('pt-BR', { maximumFractionDigits: digits, minimumFractionDigits: digits });
const gb = (bytes: number) => `${num(bytes / 2 ** 30, 1)} GB`;
const hour = (unix: number) => new Date(unix * 1000).toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' });
const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function Tile({ id, title, value, lines }: { id: string; title: string; value: string; lines: (string | null)[] }) {
  return (
    <article class="card mon-tile" data-tile={id}>
      <h3>{title}</h3>
      <p class="mon-value">{value}</p>
      {lines.filter(Boolean).map((l) => (
        <p class="mon-line" key={l}>
          {l}
        </p>
      ))}
    </article>
  );
}

// One line of load over the last five minutes, 0 to 100 %.
function Chart({ id, title, points, pick }: { id: string; title: string; points: Point[]; pick: (p: Point) => number | null }) {
  const now = points.length ? points[points.length - 1].t : 0;
  const xy = points
    .map((p) => [p.t, pick(p)] as const)
    .filter((p): p is readonly [number, number] => p[1] !== null)
    .map(([t, v]) => `${(((t - (now - windowMs)) / windowMs) * 300).toFixed(1)},${(60 - (Math.min(100, Math.max(0, v)) / 100) * 60).toFixed(1)}`);
  const last = points.length ? pick(points[points.length - 1]) : null;
  return (
    <figure class="card mon-chart" data-chart={id} data-points={xy.length}>
      <figcaption>
        {title} <span>{last === null ? '—' : `${num(last)} %`}</span>
      </figcaption>
      <svg viewBox="0 0 300 60" preserveAspectRatio="none" role="img" aria-label={`${title} nos últimos 5 minutos`}>
        <path class="mon-grid" d="M0 15H300M0 30H300M0 45H300" />
        {xy.length > 1 && <polyline points={xy.join(' ')} />}
      </svg>
    </figure>
  );
}

// What the latest close, block, forget or restore came to, and the row it belongs to: said on
// that row, or at the top of its list once the row is gone (a closed program, a restored
// entry).
export interface Said {
  t: string;
  at: string;
  bad: boolean;
  detail?: string; // the tool's exact words, for "Detalhes"
}
type Say = (t: string, at: string, bad?: boolean, detail?: string) => void;

function SaidHere({ said, at }: { said: Said | null; at: string }) {
  if (!said || said.at !== at) return null;
  return (
    <div class={said.bad ? 'mon-said mon-said-bad' : 'mon-said'} role="status" data-testid="said">
      <p>{said.t}</p>
      {said.detail && (
        <details>
          <summary>Detalhes</summary>
          <pre>{said.detail}</pre>
        </details>
      )}
    </div>
  );
}

// The list's own place for a result whose row is no longer there.
function SaidGone({ said, prefix, rows }: { said: Said | null; prefix: string; rows: string[] }) {
  if (!said || !said.at.startsWith(prefix) || rows.includes(said.at)) return null;
  return <SaidHere said={said} at={said.at} />;
}

// What blocking a cause switches off, asked first.
function blockQuestion(c: Causa): Confirm {
  const what =
    c.tipo === 'startup'
      ? `A entrada "${c.id}" deixa de abrir junto com o Windows (ela fica desligada na inicialização, não é apagada).`
      : c.tipo === 'task'
        ? `A tarefa agendada "${c.id.slice(c.id.lastIndexOf('\\') + 1)}" é desativada (${c.info}).`
        : `O serviço "${c.nome.replace(/^Serviço: /, '')}" passa a iniciar só quando for chamado, em vez de junto com o Windows.`;
  return {
    title: `Bloquear ${c.nome}?`,
    body: `${what} Dá para desfazer em "Bloqueados", nesta tela.`,
    accept: 'Bloquear',
  };
}

function Causes({
  volta,
  onBlocked,
  say,
  said,
  ask,
  acting,
}: {
  volta: Volta;
  onBlocked: () => void;
  say: Say;
  said: Said | null;
  ask: (c: Confirm) => Promise<boolean>;
  acting: boolean;
}) {
  const [causas, setCausas] = useState<Causa[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const load = () =>
    getWhy(volta).then(
      (r) => (setCausas(r.causas), setError(null)),
      (e) => setError(errText(e)),
    );
  useEffect(() => void load(), [volta.name]);
  if (error) return <p class="mon-empty">Não foi possível procurar as causas: {error}</p>;
  if (!causas) return <p class="mon-empty">Procurando o que abre este programa…</p>;
  if (causas.length === 0)
    return <p class="mon-empty">Nada no Windows abre este programa: ele volta porque outro programa o abre (veja "aberto por").</p>;
  return (
    <ul class="mon-causes">
      {causas.map((c, i) => {
        const at = `causa:${volta.name}:${c.tipo}:${c.id}`;
        return (
        <li key={`${c.tipo}-${c.id}-${i}`} data-cause={c.tipo}>
          <div>
            <strong>{c.nome}</strong>
            <span class="mon-line">
              {c.info}
              {c.ativo ? '' : ' · já desligado'}
            </span>
          </div>
          <button
            type="button"
            class="btn btn-small"
            disabled={!c.pode || busy || acting}
            title={!c.ativo ? 'Já está desligado.' : c.pode ? undefined : 'Faz parte do Windows e não pode ser bloqueado por aqui.'}
            onClick={async () => {
              if (!(await ask(blockQuestion(c)))) return;
              setBusy(true);
              try {
                const r = await blockCause(c, volta.name);
                say(r.ok ? `Bloqueado: ${c.nome}. Dá para desfazer em "Bloqueados".` : `Não foi possível bloquear: ${r.error}`, at, !r.ok);
                if (r.ok) onBlocked();
                await load();
              } catch (e) {
                say(`Não foi possível bloquear: ${errText(e)}`, at, true);
              } finally {
                setBusy(false);
              }
            }}
          >
            Bloquear
          </button>
          {c.ativo && !c.pode && <span class="mon-note">Parte do Windows</span>}
          <SaidHere said={said} at={at} />
        </li>
        );
      })}
    </ul>
  );
}

// The program's readings, asked for every pollMs while the window is visible: the summary,
// the five minutes of load, the count of programs that came back, and the blocked causes.
function useReadings() {
  const [data, setData] = useState<Resumo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [points, setPoints] = useState<Point[]>([]);
  const [blocked, setBlocked] = useState<Bloqueio[] | null>(null);
  const [count, setCount] = useState<number | null>(null);
  const alive = useRef(true);

  const loadBlocked = () => getBlocked().then((r) => alive.current && setBlocked(r.items), () => {});
  const loadCount = () => getCount().then((r) => alive.current && setCount(r.n), () => {});

  useEffect(() => {
    alive.current = true;
    let timer = 0;
    // The next request is planned when the last one has answered; a hidden window asks nothing.
    const tick = async () => {
      if (document.visibilityState === 'visible') {
        try {
          const r = await getResumo();
          if (!alive.current) return;
          setData(r);
          setError(null);
          const t = Date.now();
          setPoints((ps) => [
            ...ps.filter((p) => p.t > t - windowMs),
            { t, cpu: r.cpu, gpu: r.sens.gpuUse, ram: r.ramLoad },
          ]);
          await loadCount();
        } catch (e) {
          if (alive.current) setError(errText(e));
        }
      }
      if (alive.current) timer = window.setTimeout(tick, pollMs);
    };
    void tick();
    void loadBlocked();
    return () => {
      alive.current = false;
      clearTimeout(timer);
    };
  }, []);

  return { data, setData, error, points, blocked, loadBlocked, count, loadCount };
}

// "Agora": the tiles of load, temperatures and drives, and the five minutes of load.
function Now({ data, points }: { data: Resumo | null; points: Point[] }) {
  const s = data?.sens;
  const used = data ? data.ramTotal - data.ramFree : 0;
  return (
    <section aria-labelledby="sec-agora">
      <h2 id="sec-agora">Agora</h2>
      <div class="grid mon-tiles">
        <Tile
          id="cpu"
          title="Processador"
          value={data ? `${num(data.cpu)} %` : '—'}
          lines={[data?.cpuName || null, s?.cpuTemp != null ? `${num(s.cpuTemp)} °C` : null, s?.cpuMhz ? `${num(s.cpuMhz)} MHz` : null]}
        />
        <Tile
          id="ram"
          title="Memória"
          value={data ? `${data.ramLoad} %` : '—'}
          lines={[data ? `${gb(used)} de ${gb(data.ramTotal)} em uso` : null]}
        />
        <Tile
          id="gpu"
          title="Placa de vídeo"
          value={s?.gpuUse != null ? `${s.gpuUse} %` : '—'}
          lines={[
            s?.gpuName || null,
            s?.gpuTemp != null ? `${s.gpuTemp} °C` : null,
            s?.vramUsed != null && s.vramTotal != null ? `${num(s.vramUsed / 1024, 1)} de ${num(s.vramTotal / 1024, 1)} GB de VRAM` : null,
          ]}
        />
        {(data?.discos ?? []).map((d) => (
          <Tile
            key={d.l}
            id={`disco-${d.l[0]}`}
            title={`Disco ${d.l}`}
            value={`${gb(d.free)} livres`}
            lines={[`de ${gb(d.total)}`, s?.disk != null ? `Uso dos discos: ${s.disk} %` : null]}
          />
        ))}
      </div>
      {data && s?.cpuTemp == null && (
        <p class="mon-hint" data-testid="sensor-hint">
          Sem temperatura do processador: abra o LibreHardwareMonitor com o servidor web ligado (Options › Remote Web Server › Run) ou
          o HWiNFO com a memória compartilhada ativada, e ela aparece aqui.
        </p>
      )}
      <div class="grid mon-charts">
        <Chart id="cpu" title="Processador" points={points} pick={(p) => p.cpu} />
        <Chart id="gpu" title="Placa de vídeo" points={points} pick={(p) => p.gpu} />
        <Chart id="ram" title="Memória" points={points} pick={(p) => p.ram} />
      </div>
    </section>
  );
}

// The heaviest programs, each with a way to close it unless it is part of Windows.
function Top({ data, busy, onClose, said }: { data: Resumo | null; busy: boolean; onClose: (name: string) => void; said: Said | null }) {
  return (
    <section aria-labelledby="sec-top">
      <h2 id="sec-top">Programas mais pesados</h2>
      <p class="section-sub" data-testid="top-note">
        Só os programas que mais gastam, com os processos de mesmo nome somados
        {data ? ` (${data.top.reduce((n, t) => n + t.n, 0)} dos ${data.procs} processos do PC)` : ''}.
      </p>
      <SaidGone said={said} prefix="top:" rows={(data?.top ?? []).map((t) => `top:${t.name}`)} />
      <table class="mon-table" data-list="top">
        <thead>
          <tr>
            <th scope="col">Programa</th>
            <th scope="col">Processador</th>
            <th scope="col">Memória</th>
            <th scope="col">Processos</th>
            <th scope="col">
              <span class="sr-only">Ações</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {(data?.top ?? []).map((t) => [
            <tr key={t.name} data-name={t.name}>
              <th scope="row" title={t.path || undefined}>
                {t.name}
              </th>
              <td>{num(t.cpu, 1)} %</td>
              <td>{num(t.mem)} MB</td>
              <td>{t.n}</td>
              <td>
                {t.prot ? (
                  // Said on the row, not only in a tooltip: keyboard users see it too.
                  <span class="pill mon-windows" data-testid="do-windows">
                    do Windows
                    <span class="sr-only">: não pode ser fechado por aqui</span>
                  </span>
                ) : (
                  <button
                    type="button"
                    class="btn btn-small"
                    disabled={busy}
                    aria-label={`Fechar ${t.name}`}
                    onClick={() => onClose(t.name)}
                  >
                    Fechar
                  </button>
                )}
              </td>
            </tr>,
            said?.at === `top:${t.name}` && (
              <tr key={`${t.name}-said`} class="mon-said-row">
                <td colSpan={5}>
                  <SaidHere said={said} at={`top:${t.name}`} />
                </td>
              </tr>
            ),
          ])}
        </tbody>
      </table>
    </section>
  );
}

// The programs that came back by themselves: why, and a way to forget each.
function Voltas({
  data,
  count,
  open,
  setOpen,
  acting,
  restored,
  onForget,
  onBlocked,
  say,
  said,
  ask,
}: {
  data: Resumo | null;
  count: number | null;
  open: string | null;
  setOpen: (name: string | null) => void;
  acting: boolean;
  restored: number;
  onForget: (v: Volta) => void;
  onBlocked: () => void;
  say: Say;
  said: Said | null;
  ask: (c: Confirm) => Promise<boolean>;
}) {
  return (
    <section aria-labelledby="sec-voltas">
      <h2 id="sec-voltas">
        Programas que voltam sozinhos
        {data?.voltas && count ? (
          <span class="pill mon-count" data-testid="voltas-count" aria-label={`${count} ${count === 1 ? 'programa' : 'programas'}`}>
            {count}
          </span>
        ) : null}
      </h2>
      <p class="section-sub">Fecharam e abriram de novo em até 15 minutos.</p>
      <SaidGone said={said} prefix="volta:" rows={(data?.voltas ?? []).map((v) => `volta:${v.name}`)} />
      {!data?.voltas ? (
        <p class="mon-empty">Nenhum programa voltou sozinho desde que o RAZ Edevuradov abriu.</p>
      ) : (
        <ul class="mon-voltas">
          {data.voltas.map((v) => (
            <li key={v.name} class="card" data-volta={v.name}>
              <div class="card-head">
                <h3>{v.name}</h3>
                {v.byUser && <span class="pill pill-off">você tinha fechado</span>}
              </div>
              <p class="mon-line">
                Voltou {v.count} {v.count === 1 ? 'vez' : 'vezes'}, a última às {hour(v.last)}
                {v.parent ? ` · aberto por ${v.parent}` : ''}
                {v.running ? '' : ' · fechado agora'}
              </p>
              <div class="mon-acts">
                <button type="button" class="btn btn-small" aria-expanded={open === v.name} onClick={() => setOpen(open === v.name ? null : v.name)}>
                  Por quê?
                </button>
                <button
                  type="button"
                  class="btn btn-small"
                  disabled={acting}
                  title="Tira da lista; se voltar de novo, aparece outra vez."
                  onClick={() => onForget(v)}
                >
                  Esquecer
                </button>
              </div>
              <SaidHere said={said} at={`volta:${v.name}`} />
              {open === v.name && <Causes key={restored} volta={v} onBlocked={onBlocked} say={say} said={said} ask={ask} acting={acting} />}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// The blocked causes, each with a way back.
function Blocked({
  blocked,
  acting,
  onRestore,
  said,
}: {
  blocked: Bloqueio[] | null;
  acting: boolean;
  onRestore: (i: number, b: Bloqueio) => void;
  said: Said | null;
}) {
  const at = (b: Bloqueio) => `bloq:${b.tipo}:${b.id}:${b.quando}`;
  return (
    <section aria-labelledby="sec-bloq">
      <h2 id="sec-bloq">Bloqueados</h2>
      <SaidGone said={said} prefix="bloq:" rows={(blocked ?? []).map(at)} />
      {!blocked?.length ? (
        <p class="mon-empty">Nada bloqueado.</p>
      ) : (
        <ul class="mon-causes" data-list="blocked">
          {blocked.map((b, i) => (
            <li key={`${b.quando}-${i}`}>
              <div>
                <strong>{b.nome}</strong>
                <span class="mon-line">
                  Para {b.prog}, desde {new Date(b.quando * 1000).toLocaleString('pt-BR', { dateStyle: 'short', timeStyle: 'short' })}
                </span>
              </div>
              <button type="button" class="btn btn-small" disabled={acting} onClick={() => onRestore(i, b)}>
                Restaurar
              </button>
              <SaidHere said={said} at={at(b)} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function Monitor() {
  const { data, setData, error, points, blocked, loadBlocked, count, loadCount } = useReadings();
  const [open, setOpen] = useState<string | null>(null);
  const [said, setSaid] = useState<Said | null>(null);
  const say: Say = (t, at, bad = false, detail) => setSaid({ t, at, bad, detail });
  const [pending, setPending] = useState<PendingConfirm | null>(null);
  const [killing, setKilling] = useState<string | null>(null);
  // A restore or a forget waiting for its answer.
  const [acting, setActing] = useState(false);
  // Bumped by each restore, so that open causes are asked for again.
  const [restored, setRestored] = useState(0);

  // A question in the screen's own dialog; true when accepted.
  const ask = (confirm: Confirm) =>
    new Promise<boolean>((resolve) =>
      setPending({
        confirm,
        answer: (yes) => {
          setPending(null);
          resolve(yes);
        },
      }),
    );

  const close = (name: string) =>
    setPending({
      confirm: {
        title: `Fechar ${name}?`,
        body: 'Todos os processos com este nome serão encerrados, junto com os que eles abriram. O que não foi salvo neles será perdido.',
        accept: 'Fechar',
        danger: true,
      },
      answer: async (yes) => {
        setPending(null);
        if (!yes) return;
        setKilling(name);
        try {
          const r = await killProgram(name);
          say(r.ok ? `${name} foi fechado.` : `Não foi possível fechar ${name}: ${r.error}.`, `top:${name}`, !r.ok, r.detalhe);
        } catch (e) {
          say(`Não foi possível fechar ${name}: ${errText(e)}`, `top:${name}`, true);
        } finally {
          setKilling(null);
        }
      },
    });

  const forgetVolta = async (v: Volta) => {
    setActing(true);
    try {
      const r = await forget(v.name);
      say(r.ok ? `${v.name} saiu da lista.` : `Não foi possível esquecer ${v.name}: ${r.error}`, `volta:${v.name}`, !r.ok);
      if (r.ok) {
        if (open === v.name) setOpen(null);
        setData((d) => {
          if (!d?.voltas) return d;
          const rest = d.voltas.filter((x) => x.name !== v.name);
          return { ...d, voltas: rest.length ? rest : null };
        });
      }
    } catch (e) {
      say(`Não foi possível esquecer ${v.name}: ${errText(e)}`, `volta:${v.name}`, true);
    } finally {
      await loadCount();
      setActing(false);
    }
  };

  const restore = async (i: number, b: Bloqueio) => {
    setActing(true);
    try {
      const r = await unblock(i, b.prog);
      const at = `bloq:${b.tipo}:${b.id}:${b.quando}`;
      say(r.ok ? `Restaurado: ${b.nome}.` : `Não foi possível restaurar: ${r.error}`, at, !r.ok);
      if (r.ok) setRestored((n) => n + 1);
    } catch (e) {
      say(`Não foi possível restaurar: ${errText(e)}`, `bloq:${b.tipo}:${b.id}:${b.quando}`, true);
    } finally {
      await loadBlocked();
      setActing(false);
    }
  };

  return (
    <div class="screen" data-screen="monitor">
      <header class="screen-head">
        <div>
          <h1>Monitor</h1>
          <p class="screen-sub">O que o PC está fazendo agora, os programas mais pesados e os que voltam a abrir sozinhos.</p>
        </div>
        <p class="summary" aria-live="polite">
          {data ? `${data.procs} processos no PC · ligado há ${Math.floor(data.uptime / 3600)} h ${Math.floor((data.uptime % 3600) / 60)} min` : error ? 'Sem leitura' : 'Lendo…'}
        </p>
      </header>
      {error && (
        <div class="notice notice-warn" role="alert">
          <p>Não foi possível atualizar o monitor: {error}</p>
        </div>
      )}
      <Now data={data} points={points} />
      <Top data={data} busy={killing !== null || acting} onClose={close} said={said} />
      <Voltas
        data={data}
        count={count}
        open={open}
        setOpen={setOpen}
        acting={acting}
        restored={restored}
        onForget={(v) => void forgetVolta(v)}
        onBlocked={() => void loadBlocked()}
        say={say}
        said={said}
        ask={ask}
      />
      <Blocked blocked={blocked} acting={acting} onRestore={(i, b) => void restore(i, b)} said={said} />
      <ConfirmDialog pending={pending} />
    </div>
  );
}
