// "Modo Jogo automático": the option's switch and what the automatic mode did lately, in the
// player's local time. The list is read again every few seconds while it is shown.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { ApiError, autoChanged, getJSON, whileVisible } from '../api';
import { usePesados } from '../pesados';
import { Switch } from './Switch';
import './autogame.css';

interface Item {
  quando: number;
  texto: string;
}

const hora = (unix: number) =>
  new Date(unix * 1000).toLocaleString('pt-BR', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit' });

export function AutoGameMode() {
  const [on, setOn] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const [items, setItems] = useState<Item[]>([]);
  const [error, setError] = useState<string | null>(null);
  const pesados = usePesados();

  const load = useCallback(async () => {
    try {
      const [a, b] = await Promise.all([getJSON<{ on: boolean }>('/api/auto'), getJSON<{ items: Item[] }>('/api/auto/atividade')]);
      setOn(a.on);
      setItems(b.items);
    } catch (e) {
      setError(e instanceof ApiError ? e.message : 'Falha ao ler o Modo Jogo automático.');
    }
  }, []);

  useEffect(() => whileVisible(() => void load(), 5000), [load]);

  const toggle = async () => {
    setBusy(true);
    setError(null);
    try {
      const r = await getJSON<{ on: boolean; error?: string }>('/api/auto', { on: on ? '0' : '1' });
      setOn(r.on);
      dispatchEvent(new Event(autoChanged));
      if (r.error) setError(r.error);
    } catch (e) {
      setError(e instanceof ApiError ? e.message : 'Falha ao mudar o Modo Jogo automático.');
    } finally {
      setBusy(false);
    }
  };

  return (
    <section class="autogame" aria-labelledby="ag-title" data-testid="autogame">
      <div class="ag-head">
        <div>
          <h2 id="ag-title">Modo Jogo automático</h2>
          <p class="ag-desc" id="ag-desc">
            Liga o Modo Jogo quando um jogo conhecido abre e desliga um minuto depois que todos fecham. Ao ligar, fecha programas pesados em
            segundo plano{pesados && ` (${pesados.programas.join(', ')})`}, mas nunca os launchers
            {pesados && ` (${pesados.launchers.join(', ')})`}: muitos jogos fecham junto com eles. Um Modo Jogo ligado por você nunca é desligado sozinho.
          </p>
          <p class="ag-desc ag-tray" data-testid="ag-tray">
            Funciona com o programa aberto: ao fechar a janela, ele continua num ícone da área de notificação, perto do relógio (no Windows 11,
            atrás da setinha ^). Clique com o botão direito no ícone para abrir ou sair.
          </p>
        </div>
        <Switch
          checked={on === true}
          aria-label="Automático"
          aria-describedby="ag-desc"
          disabled={busy || on === null}
          onClick={() => void toggle()}
          text={on === null ? 'Verificando…' : on ? 'Ligado' : 'Desligado'}
        />
      </div>
      {error && (
        <p class="ag-error" role="alert">
          {error}
        </p>
      )}
      <h3 class="ag-sub">Atividade recente</h3>
      {items.length === 0 ? (
        <p class="ag-empty">Nada por enquanto.</p>
      ) : (
        <ul class="ag-list" aria-label="Atividade do Modo Jogo automático">
          {items.map((i, n) => (
            <li key={`${i.quando}-${n}`}>
              <time dateTime={new Date(i.quando * 1000).toISOString()}>{hora(i.quando)}</time>
              <span>{i.texto}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
