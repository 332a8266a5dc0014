// One word for each thing the player reads, on every screen and in the program's own lines,
// with a one-line explanation of each technical term (the "?" beside its first use). The
// table is glossary.json: the glossary test (tests/layout/glossary.mjs) reads it too, and
// fails when one of the synonyms in "avoid" is back in the page or in the program.
import table from './glossary.json';

export interface Word {
  use: string; // the one word
  avoid: RegExp[]; // its synonyms, never shown
}

export const words: Word[] = table.words.map((w: { use: string; avoid: string[]; flags?: string }) => ({
  use: w.use,
  avoid: w.avoid.map((a) => new RegExp(a, w.flags ?? '')),
}));

// Technical terms: what the "?" beside the first use of each says.
export interface Term {
  match: RegExp; // its first use in a text
  says: string;
}

export const terms: Term[] = table.terms.map((t: { match: string; flags?: string; says: string }) => ({
  match: new RegExp(t.match, t.flags ?? ''),
  says: t.says,
}));

// A number as the player reads it in Brazil: 24.099, 1,5.
export function number(n: number, decimals = 0): string {
  return n.toLocaleString('pt-BR', { maximumFractionDigits: decimals, minimumFractionDigits: 0 });
}

// A tool's failure as a sentence about what could not be done; the exact text stays for
// "Detalhes". `before` are the step's own lines before it (a script's "Não foi possível …"
// says it better than its exit code).
const toolWords: [RegExp, string][] = [
  [/^terminou com código -?\d+$/i, 'o Windows não terminou a mudança (a ferramenta dele parou com erro).'],
  [/^ShellExecute falhou/i, 'o Windows não abriu essa ferramenta.'],
  [/^atalho desconhecido/i, 'esse atalho não existe nesta versão do programa.'],
  [/^jogo n[aã]o foi encontrado neste PC/i, 'o jogo não foi encontrado neste PC.'],
  [/^jogo desconhecido/i, 'esse jogo não está na lista do programa.'],
  [/^arquivo de configuração não encontrado/i, 'o arquivo de configuração do jogo não foi encontrado. Abra o jogo uma vez, feche e tente de novo.'],
  [/\.reg: /i, 'o Windows recusou a mudança no Registro.'],
  [/^A[çc][aã]o desconhecida/i, 'essa ação não existe nesta versão do programa.'],
];

export function wordsOfError(line: string, before: string[] = []): { reason: string } {
  const msg = line.replace(/^\[ERRO\]\s*/, '').trim();
  const said = [...before].reverse().find((t) => /^Não foi possível /.test(t));
  for (const [re, words] of toolWords)
    if (re.test(msg)) {
      // The script's own sentence, without the tool's name in brackets.
      if (said && /^terminou com código/i.test(msg)) return { reason: said.replace(/\s*\([a-z0-9.]+\)/gi, '') };
      return { reason: words };
    }
  // Already our own words.
  return { reason: msg ? msg.charAt(0).toUpperCase() + msg.slice(1) : 'o motivo não foi informado.' };
}
