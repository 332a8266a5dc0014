// The screens, in the order of the side menu. A screen is one entry here: its address, its
// title and what it shows.
import type { JSX } from 'preact';
import { DriftBanner } from '../components/DriftBanner';
import type { Runner } from '../runner';
import { Games } from './Games';
import { Diagnosis } from './Diagnosis';
import { Monitor } from './Monitor';
import { Optimization, type Reading } from './Optimization';
import { Startup } from './Startup';
import { Update } from './Update';

// What every screen gets from the shell: the last status reading, the action runner (with its
// live log) and a way to ask for a fresh status reading.
export interface ScreenProps {
  reading: Reading;
  runner: Runner;
  refresh: () => Promise<void>;
}

export interface ScreenDef {
  route: string;
  title: string;
  view: (p: ScreenProps) => JSX.Element;
}

export const screens: ScreenDef[] = [
  {
    route: 'otimizacao',
    title: 'Otimização',
    view: (p) => (
      <>
        <DriftBanner {...p} />
        <Optimization reading={p.reading} runner={p.runner} />
      </>
    ),
  },
  { route: 'jogos', title: 'Jogos', view: (p) => <Games runner={p.runner} /> },
  { route: 'diagnostico', title: 'Diagnóstico', view: (p) => <Diagnosis runner={p.runner} reading={p.reading} /> },
  { route: 'monitor', title: 'Monitor', view: () => <Monitor /> },
  { route: 'inicializacao', title: 'Inicialização', view: (p) => <Startup {...p} /> },
  { route: 'atualizacao', title: 'Atualização', view: () => <Update /> },
];
