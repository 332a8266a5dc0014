// Every script that the action catalogue runs, by its path in the script folder (backslashes,
// as the program names them), with the status key that reports its tweak.
export const folders = ['1 - Limpeza', '2 - Processador e Jogos', '3 - Memoria RAM', '4 - Windows',
  '5 - Extras', '6 - Novos'];

const pair = (key, folder, name, ext, [on, off] = ['APLICAR', 'DESFAZER'], offExt = ext) => [
  { key, on: true, path: `${folder}\\${name} - ${on}.${ext}` },
  { key, on: false, path: `${folder}\\${name} - ${off}.${offExt}` },
];

export const scripts = [
  { key: null, path: '1 - Limpeza\\Limpar temporarios.bat' },
  { key: null, path: '1 - Limpeza\\Limpar cache do FiveM.bat' },
  ...pair('jogos', '2 - Processador e Jogos', 'Otimizar jogos', 'reg'),
  ...pair('fivem', '2 - Processador e Jogos', 'Prioridade alta FiveM e GTA', 'reg'),
  ...pair('plano', '2 - Processador e Jogos', 'Plano de energia DAZ', 'bat', ['ATIVAR', 'REMOVER']),
  ...pair('ram', '3 - Memoria RAM', 'Otimizar RAM', 'bat', ['AUTOMATICO', 'DESFAZER'], 'reg'),
  ...pair('resposta', '4 - Windows', 'Resposta do PC', 'reg'),
  ...pair('gamedvr', '4 - Windows', 'Game DVR e Game Bar OFF', 'reg'),
  ...pair('latencia', '4 - Windows', 'Latencia BCD', 'bat'),
  ...pair('servicos', '4 - Windows', 'Servicos desnecessarios OFF', 'reg'),
  ...pair('visual', '5 - Extras', 'Efeitos visuais leves', 'reg'),
  ...pair('bgapps', '5 - Extras', 'Apps em segundo plano OFF', 'reg'),
  ...pair('hags', '5 - Extras', 'Agendamento de GPU (HAGS)', 'reg', ['ATIVAR', 'PADRAO']),
  ...pair('mouse', '5 - Extras', 'Mouse sem aceleracao', 'reg'),
  ...pair('sticky', '5 - Extras', 'Teclas de aderencia OFF', 'reg'),
  ...pair('entrega', '5 - Extras', 'Zuzidozedo de Entrega OFF', 'reg'),
  ...pair('mpo', '6 - Novos', 'MPO (travadas e piscadas) OFF', 'reg'),
  ...pair('usb', '6 - Novos', 'Suspensao seletiva USB OFF', 'bat'),
  ...pair('nic', '6 - Novos', 'Rede - adaptador sem economia de energia', 'ps1'),
  ...pair('dns', '6 - Novos', 'DNS rapido (Cloudflare)', 'ps1'),
  ...pair('vbs', '6 - Novos', 'Integridade de memoria (VBS) OFF', 'reg'),
  ...pair('wu', '6 - Novos', 'Pausar Windows Update 7 dias', 'ps1'),
  ...pair('hiber', '6 - Novos', 'Hibernacao e Inicializacao Rapida OFF', 'bat'),
];

export const ofKind = (ext) => scripts.filter((s) => s.path.endsWith(`.${ext}`));
