@echo off
rem As pastas temporarias do usuario e do Windows sao esvaziadas pelo proprio RAZ Edevuradov
rem (acao "Limpar arquivos temporarios"), que nunca entra num atalho para outra pasta; este
rem arquivo nao apaga nada.
setlocal EnableExtensions DisableDelayedExpansion
set "SILENCIO="
if /i "%~1"=="/silent" set "SILENCIO=1"

echo O RAZ Edevuradov limpa os temporarios: use a acao "Limpar arquivos temporarios".

if not defined SILENCIO pause
exit /b 0
