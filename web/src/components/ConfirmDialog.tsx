// A modal question before an action runs. The native dialog keeps focus inside and closes on
// Escape; closing it in any way other than the accept button means "no", and Escape (or any
// close but the two buttons) says so apart from the other button, which may mean "go on
// without it".
import { useEffect, useRef, useState } from 'preact/hooks';
import type { PendingConfirm } from '../runner';
import { Changes } from './Changes';

export function ConfirmDialog({ pending }: { pending: PendingConfirm | null }) {
  const ref = useRef<HTMLDialogElement>(null);
  const accepted = useRef(false);
  const cancelled = useRef(false);
  // The ticked keys of a question with choices; read when the dialog closes.
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const tickedRef = useRef(ticked);
  tickedRef.current = ticked;

  useEffect(() => {
    const dlg = ref.current;
    if (!dlg || !pending) return;
    accepted.current = false;
    cancelled.current = false;
    const first = new Set((pending.confirm.choices ?? []).filter((c) => c.checked).map((c) => c.key));
    tickedRef.current = first;
    setTicked(first);
    if (!dlg.open) dlg.showModal();
    // Risky actions start on "Cancelar", so a hurried Enter does no harm.
    const focus = dlg.querySelector<HTMLElement>(pending.confirm.danger ? '.js-cancel' : pending.confirm.choices ? '.confirm-choices input' : '.js-accept');
    focus?.focus();
  }, [pending]);

  if (!pending) return null;
  const { confirm, answer } = pending;
  return (
    <dialog
      ref={ref}
      class={confirm.danger ? 'confirm danger' : 'confirm'}
      aria-labelledby="confirm-title"
      aria-describedby="confirm-body"
      onClose={() => answer(accepted.current, confirm.choices ? [...tickedRef.current] : undefined, cancelled.current ? 'cancel' : 'dismiss')}
    >
      <h2 id="confirm-title">{confirm.title}</h2>
      <div id="confirm-body" class="confirm-body">
        {confirm.changes && <Changes changes={confirm.changes} id={confirm.title} open />}
        {confirm.body && <p>{confirm.body}</p>}
        {confirm.points && (
          <ul class="confirm-points">
            {confirm.points.map((p, i) => (
              <li key={`${i}-${p.lead}`}>
                <strong>{p.lead}</strong> {p.text}
              </li>
            ))}
          </ul>
        )}
        {confirm.choices && (
          <fieldset class="confirm-choices">
            <legend class="sr-only">{confirm.title}</legend>
            {confirm.choices.map((c) => (
              <label key={c.key} class="confirm-choice">
                <input
                  type="checkbox"
                  checked={ticked.has(c.key)}
                  onChange={(e) => {
                    const on = e.currentTarget.checked;
                    setTicked((t) => {
                      const next = new Set(t);
                      if (on) next.add(c.key);
                      else next.delete(c.key);
                      return next;
                    });
                  }}
                />
                <span>
                  <span class="confirm-choice-label">{c.label}</span>
                  {c.note && <span class="confirm-choice-note">{c.note}</span>}
                </span>
              </label>
            ))}
          </fieldset>
        )}
        {confirm.foot && <p>{confirm.foot}</p>}
      </div>
      <div class="confirm-buttons">
        <button
          type="button"
          class="btn js-cancel"
          onClick={() => {
            cancelled.current = true;
            ref.current?.close();
          }}
        >
          {confirm.cancel ?? 'Cancelar'}
        </button>
        <button
          type="button"
          class={confirm.danger ? 'btn btn-danger js-accept' : 'btn btn-primary js-accept'}
          disabled={confirm.choices !== undefined && ticked.size === 0}
          onClick={() => {
            accepted.current = true;
            ref.current?.close();
          }}
        >
          {confirm.accept}
        </button>
      </div>
    </dialog>
  );
}
