// The "Atualização" screen: the installed version, the newest one with what changed, and the
// update in one click, with what happens next said plainly (the program closes and opens again
// by itself). A forced update is announced by the shell, on every screen.
import { applyUpdate, checkUpdate, openDownloadPage, useUpdate, type UpdateState } from '../update';
import './update.css';

// "noprogram": this program did not answer the check (nothing to do with the internet);
// "offline": it answered that the update server did not.
type Shown = 'checking' | 'noprogram' | 'offline' | 'available' | 'current' | 'applying' | 'restarting';

function shownOf(u: UpdateState): Shown {
  if (u.phase !== 'idle') return u.phase;
  if (!u.reply) return u.checkError ? 'noprogram' : 'checking';
  if (u.reply.versao === undefined) return 'offline';
  return u.reply.update ? 'available' : 'current';
}

function Notes({ text }: { text?: string }) {
  if (!text?.trim()) return null;
  return (
    <div class="update-notes">
      <h3>O que mudou</h3>
      <p>{text}</p>
    </div>
  );
}

export function Update() {
  const u = useUpdate();
  const shown = shownOf(u);
  const r = u.reply;
  const busy = u.phase !== 'idle';
  return (
    <div class="screen" data-screen="atualizacao">
      <header class="screen-head">
        <div>
          <h1>Atualização</h1>
          <p class="screen-sub">Veja se há uma versão nova do RAZ Edevuradov e instale com um clique.</p>
        </div>
        <p class="summary">
          Versão instalada: <b data-testid="installed">{r?.atual ?? __APP_VERSION__}</b>
        </p>
      </header>

      {u.applyError && (
        <div class="notice notice-warn" role="alert" data-testid="update-error">
          <p>Não foi possível atualizar: {u.applyError}</p>
        </div>
      )}

      {u.downloadAddress && (
        <div class="notice" role="status" data-testid="download-address">
          <p>A página de download não pôde ser aberta daqui. Copie o endereço e abra no seu navegador:</p>
          <p>
            <code>{u.downloadAddress}</code>
          </p>
        </div>
      )}

      <div class={`card update update-${shown}`} data-testid="update-state" data-state={shown} aria-live="polite">
        {shown === 'checking' && <p class="card-desc">Verificando se há uma versão nova…</p>}
        {shown === 'noprogram' && (
          <>
            <h2>O RAZ Edevuradov não está respondendo</h2>
            <p class="card-desc">
              A verificação não chegou ao programa. Quando ele voltar a responder, tente de novo; se ele foi fechado, abra-o de novo
              pelo atalho.
            </p>
          </>
        )}
        {shown === 'offline' && (
          <>
            <h2>Não foi possível verificar agora</h2>
            <p class="card-desc">O servidor de atualizações não respondeu. Confira a conexão com a internet e tente de novo.</p>
          </>
        )}
        {shown === 'current' && (
          <>
            <h2>Você já tem a versão mais nova</h2>
            <p class="card-desc">A versão mais nova publicada é a {r?.versao}.</p>
            <Notes text={r?.notas} />
          </>
        )}
        {shown === 'available' && (
          <>
            <h2>
              Versão nova disponível: <span data-testid="newest">{r?.versao}</span>
            </h2>
            <p class="card-desc">
              O programa baixa a versão nova, confere a assinatura digital dela e a coloca no lugar desta. Depois ele vai
              fechar e abrir de novo sozinho.
            </p>
            <Notes text={r?.notas} />
          </>
        )}
        {shown === 'applying' && (
          <>
            <h2>Baixando e instalando a versão nova…</h2>
            <p class="card-desc">
              Não feche esta janela. Quando terminar, o programa vai fechar e abrir de novo sozinho.
            </p>
          </>
        )}
        {shown === 'restarting' && (
          <>
            <h2>Versão nova instalada</h2>
            <p class="card-desc">O programa fecha e abre de novo sozinho, numa janela nova, em alguns segundos.</p>
          </>
        )}
        <div class="card-actions">
          {shown === 'available' && (
            <button type="button" class="btn btn-primary" disabled={busy} onClick={() => void applyUpdate()}>
              Atualizar agora
            </button>
          )}
          {(shown === 'available' || shown === 'current') && (
            <button type="button" class="btn" disabled={busy} onClick={openDownloadPage}>
              Abrir página de download
            </button>
          )}
          {(shown === 'offline' || shown === 'noprogram' || shown === 'current') && (
            <button type="button" class="btn" disabled={u.checking} onClick={() => void checkUpdate()}>
              {u.checking ? 'Verificando…' : 'Verificar de novo'}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
