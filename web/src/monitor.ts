// The monitor's calls to the program: the live summary, why a program comes back, closing a
// program, forgetting a returning one, blocking and restoring causes.
import { getJSON } from './api';

export interface Sens {
  cpuTemp: number | null;
  cpuSrc?: string;
  cpuPerf: number | null;
  cpuMhz: number | null;
  gpuUse: number | null;
  gpuTemp: number | null;
  gpuName?: string;
  vramUsed: number | null;
  vramTotal: number | null;
  gpuPower: number | null;
  gpuFan: number | null;
  disk: number | null;
}

export interface Disco {
  l: string;
  free: number;
  total: number;
}

export interface TopItem {
  name: string;
  path: string;
  cpu: number;
  mem: number;
  n: number;
  pid: number;
  prot: boolean;
}

export interface Volta {
  name: string;
  path: string;
  count: number;
  last: number;
  parent: string;
  byUser: boolean;
  running: boolean;
  instances: number;
}

export interface Resumo {
  cpu: number;
  cpuName: string;
  ramTotal: number;
  ramFree: number;
  ramLoad: number;
  sens: Sens;
  discos: Disco[] | null;
  uptime: number;
  procs: number;
  top: TopItem[];
  voltas: Volta[] | null;
  agora: number;
}

export interface Causa {
  tipo: string;
  id: string;
  loc: string;
  nome: string;
  info: string;
  ativo: boolean;
  pode: boolean;
}

export interface Bloqueio {
  tipo: string;
  id: string;
  loc?: string;
  nome: string;
  antes?: string;
  prog: string;
  quando: number;
}

export interface Reply {
  ok: boolean;
  error?: string;
  detalhe?: string; // the tool's exact words, when they are not the player's
}

export const getResumo = () => getJSON<Resumo>('/api/monitor', {}, 15000);
export const getWhy = (v: Volta) => getJSON<{ causas: Causa[] }>('/api/monitor/why', { name: v.name, path: v.path });
export const killProgram = (name: string) => getJSON<Reply>('/api/monitor/kill', { name });
export const blockCause = (c: Causa, prog: string) =>
  getJSON<Reply>('/api/monitor/block', { tipo: c.tipo, id: c.id, loc: c.loc, nome: c.nome, prog });
export const getBlocked = () => getJSON<{ items: Bloqueio[] }>('/api/monitor/blocked');
// The entry's program goes along: an entry that moved in the meantime is refused, not restored.
export const unblock = (i: number, prog: string) => getJSON<Reply>('/api/monitor/unblock', { i: String(i), prog });
export const getCount = () => getJSON<{ n: number }>('/api/monitor/count');
export const forget = (name: string) => getJSON<Reply>('/api/monitor/clear', { name });
