// What the program says about a newer version, shared by the shell (the banner of a forced
// update, the restart message) and the "Atualização" screen: one store, one check at start.
import { useEffect, useState } from 'preact/hooks';
import { ApiError, getJSON } from './api';

// "/api/update": "atual" always; the rest only when the manifest could be had.
export interface UpdateReply {
  atual: string;
  versao?: string;
  notas?: string;
  update?: boolean;
  forced?: boolean;
}

// "applying": the program downloads, checks and puts the new copy in place; "restarting": it
// did, and is about to end and start the new copy.
export type Phase = 'idle' | 'applying' | 'restarting';

export interface UpdateState {
  reply: UpdateReply | null;
  checkError: string | null;
  checking: boolean;
  phase: Phase;
  applyError: string | null;
  // The download page's address when the program could not open it in the player's browser:
  // shown to be copied.
  downloadAddress: string | null;
}

let state: UpdateState = {
  reply: null,
  checkError: null,
  checking: false,
  phase: 'idle',
  applyError: null,
  downloadAddress: null,
};
const listeners = new Set<() => void>();

function set(next: Partial<UpdateState>) {
  state = { ...state, ...next };
  for (const fn of listeners) fn();
}

const messageOf = (e: unknown) => (e instanceof ApiError || e instanceof Error ? e.message : String(e));

export function useUpdate(): UpdateState {
  const [, redraw] = useState(0);
  useEffect(() => {
    const fn = () => redraw((n) => n + 1);
    listeners.add(fn);
    return () => void listeners.delete(fn);
  }, []);
  return state;
}

// The program gives up on the update server after 8 seconds.
export async function checkUpdate(): Promise<void> {
  if (state.checking) return;
  set({ checking: true });
  try {
    set({ reply: await getJSON<UpdateReply>('/api/update', {}, 20000), checkError: null });
  } catch (e) {
    set({ checkError: messageOf(e) });
  } finally {
    set({ checking: false });
  }
}

// The download may take minutes on a slow line: the program allows itself five.
export async function applyUpdate(): Promise<void> {
  if (state.phase !== 'idle') return;
  set({ phase: 'applying', applyError: null });
  try {
    const r = await getJSON<{ ok: boolean; error?: string }>('/api/update/apply', {}, 330000);
    if (r.ok) set({ phase: 'restarting' });
    else set({ phase: 'idle', applyError: r.error || 'erro desconhecido' });
  } catch (e) {
    set({ phase: 'idle', applyError: messageOf(e) });
  }
}

export function openDownloadPage(): void {
  getJSON<{ ok: boolean; endereco?: string }>('/api/update/open').then(
    (r) => set({ downloadAddress: r.ok ? null : (r.endereco ?? null) }),
    () => {
      // The connection banner tells the user.
    },
  );
}
