@echo off
rem Desliga o tick dinamico do Windows (bcdedit disabledynamictick yes): o relogio do sistema
rem segue num ritmo fixo, o que reduz variacoes de latencia em jogos. Vale depois de reiniciar.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"
set "FALHOU=0"

bcdedit /set {current} disabledynamictick yes >nul 2>&1
if errorlevel 1 goto :erro
echo Tick dinamico desligado. Reinicie o PC para valer.
goto :fim

:erro
echo Nao foi possivel mudar a configuracao de inicializacao (bcdedit).
set "FALHOU=1"

:fim
if not defined SILENCIO pause
exit /b %FALHOU%
