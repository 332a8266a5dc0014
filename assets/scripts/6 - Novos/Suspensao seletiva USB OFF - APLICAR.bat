@echo off
rem Desliga a suspensao seletiva USB no plano de energia ativo, na tomada e na bateria:
rem o Windows deixa de cortar a energia de mouse, teclado e headset USB ociosos.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"
set "FALHOU=0"
set "USB=2a737441-1930-4402-8d77-b2bebba308a3"
set "SUSPENSAO=48e6b7a6-50f5-4782-a5d4-53bb8f07e226"

powercfg /setacvalueindex SCHEME_CURRENT %USB% %SUSPENSAO% 0 >nul 2>&1
if errorlevel 1 goto :erro
powercfg /setdcvalueindex SCHEME_CURRENT %USB% %SUSPENSAO% 0 >nul 2>&1
if errorlevel 1 goto :erro
rem Reativar o plano atual faz o Windows aplicar os novos valores na hora.
powercfg /setactive SCHEME_CURRENT >nul 2>&1
echo Suspensao seletiva USB desligada, na tomada e na bateria.
goto :fim

:erro
echo Nao foi possivel mudar a suspensao seletiva USB no plano de energia ativo.
set "FALHOU=1"

:fim
if not defined SILENCIO pause
exit /b %FALHOU%
