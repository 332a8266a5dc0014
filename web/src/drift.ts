// "O Windows desfez": what the program reports about tweaks Windows put back.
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
