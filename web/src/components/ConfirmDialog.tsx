// A modal question before an action runs. The native dialog keeps focus inside and closes on
// Escape; closing it in any way other than the accept button means "no".
import { useEffect, useRef } from 'preact/hooks';
import type { PendingConfirm } from '../runner';

export function ConfirmDialog({ pending }: { pending: PendingConfirm | null }) {
  const ref = useRef<HTMLDialogElement>(null);
  const accepted = useRef(false);

  useEffect(() => {
    const dlg = ref.current;
    if (!dlg || !pending) return;
    accepted.current = false;
    if (!dlg.open) dlg.showModal();
    // Risky actions start on "Cancelar", so a hurried Enter does no harm.
    const first = dlg.querySelector<HTMLButtonElement>(pending.confirm.danger ? '.js-cancel' : '.js-accept');
    first?.focus();
  }, [pending]);

  if (!pending) return null;
  const { confirm, answer } = pending;
  return (
    <dialog
      ref={ref}
      class={confirm.danger ? 'confirm danger' : 'confirm'}
      aria-labelledby="confirm-title"
      aria-describedby="confirm-body"
      onClose={() => answer(accepted.current)}
    >
      <h2 id="confirm-title">{confirm.title}</h2>
      <div id="confirm-body" class="confirm-body">
        <p>{confirm.body}</p>
        {confirm.points && (
          <ul class="confirm-points">
            {confirm.points.map((p, i) => (
              <li key={`${i}-${p.lead}`}>
                <strong>{p.lead}</strong> {p.text}
              </li>
            ))}
          </ul>
        )}
        {confirm.foot && <p>{confirm.foot}</p>}
      </div>
      <div class="confirm-buttons">
        <button type="button" class="btn js-cancel" onClick={() => ref.current?.close()}>
          {confirm.cancel ?? 'Cancelar'}
        </button>
        <button
          type="button"
          class={confirm.danger ? 'btn btn-danger js-accept' : 'btn btn-primary js-accept'}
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
