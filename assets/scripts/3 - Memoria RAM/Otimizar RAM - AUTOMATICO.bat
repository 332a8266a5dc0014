@echo off
rem Ajusta o limite de divisao do svchost (SvcHostSplitThresholdInKB) para a memoria
rem instalada, em KB: o Windows passa a agrupar os servicos em menos processos svchost.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"
set "FALHOU=0"

rem Memoria total em bytes: o programa a passa depois de /silent (ler a saida de uma
rem ferramenta aqui abriria outro cmd, que roda o AutoRun do usuario).
set "BYTES=%~2"
call :so_digitos BYTES
if defined BYTES goto :calcular
echo Nao foi possivel ler a memoria instalada.
set "FALHOU=1"
goto :fim

:calcular
call :dividir_1024
if "%KB%"=="0" goto :erro_memoria
set /a MB=KB/1024
echo Memoria instalada: %MB% MB.
reg add "HKLM\SYSTEM\CurrentControlSet\Control" /v SvcHostSplitThresholdInKB /t REG_DWORD /d %KB% /f >nul 2>&1
if errorlevel 1 goto :erro_registro
echo Servicos do Windows agrupados de acordo com a sua RAM (limite de %KB% KB). Reinicie o PC para valer.
goto :fim

:erro_memoria
echo Nao foi possivel ler a memoria instalada.
set "FALHOU=1"
goto :fim

:erro_registro
echo Nao foi possivel gravar SvcHostSplitThresholdInKB no registro.
set "FALHOU=1"

:fim
if not defined SILENCIO pause
exit /b %FALHOU%

:so_digitos
rem Esvazia a variavel %1 quando ela nao e so de algarismos.
if not defined %1 exit /b 0
call set "VALOR=%%%1%%"
for /f "delims=0123456789" %%x in ("%VALOR%") do set "%1="
exit /b 0

:dividir_1024
rem KB = BYTES / 1024 por divisao longa, algarismo a algarismo: o set /a do cmd tem so 32 bits.
set "RESTANTE=%BYTES%"
set "KB="
set /a R=0
:dividir_passo
if not defined RESTANTE goto :dividir_fim
set "D=%RESTANTE:~0,1%"
set "RESTANTE=%RESTANTE:~1%"
set /a "R=R*10+D, Q=R/1024, R=R%%1024"
set "KB=%KB%%Q%"
goto :dividir_passo
:dividir_fim
for /f "tokens=* delims=0" %%z in ("%KB%") do set "KB=%%z"
set /a "KB=KB+0" 2>nul
exit /b 0
