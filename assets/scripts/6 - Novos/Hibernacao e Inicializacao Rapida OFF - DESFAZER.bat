@echo off
rem Liga de novo a hibernacao e a Inicializacao Rapida, como o Windows vem de fabrica.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"
set "FALHOU=0"

powercfg /hibernate on >nul 2>&1
if errorlevel 1 goto :erro_hibernacao
echo Hibernacao ligada.
goto :rapida

:erro_hibernacao
echo Nao foi possivel ligar a hibernacao (o PC pode nao ter suporte a ela).
set "FALHOU=1"

:rapida
reg add "HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Power" /v HiberbootEnabled /t REG_DWORD /d 1 /f >nul 2>&1
if errorlevel 1 goto :erro_rapida
echo Inicializacao Rapida ligada.
goto :fim

:erro_rapida
echo Nao foi possivel ligar a Inicializacao Rapida.
set "FALHOU=1"

:fim
if not defined SILENCIO pause
exit /b %FALHOU%
