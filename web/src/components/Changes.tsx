import type { Change } from '../catalog';

// "O que muda": every value or setting the tweak changes, with what this PC holds now where the
// program reads it. Closed until the player opens it.
export function Changes({ changes, id, open }: { changes: Change[]; id: string; open?: boolean }) {
  if (changes.length === 0) return null;
  const now = changes.some((c) => c.agora !== '');
  return (
    <details class="changes" data-testid="changes" open={open}>
      <summary>O que muda ({changes.length})</summary>
      <div class="changes-scroll">
        <table aria-label={`O que muda: ${id}`}>
          <thead>
            <tr>
              <th scope="col">O quê</th>
              <th scope="col">Passa a</th>
              {now && <th scope="col">Agora</th>}
            </tr>
          </thead>
          <tbody>
            {changes.flatMap((c, i) => [
              // The place once, above the lines that change something there.
              ...(c.onde !== '' && (i === 0 || changes[i - 1].onde !== c.onde)
                ? [
                    <tr key={`w${i}`} class="changes-where">
                      <td colSpan={now ? 3 : 2}>{c.onde}</td>
                    </tr>,
                  ]
                : []),
              <tr key={`c${i}`}>
                <td>{c.nome}</td>
                <td>{c.valor}</td>
                {now && <td>{c.agora}</td>}
              </tr>,
            ])}
          </tbody>
        </table>
      </div>
    </details>
  );
}
