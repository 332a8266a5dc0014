// The screens, in the order of the side menu. A screen is one entry here: its address, its
// title and what it shows; a screen without a view yet says what is coming instead.
import type { JSX } from 'preact';
import type { Runner } from '../runner';
import { Monitor } from './Monitor';
import { Optimization, type Reading } from './Optimization';
import { soonScreens, type SoonScreen } from './Soon';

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
  view?: (p: ScreenProps) => JSX.Element;
  soon?: SoonScreen;
}

function soon(route: string): ScreenDef {
  const s = soonScreens.find((x) => x.route === route)!;
  return { route, title: s.title, soon: s };
}

export const screens: ScreenDef[] = [
  { route: 'otimizacao', title: 'Otimização', view: (p) => <Optimization reading={p.reading} runner={p.runner} /> },
  soon('jogos'),
  soon('diagnostico'),
  { route: 'monitor', title: 'Monitor', view: () => <Monitor /> },
  soon('inicializacao'),
  soon('atualizacao'),
];
