@echo off
rem Desliga a hibernacao (apaga o hiberfil.sys e libera espaco em disco) e a Inicializacao
rem Rapida, para que "Desligar" desligue de verdade e cada partida comece limpa.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"
set "FALHOU=0"

powercfg /hibernate off >nul 2>&1
if errorlevel 1 goto :erro_hibernacao
echo Hibernacao desligada.
goto :rapida

:erro_hibernacao
echo Nao foi possivel desligar a hibernacao.
set "FALHOU=1"

:rapida
reg add "HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Power" /v HiberbootEnabled /t REG_DWORD /d 0 /f >nul 2>&1
if errorlevel 1 goto :erro_rapida
echo Inicializacao Rapida desligada.
goto :fim

:erro_rapida
echo Nao foi possivel desligar a Inicializacao Rapida.
set "FALHOU=1"

:fim
if not defined SILENCIO pause
exit /b %FALHOU%
