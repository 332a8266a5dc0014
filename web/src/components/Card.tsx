// One card of a screen: a heading with an optional state badge, a description (its technical
// terms explained), optional notes, the buttons, each of which names the card's heading to
// assistive technology, and the result of the card's latest action under them.
import type { ComponentChildren } from 'preact';
import { ResultSlot, type Claim } from './RunResult';
import { Explained } from './Term';

export type Look = 'primary' | 'plain' | 'danger-outline';

export interface CardButton {
  label: string;
  look?: Look;
  onClick: () => void;
}

const lookClass: Record<Look, string> = {
  primary: 'btn btn-primary',
  plain: 'btn',
  'danger-outline': 'btn btn-danger-outline',
};

export function Card({
  kind,
  headingId,
  title,
  badge,
  desc,
  children,
  buttons,
  disabled,
  attrs,
  results,
  actionOf,
}: {
  kind: string; // the card's own classes, e.g. "tweak state-on"
  headingId: string;
  title: ComponentChildren;
  badge?: ComponentChildren;
  desc: ComponentChildren;
  children?: ComponentChildren; // between the description and the buttons
  buttons: CardButton[];
  disabled: boolean;
  attrs?: Record<string, string | boolean | undefined>; // data-* and aria-* of the card
  results?: Claim; // the actions whose result shows on this card, under its buttons
  actionOf?: (step: string) => string | null; // a failed step's own action, to try it again
}) {
  return (
    <article class={`card ${kind}`} {...attrs}>
      <div class="card-head">
        <h3 id={headingId}>
          <Explained text={title} />
        </h3>
        {badge}
      </div>
      <p class="card-desc">
        <Explained text={desc} />
      </p>
      {children}
      <div class="card-actions">
        {buttons.map((b) => (
          <button key={b.label} type="button" class={lookClass[b.look ?? 'plain']} disabled={disabled} aria-describedby={headingId} onClick={b.onClick}>
            {b.label}
          </button>
        ))}
      </div>
      {results && <ResultSlot ids={results} actionOf={actionOf} />}
    </article>
  );
}
