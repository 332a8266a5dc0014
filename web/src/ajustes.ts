// The tweaks of the optimization screen come from the program's own table ("/api/ajustes"):
// their ids, status keys, texts and what each one changes. Read at start and again with every
// status reading, so "O que muda" shows the values this PC holds now.
import { useEffect, useState } from 'preact/hooks';
import { getJSON } from './api';
import { riskLabel, tweakGroups, type Change, type Confirm, type Risk, type Tweak } from './catalog';

interface Served {
  grupos: { id: string; titulo: string }[];
  ajustes: {
    key: string;
    grupo: string;
    aplicar: string;
    desfazer: string;
    status: string;
    confere: boolean;
    titulo: string;
    efeito: string;
    risco: Risk;
    notaRisco: string;
    reinicia: boolean;
    muda: Change[];
    volta: Change[];
    aplicadoEm: number;
    aplicadoAqui: boolean;
    antes: boolean;
    pergunta?: { titulo: string; texto: string; aceitar: string };
  }[];
}

// Medium and high risk ask first, with what they change; the high ones in words of their own.
function questionOf(a: Served['ajustes'][number]): Confirm | undefined {
  if (a.pergunta) return { title: a.pergunta.titulo, body: a.pergunta.texto, accept: a.pergunta.aceitar, danger: a.risco === 'alto', changes: a.muda };
  if (a.risco === 'baixo') return undefined;
  return {
    title: `Aplicar "${a.titulo}"?`,
    body: `${riskLabel[a.risco]}: ${a.notaRisco}`,
    accept: 'Aplicar',
    changes: a.muda,
  };
}

export function fillTweaks(served: Served) {
  const groups = served.grupos.map((g) => ({
    id: g.id,
    title: g.titulo,
    tweaks: served.ajustes
      .filter((a) => a.grupo === g.id)
      .map(
        (a): Tweak => ({
          key: a.key,
          apply: a.aplicar,
          undo: a.desfazer,
          title: a.titulo,
          desc: a.efeito,
          risk: a.risco,
          riskNote: a.notaRisco,
          status: a.status !== '',
          checked: a.confere,
          restart: a.reinicia,
          changes: a.muda,
          undoChanges: a.volta,
          appliedAt: a.aplicadoEm,
          appliedHere: a.aplicadoAqui,
          saved: a.antes,
          confirm: questionOf(a),
        }),
      ),
  }));
  tweakGroups.splice(0, tweakGroups.length, ...groups);
}

// Loads the table whenever `when` changes; the number it returns changes with every load, so
// the screens that read tweakGroups are drawn again.
export function useAjustes(when: unknown): number {
  const [loaded, setLoaded] = useState(0);
  useEffect(() => {
    let live = true;
    getJSON<Served>('/api/ajustes')
      .then((served) => {
        if (!live) return;
        fillTweaks(served);
        setLoaded((n) => n + 1);
      })
      .catch(() => {
        // The reading notice already says when the program does not answer.
      });
    return () => {
      live = false;
    };
  }, [when]);
  return loaded;
}

// "Desfazer tudo" asks with the list of what it will undo: the tweaks this program applied.
function undoAllOf(here: Tweak[]): Confirm {
  return {
    title: 'Desfazer os ajustes?',
    body:
      here.length > 0
        ? 'Só o que este programa aplicou é desfeito; o que foi mudado por fora dele fica como está.'
        : 'Nenhum ajuste desta tela foi aplicado por este programa: só as opções por jogo e o Modo Jogo são desfeitos.',
    points: [
      ...(here.length > 0 ? [{ lead: `Vão ser desfeitos (${here.length}):`, text: `${here.map((t) => t.title).join(', ')}.` }] : []),
      {
        lead: 'Como volta:',
        text: 'onde o programa guardou o que este PC tinha antes, volta a isso; senão, ao padrão do Windows. Um valor que mudou depois de aplicado fica como está.',
      },
      {
        lead: 'Jogos e Modo Jogo:',
        text: 'as opções por jogo voltam ao padrão; o Modo Jogo deixa de constar como ligado, sem voltar o plano de energia de antes.',
      },
    ],
    foot: 'Pode levar alguns minutos. Reinicie o PC no fim para tudo valer.',
    accept: 'Desfazer tudo',
    danger: true,
  };
}

// Asked with what the program says now, read as the question opens.
export function undoAllConfirm(): Confirm {
  const applied = () => tweakGroups.flatMap((g) => g.tweaks).filter((t) => t.appliedHere);
  return {
    ...undoAllOf(applied()),
    prepare: async () => {
      try {
        fillTweaks(await getJSON<Served>('/api/ajustes'));
      } catch {
        // The list read last is shown.
      }
      return undoAllOf(applied());
    },
  };
}
