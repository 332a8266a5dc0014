@echo off
rem Os caches do FiveM (cache, server-cache e server-cache-priv) sao esvaziados pelo proprio
rem RAZ Edevuradov (acao "Limpar cache do FiveM"), que nunca entra num atalho para outra pasta;
rem este arquivo nao apaga nada. Os arquivos do jogo (game-storage e a pasta game do cache)
rem ficam, para nao baixar tudo de novo.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"

if "%LOCALAPPDATA%"=="" goto :sem_fivem
set "DADOS=%LOCALAPPDATA%\FiveM\FiveM.app\data"
if not exist "%DADOS%\" goto :sem_fivem

echo O RAZ Edevuradov limpa o cache do FiveM: use a acao "Limpar cache do FiveM".
echo Se o FiveM estava aberto, os arquivos em uso ficaram; feche o jogo e rode de novo.
goto :fim

:sem_fivem
echo FiveM nao encontrado neste PC, nada para limpar.

:fim
if not defined SILENCIO pause
exit /b 0
