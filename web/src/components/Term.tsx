// A text with the first use of each technical term of the glossary explained: a small "?"
// beside it that shows one line of what it is (on click or key, and as its tooltip).
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { terms, type Term as TermDef } from '../glossary';

function Q({ word, term }: { word: string; term: TermDef }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      {word}
      <button type="button" class="term-q" title={term.says} aria-label={`O que é ${word}?`} aria-expanded={open} onClick={() => setOpen(!open)}>
        ?
      </button>
      {open && (
        <span class="term-says" role="note">
          {term.says}
        </span>
      )}
    </>
  );
}

export function Explained({ text }: { text: ComponentChildren }) {
  if (typeof text !== 'string') return <>{text}</>;
  // The first use of each term, in the order they come in the text.
  const found: { at: number; word: string; term: TermDef }[] = [];
  for (const term of terms) {
    const m = term.match.exec(text);
    if (m && !found.some((f) => m.index < f.at + f.word.length && f.at < m.index + m[0].length))
      found.push({ at: m.index, word: m[0], term });
  }
  if (found.length === 0) return <>{text}</>;
  found.sort((a, b) => a.at - b.at);
  const out: ComponentChildren[] = [];
  let from = 0;
  for (const f of found) {
    out.push(text.slice(from, f.at));
    out.push(<Q key={f.at} word={f.word} term={f.term} />);
    from = f.at + f.word.length;
  }
  out.push(text.slice(from));
  return <>{out}</>;
}
