// Above the optimization screen: the tweaks applied here that Windows put back since (usually an
// update), with one click to apply them again or to stop reporting them.
import { useEffect, useState } from 'preact/hooks';
import { labelOf, tweakGroups } from '../catalog';
import { getUndone, ignoreUndone, type Undone } from '../drift';
import type { ScreenProps } from '../screens';

export function DriftBanner({ reading, runner }: ScreenProps) {
  const [items, setItems] = useState<Undone[]>([]);
  // Read again with every status reading, so the banner follows what the actions changed.
  useEffect(() => {
    let live = true;
    getUndone()
      .then((list) => live && setItems(list))
      .catch(() => {
        // The reading notice already says when the program does not answer.
      });
    return () => {
      live = false;
    };
  }, [reading.at]);
  if (items.length === 0) return null;

  const tweaks = tweakGroups.flatMap((g) => g.tweaks);
  const known = items.map((u) => ({ u, t: tweaks.find((t) => t.key === u.chave) }));
  const n = items.length;
  const reapply = async () => {
    for (const { u, t } of known) await runner.run(u.acao, labelOf(u.acao), t?.confirm);
  };
  const ignore = async () => {
    try {
      await ignoreUndone();
      setItems([]);
    } catch {
      // Left as it is; the next reading shows it again.
    }
  };
  return (
    <section class="notice drift" role="status" aria-labelledby="drift-title" data-testid="drift">
      <div class="drift-text">
        <h2 id="drift-title">
          O Windows desfez {n} {n === 1 ? 'ajuste' : 'ajustes'} desde a última vez
        </h2>
        <ul class="drift-list">
          {known.map(({ u, t }) => (
            <li key={u.chave} data-key={u.chave}>
              {t?.title ?? u.chave}
            </li>
          ))}
        </ul>
        <p class="drift-why">Isso costuma acontecer depois de uma atualização do Windows.</p>
      </div>
      <div class="drift-actions">
        <button type="button" class="btn btn-primary" disabled={runner.busy !== null} onClick={() => void reapply()}>
          Aplicar de novo
        </button>
        <button type="button" class="btn" disabled={runner.busy !== null} onClick={() => void ignore()}>
          Ignorar
        </button>
      </div>
    </section>
  );
}
