// "Medir o ganho": the kept measurements, the first beside the latest with a verdict per
// figure (worked out by the program against each measurement's own noise), and the question
// "Aplicar recomendado" asks when the PC was never measured.
import { getJSON } from './api';
import { labelOf, tweakGroups, type Confirm } from './catalog';
import type { Runner } from './runner';

export interface Medicao {
  quando: number; // Unix seconds
  ajustes: string[]; // status keys applied at that moment
  timer: { p50: number; p99: number; max: number }; // µs of lateness
  cpu: { med: number; spread: number }; // µs per round; p90/p10
  disco?: { p50: number; p99: number }; // µs per read; absent when skipped
  carga: number; // % of the processor used by other programs
}

export type Veredito = 'melhor' | 'pior' | 'sem diferença medível';

export interface Comparacao {
  antes: number;
  depois: number;
  ocupado: { antes: boolean; depois: boolean };
  aplicados: string[];
  desfeitos: string[];
  figuras: { id: string; antes: number; depois: number; veredito: Veredito }[];
}

export interface Medicoes {
  items: Medicao[]; // newest first; the last is the first ever
  comparacao: Comparacao | null;
}

export async function getMedicoes(): Promise<Medicoes> {
  const r = await getJSON<Partial<Medicoes>>('/api/medicoes');
  return { items: Array.isArray(r.items) ? r.items : [], comparacao: r.comparacao ?? null };
}

// Whether the PC was measured; without an answer nothing is offered (true).
export async function wasMeasured(): Promise<boolean> {
  try {
    return (await getMedicoes()).items.length > 0;
  } catch {
    return true;
  }
}

export const offerMeasure: Confirm = {
  title: 'Medir antes de aplicar?',
  body:
    'Este PC ainda não tem nenhuma medição. Medir agora leva cerca de 20 segundos e não muda nada no PC. ' +
    'Depois dos ajustes, meça de novo em Diagnóstico › Medir o ganho para ver, número por número, o que mudou de verdade.',
  accept: 'Medir primeiro',
  cancel: 'Aplicar sem medir',
};

// Runs an action after its question; "recomendado" on a PC never measured first offers the
// measurement, so that there is a "before" to compare with. Either button goes on to the
// action's own question; Escape closes the offer and starts nothing.
export async function runOfferingMeasure(runner: Runner, id: string, confirm?: Confirm): Promise<void> {
  if (id === 'recomendado' && !(await wasMeasured()) && (await runner.run('medir', labelOf('medir'), offerMeasure)) === 'dismissed') return;
  await runner.run(id, labelOf(id), confirm);
}

// The figures in the order shown, each with its name and how its number reads.
export const figures: { id: string; name: string; hint: string; format: (v: number) => string }[] = [
  { id: 'timer.p50', name: 'Atraso do relógio, típico', hint: 'mediana dos despertares pedidos a cada 1 ms', format: micro },
  { id: 'timer.p99', name: 'Atraso do relógio, picos', hint: '1% piores despertares', format: micro },
  { id: 'timer.max', name: 'Atraso do relógio, pior caso', hint: 'o maior atraso medido', format: micro },
  { id: 'cpu.med', name: 'Processador, tempo de um trabalho fixo', hint: 'mediana das repetições', format: micro },
  { id: 'cpu.spread', name: 'Processador, variação', hint: 'p90 ÷ p10: 1,00× é perfeitamente estável', format: ratio },
  { id: 'disco.p50', name: 'Disco do sistema, leitura típica', hint: 'mediana das leituras de 4 KiB sem cache', format: micro },
  { id: 'disco.p99', name: 'Disco do sistema, leituras lentas', hint: '1% mais lentas', format: micro },
];

function num(v: number, digits: number): string {
  return v.toLocaleString('pt-BR', { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

// Microseconds, as milliseconds from one millisecond up.
export function micro(us: number): string {
  return us >= 1000 ? `${num(us / 1000, 2)} ms` : `${num(us, 1)} µs`;
}

export function ratio(v: number): string {
  return `${num(v, 2)}×`;
}

export function figureValue(m: Medicao, id: string): number | undefined {
  const [group, name] = id.split('.');
  const g = (m as unknown as Record<string, Record<string, number> | undefined>)[group];
  return g?.[name];
}

export function when(unix: number): string {
  return new Date(unix * 1000).toLocaleString('pt-BR', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

// A tweak's title for its status key; the key itself when the catalogue has none.
export function tweakTitle(key: string): string {
  for (const g of tweakGroups) for (const t of g.tweaks) if (t.key === key) return t.title;
  return key;
}

// One sentence over the verdicts, never claiming more than they show.
export function comparisonSummary(c: Comparacao): string {
  const better = c.figuras.filter((f) => f.veredito === 'melhor').length;
  const worse = c.figuras.filter((f) => f.veredito === 'pior').length;
  if (better === 0 && worse === 0) return 'Sem diferença medível entre a primeira medição e a última.';
  const parts = [];
  if (better) parts.push(`${better} ${better === 1 ? 'número melhorou' : 'números melhoraram'}`);
  if (worse) parts.push(`${worse} ${worse === 1 ? 'piorou' : 'pioraram'}`);
  return `${parts.join(' e ')} além da variação das próprias medições.`;
}
