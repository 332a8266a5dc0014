// "O Windows desfez" and "Restaurar como estava": what the program reports about tweaks Windows
// put back, and which tweaks keep a copy of what the PC had before them.
import { useEffect, useState } from 'preact/hooks';
import { getJSON } from './api';

// A tweak applied here that the status no longer shows applied.
export interface Undone {
  chave: string; // the status key (the card's key)
  acao: string; // the action that applies it again
  desde: number; // Unix seconds of the application
}

export async function getUndone(): Promise<Undone[]> {
  return (await getJSON<{ items: Undone[] }>('/api/desfeitos')).items ?? [];
}

// Forgets one tweak, or every reported one.
export async function ignoreUndone(chave?: string): Promise<void> {
  await getJSON('/api/desfeitos/ignorar', chave ? { chave } : {});
}

// The keys of the tweaks with a saved copy; read again whenever the status is (after every action).
export function useSnapshots(readAt: number | null): Set<string> {
  const [keys, setKeys] = useState<Set<string>>(new Set());
  useEffect(() => {
    let live = true;
    getJSON<{ items: string[] }>('/api/antes')
      .then((r) => live && setKeys(new Set(r.items ?? [])))
      .catch(() => {
        // Without an answer the cards simply offer no restore.
      });
    return () => {
      live = false;
    };
  }, [readAt]);
  return keys;
}
