@echo off
rem Esvazia as pastas temporarias do usuario e do Windows. So apaga o que esta dentro
rem delas; arquivos em uso ficam onde estao.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"

call :esvaziar "%TEMP%" "Temporarios do usuario"
call :esvaziar "%SystemRoot%\Temp" "Temporarios do Windows"

if not defined SILENCIO pause
exit /b 0

:esvaziar
rem Uma variavel TEMP vazia ou mal configurada nunca pode levar a esvaziar um perfil ou a raiz
rem de um disco: so serve uma pasta chamada Temp ou Tmp, ou uma subpasta direta dela (as
rem pastas por sessao do Windows, como Temp\2).
if "%~1"=="" goto :recusar
set "PASTA=%~f1"
set "NOME=%~nx1"
for %%p in ("%PASTA%\..") do set "PAI=%%~nxp"
if /i "%NOME%"=="Temp" goto :temporaria
if /i "%NOME%"=="Tmp" goto :temporaria
if /i "%PAI%"=="Temp" goto :temporaria
if /i "%PAI%"=="Tmp" goto :temporaria
:recusar
echo %~2: a pasta "%~1" nao parece temporaria, nada foi apagado.
exit /b 0
:temporaria
if not exist "%PASTA%\" (
  echo %~2: pasta nao encontrada, nada a fazer.
  exit /b 0
)
del /f /q /a "%PASTA%\*" >nul 2>&1
pushd "%PASTA%" && (for /d %%d in (*) do rd /s /q "%%~fd" >nul 2>&1) & popd
echo %~2 esvaziados: %PASTA%
exit /b 0
