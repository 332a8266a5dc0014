// The page's only way to the program: the loopback API of the server that served it.
// The window's address carries a one-time code ("c"), which the page exchanges on its first
// load for the access token (startSession); without the token every call is refused. The
// address in the browser's history is spent by then. The token is kept for this tab only
// (sessionStorage), so that reloading the page keeps working.

export let token = '';

const kSession = 'raz.sessao';

// Learns the token: from this tab's earlier load of the same address, or by spending the code.
export async function startSession(): Promise<void> {
  const code = new URLSearchParams(location.search).get('c') ?? '';
  if (!code) return;
  try {
    const kept = JSON.parse(sessionStorage.getItem(kSession) ?? 'null') as { c?: string; t?: string } | null;
    if (kept?.c === code && kept.t) {
      token = kept.t;
      return;
    }
  } catch {
    // Nothing usable kept: ask the program.
  }
  try {
    const res = await fetch(`/api/sessao?c=${encodeURIComponent(code)}`, { cache: 'no-store' });
    if (!res.ok) return;
    const got = (await res.json()) as { token?: unknown };
    if (typeof got.token !== 'string') return;
    token = got.token;
    sessionStorage.setItem(kSession, JSON.stringify({ c: code, t: token }));
  } catch {
    // The program is not there: the banner says so.
  }
}

// How the program answers, as the shell shows it.
export type Conn = 'ok' | 'down' | 'forbidden';

type Listener = (c: Conn) => void;
const listeners = new Set<Listener>();
let conn: Conn = 'ok';

export function connState(): Conn {
  return conn;
}

export function onConn(fn: Listener): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

function setConn(c: Conn) {
  if (c === conn) return;
  conn = c;
  for (const fn of listeners) fn(c);
}

export class ApiError extends Error {}

// A call that hangs is as bad as one refused: give up after a while and say so.
async function call(path: string, params: Record<string, string>, timeoutMs: number): Promise<Response> {
  const url = new URL(path, location.origin);
  for (const [k, v] of Object.entries(params)) url.searchParams.set(k, v);
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  let res: Response;
  try {
    res = await fetch(url, { headers: { 'X-Token': token }, cache: 'no-store', signal: abort.signal });
  } catch {
    setConn('down');
    throw new ApiError('O programa não respondeu.');
  } finally {
    clearTimeout(timer);
  }
  if (res.status === 403) {
    setConn('forbidden');
    throw new ApiError('Acesso recusado pelo programa.');
  }
  if (!res.ok) throw new ApiError(`O programa respondeu com erro ${res.status}.`);
  setConn('ok');
  return res;
}

export async function getJSON<T>(path: string, params: Record<string, string> = {}, timeoutMs = 60000): Promise<T> {
  const res = await call(path, params, timeoutMs);
  try {
    return (await res.json()) as T;
  } catch {
    throw new ApiError('Resposta inválida do programa.');
  }
}

// The status dictionary: booleans, except "modojogo" (Unix seconds since Game Mode went on, 0 when off).
export type Status = Record<string, boolean | number>;

export interface Info {
  ramGB: number;
  admin: boolean;
  // The account the program runs as, when it is not the desktop's (an administrator's password
  // typed for a standard user): what the screens show is that account's.
  outraConta?: string;
  status: Status;
}

export function getInfo(): Promise<Info> {
  return getJSON<Info>('/api/info');
}

export async function ping(): Promise<void> {
  try {
    await call('/api/ping', {}, 4000);
  } catch {
    // The banner tells the user; the next beat tries again.
  }
}

// The window's sign of life is one event stream that the page holds open: a hidden page's
// timers are throttled by the browser (a minimized window, or one covered by a fullscreen
// game), a stream pushed by the program is not. Each load of the page names itself, so that
// its "bye" drops only its own stream. The beat is for a program that cannot stream; like
// every poll it rests while the page is hidden and catches up when it is shown.
const pageName = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');

export function startHeartbeat(intervalMs = 5000): void {
  // Reconnects by itself when the stream drops; the program says how soon.
  new EventSource(`/api/live?w=${pageName}&t=${encodeURIComponent(token)}`);
  whileVisible(() => void ping(), intervalMs);
  addEventListener('pagehide', bye);
}

export function bye(): void {
  navigator.sendBeacon(`/api/bye?w=${pageName}&t=${encodeURIComponent(token)}`);
}

// Runs fn now and every intervalMs while the page is visible; hidden, it rests, and it runs
// at once when the page is shown again. Returns the way to stop it.
export function whileVisible(fn: () => void, intervalMs: number): () => void {
  let timer = 0;
  const plan = () => {
    clearInterval(timer);
    timer = 0;
    if (document.visibilityState !== 'visible') return;
    fn();
    timer = window.setInterval(fn, intervalMs);
  };
  document.addEventListener('visibilitychange', plan);
  plan();
  return () => {
    document.removeEventListener('visibilitychange', plan);
    clearInterval(timer);
  };
}

export type LineKind = 'ok' | 'err' | 'info' | 'out';

export interface Line {
  k: LineKind;
  t: string;
}

// How many actions this page has running. The program finishes an action even when the window
// is closed in the middle of it, but the player is told before closing: the page says it, and
// the browser asks before leaving (with its own words, and only after a click on the page).
let running = 0;
const runningListeners = new Set<(n: number) => void>();

export function onRunning(fn: (n: number) => void): () => void {
  runningListeners.add(fn);
  fn(running);
  return () => runningListeners.delete(fn);
}

function setRunning(n: number) {
  running = n;
  for (const fn of runningListeners) fn(n);
}

addEventListener('beforeunload', (ev) => {
  if (running > 0) ev.preventDefault();
});

// Told when the page switches automatic Game Mode, for what depends on it elsewhere.
export const autoChanged = 'raz-auto';

// How a stream ended: with the "done" event, cut after the program took it ("lost": the
// action may go on there), or refused before the program answered at all ("refused":
// nothing started).
export type RunEnd = 'done' | 'lost' | 'refused';

// Runs one action on "/api/run" and hands over each progress line as it arrives. EventSource
// cannot send headers, so the token goes in "t". It is closed on the first error: left open it
// would reconnect by itself and run the action a second time.
export function runAction(id: string, onLine: (line: Line) => void): Promise<RunEnd> {
  return new Promise((resolve) => {
    const url = `/api/run?a=${encodeURIComponent(id)}&t=${encodeURIComponent(token)}`;
    const es = new EventSource(url);
    setRunning(running + 1);
    let open = true;
    let opened = false;
    es.onopen = () => {
      opened = true;
    };
    const finish = (end: RunEnd) => {
      es.close();
      if (open) setRunning(running - 1);
      open = false;
      resolve(end);
    };
    es.onmessage = (ev: MessageEvent<string>) => {
      onLine(parseLine(ev.data));
    };
    es.addEventListener('done', () => {
      setConn('ok');
      finish('done');
    });
    es.onerror = () => {
      finish(opened ? 'lost' : 'refused');
      void ping();
    };
  });
}

const kinds: readonly LineKind[] = ['ok', 'err', 'info', 'out'];

export function parseLine(data: string): Line {
  try {
    const o = JSON.parse(data) as { k?: unknown; t?: unknown };
    const k = kinds.includes(o.k as LineKind) ? (o.k as LineKind) : 'out';
    return { k, t: typeof o.t === 'string' ? o.t : String(o.t ?? '') };
  } catch {
    return { k: 'out', t: data };
  }
}
