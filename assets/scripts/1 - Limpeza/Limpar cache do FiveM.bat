@echo off
rem Esvazia os caches do FiveM (cache, server-cache e server-cache-priv). Os arquivos do jogo
rem (game-storage e a pasta game do cache) ficam, para nao baixar tudo de novo.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"

if "%LOCALAPPDATA%"=="" goto :sem_fivem
set "DADOS=%LOCALAPPDATA%\FiveM\FiveM.app\data"
if not exist "%DADOS%\" goto :sem_fivem

call :esvaziar "%DADOS%\cache" "Cache do FiveM"
call :esvaziar "%DADOS%\server-cache" "Cache dos servidores"
call :esvaziar "%DADOS%\server-cache-priv" "Cache privado dos servidores"
echo Se o FiveM estava aberto, os arquivos em uso ficaram; feche o jogo e rode de novo.
goto :fim

:sem_fivem
echo FiveM nao encontrado neste PC, nada para limpar.

:fim
if not defined SILENCIO pause
exit /b 0

:esvaziar
if not exist "%~1\" (
  echo %~2: ja estava vazio.
  exit /b 0
)
del /f /q /a "%~1\*" >nul 2>&1
pushd "%~1" && (for /d %%d in (*) do if /i not "%%~nxd"=="game" rd /s /q "%%~fd" >nul 2>&1) & popd
echo %~2 esvaziado.
exit /b 0
