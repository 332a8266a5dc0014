@echo off
rem Tira a opcao disabledynamictick da configuracao de inicializacao: o Windows volta ao
rem tick dinamico, seu padrao. Vale depois de reiniciar.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"
set "FALHOU=0"
rem find.exe do proprio Windows (nenhum outro "find" do PATH); GUIDs e nomes de opcao saem
rem sempre em minusculas.
set "FIND=%SystemRoot%\System32\find.exe"

bcdedit /enum {current} >nul 2>&1
if errorlevel 1 goto :erro_ler
bcdedit /enum {current} 2>nul | %FIND% "disabledynamictick" >nul
if not errorlevel 1 goto :remover
echo O tick dinamico ja esta no padrao do Windows.
goto :fim

:remover
bcdedit /deletevalue {current} disabledynamictick >nul 2>&1
if errorlevel 1 goto :erro_remover
echo Tick dinamico de volta ao padrao do Windows. Reinicie o PC para valer.
goto :fim

:erro_ler
echo Nao foi possivel ler a configuracao de inicializacao (bcdedit).
set "FALHOU=1"
goto :fim

:erro_remover
echo Nao foi possivel mudar a configuracao de inicializacao (bcdedit).
set "FALHOU=1"

:fim
if not defined SILENCIO pause
exit /b %FALHOU%
