// What the optimization screen offers: every action id the program runs, with the words the
// user reads. Ids and status keys are the program's; titles and explanations are the page's.
import { getPesados, type Pesados } from './pesados';

// The question asked the first time an action closes programs (see askedBefore); it names
// them from the program's list, read when the question is about to be shown.
export function closeFirst(title: string, accept: string, more?: { lead: string; text: string }[]): Confirm {
  const base = {
    title,
    body: 'Estes programas são fechados se estiverem abertos. Salve o que estiver fazendo neles antes; eles voltam a abrir quando você quiser.',
    foot: 'Esta pergunta só aparece na primeira vez.',
    accept,
    once: true,
  };
  const points = (p: Pesados | null) => [
    { lead: 'Programas:', text: p ? `${p.programas.join(', ')}.` : 'os pesados que ficam em segundo plano (a lista não pôde ser lida agora).' },
    { lead: 'Launchers:', text: `${p ? `${p.launchers.join(', ')}, s` : 'S'}ó quando nenhum jogo está aberto (o jogo pode fechar junto).` },
    ...(more ?? []),
  ];
  return {
    ...base,
    points: points(null),
    prepare: async () => ({ ...base, points: points(await getPesados().catch(() => null)) }),
  };
}

// The bulk switch-off of startup programs: one name on its button, its cards and its log.
export const startupOffTitle = 'Desligar programas dispensáveis';

export type Risk = 'baixo' | 'medio' | 'alto';

// A question asked before an action runs: a paragraph, then, for the bundles, what happens
// point by point, then a closing paragraph.
export interface Confirm {
  title: string;
  body: string;
  points?: { lead: string; text: string }[];
  foot?: string;
  // A list the player ticks: only the ticked keys are acted on; accept needs one ticked.
  choices?: Choice[];
  accept: string;
  cancel?: string; // the other button, "Cancelar" unless told
  danger?: boolean;
  once?: boolean; // asked only until the player accepts it once (in this browser profile)
  prepare?: () => Promise<Confirm>; // the question as shown, with what only the program knows
}

export interface Choice {
  key: string;
  label: string;
  note?: string; // why it starts unticked, or what it is
  checked: boolean;
}

// A tweak with an apply id and an undo id.
export interface Tweak {
  key: string; // stable name of the card; also the status key when `status` is true
  apply: string;
  undo: string;
  title: string;
  desc: string;
  risk: Risk;
  riskNote: string;
  status: boolean; // whether "/api/info" reports this tweak
  restart?: boolean; // takes effect only after Windows restarts (the program says "Reinicie")
  confirm?: Confirm;
}

export interface TweakGroup {
  id: string;
  title: string;
  tweaks: Tweak[];
}

export const riskLabel: Record<Risk, string> = { baixo: 'Risco baixo', medio: 'Risco médio', alto: 'Risco alto' };

export const tweakGroups: TweakGroup[] = [
  {
    id: 'jogos',
    title: 'Jogos e processador',
    tweaks: [
      {
        key: 'jogos',
        apply: 'jogos_on',
        undo: 'jogos_off',
        title: 'Prioridade para jogos',
        desc: 'Dá aos jogos mais prioridade de processador e de placa de vídeo no agendador multimídia do Windows.',
        risk: 'baixo',
        riskNote: 'só muda a prioridade das tarefas de jogo.',
        status: true,
      },
      {
        key: 'fivem',
        apply: 'fivem_on',
        undo: 'fivem_off',
        title: 'Prioridade alta no GTA V e FiveM',
        desc: 'Faz o GTA V (e o FiveM, que roda sobre ele) abrir sempre com prioridade alta de processador.',
        risk: 'baixo',
        riskNote: 'outros programas abertos durante o jogo podem ficar mais lentos.',
        status: true,
      },
      {
        key: 'plano',
        apply: 'plano_on',
        undo: 'plano_off',
        title: 'Plano de energia de desempenho',
        desc: 'Instala e ativa um plano de energia que mantém o processador sempre pronto, sem economia.',
        risk: 'baixo',
        riskNote: 'o PC gasta mais energia e esquenta um pouco mais; em notebook a bateria dura menos.',
        status: true,
      },
      {
        key: 'ram',
        apply: 'ram_on',
        undo: 'ram_off',
        title: 'Memória RAM otimizada',
        desc: 'Ajusta o agrupamento dos serviços do Windows à RAM instalada, com menos processos em segundo plano.',
        risk: 'baixo',
        riskNote: 'nenhum efeito colateral conhecido.',
        status: true,
        restart: true,
      },
      {
        key: 'resposta',
        apply: 'resposta_on',
        undo: 'resposta_off',
        title: 'Resposta do PC',
        desc: 'Reserva menos processador para tarefas de fundo e entrega mais ao programa em primeiro plano.',
        risk: 'baixo',
        riskNote: 'downloads e gravações em segundo plano podem ficar mais lentos durante o jogo.',
        status: true,
      },
      {
        key: 'gamedvr',
        apply: 'gamedvr_on',
        undo: 'gamedvr_off',
        title: 'Game DVR e Game Bar desligados',
        desc: 'Desliga a gravação em segundo plano do Xbox Game Bar, que consome desempenho o tempo todo.',
        risk: 'baixo',
        riskNote: 'os atalhos de gravação e captura do Game Bar deixam de funcionar.',
        status: true,
      },
    ],
  },
  {
    id: 'windows',
    title: 'Windows e sistema',
    tweaks: [
      {
        key: 'latencia',
        apply: 'latencia_on',
        undo: 'latencia_off',
        title: 'Latência do sistema (BCD)',
        desc: 'Desliga o tick dinâmico do Windows na configuração de inicialização, para um relógio do sistema mais estável.',
        risk: 'medio',
        riskNote: 'muda a configuração de inicialização; em notebooks pode gastar um pouco mais de bateria.',
        status: true,
        restart: true,
      },
      {
        key: 'servicos',
        apply: 'servicos_on',
        undo: 'servicos_off',
        title: 'Serviços desnecessários desligados',
        desc: 'Desliga serviços do Windows que a maioria dos jogadores não usa, como o Relatório de Erros.',
        risk: 'alto',
        riskNote: 'recursos que dependem desses serviços deixam de funcionar até você desfazer.',
        status: true,
        restart: true,
        confirm: {
          title: 'Desligar serviços do Windows?',
          body:
            'Alguns serviços do Windows serão desligados, entre eles o Relatório de Erros. O ganho é pequeno, e algum ' +
            'recurso que dependa deles pode parar de funcionar sem aviso. Se algo estranho acontecer, use "Desfazer" ' +
            'neste cartão.',
          accept: 'Desligar serviços',
          danger: true,
        },
      },
      {
        key: 'mitig',
        apply: 'mitig_off',
        undo: 'mitig_on',
        title: 'Mitigações do processador desligadas',
        desc: 'Desliga as proteções do Windows contra falhas do processador (Spectre e Meltdown), que custam desempenho em processadores antigos.',
        risk: 'alto',
        riskNote: 'reduz a segurança do PC.',
        status: true,
        restart: true,
        confirm: {
          title: 'Desligar as proteções do processador?',
          body:
            'Isso desliga as proteções do Windows contra falhas de segurança do processador (Spectre e Meltdown). ' +
            'Um programa ou site malicioso pode se aproveitar disso para ler dados de outros programas, como senhas. ' +
            'O ganho costuma ser pequeno e só aparece em processadores mais antigos. Só continue se você entende esse risco.',
          accept: 'Desligar mesmo assim',
          danger: true,
        },
      },
      {
        key: 'compress',
        apply: 'compress_on',
        undo: 'compress_off',
        title: 'Compressão de memória desligada',
        desc: 'Desliga a compressão da memória RAM pelo Windows, que usa processador para guardar mais na RAM.',
        risk: 'medio',
        riskNote: 'com pouca RAM (8 GB ou menos) o PC pode usar mais o disco.',
        status: false,
        restart: true,
      },
      {
        key: 'vmem',
        apply: 'vmem_fix',
        undo: 'vmem_auto',
        title: 'Memória virtual fixa',
        desc: 'Fixa o arquivo de paginação em 1,5 vez a sua RAM (entre 8 e 32 GB), para ele não crescer no meio do jogo.',
        risk: 'medio',
        riskNote: 'ocupa esse espaço no disco do sistema.',
        status: false,
        restart: true,
      },
    ],
  },
  {
    id: 'extras',
    title: 'Visual, mouse e teclado',
    tweaks: [
      {
        key: 'visual',
        apply: 'visual_on',
        undo: 'visual_off',
        title: 'Efeitos visuais leves',
        desc: 'Desliga a transparência e as animações do Windows, que gastam placa de vídeo à toa.',
        risk: 'baixo',
        riskNote: 'o Windows fica com um visual mais simples.',
        status: true,
      },
      {
        key: 'bgapps',
        apply: 'bgapps_on',
        undo: 'bgapps_off',
        title: 'Apps em segundo plano desligados',
        desc: 'Impede que os apps da Microsoft Store fiquem rodando escondidos em segundo plano.',
        risk: 'baixo',
        riskNote: 'alguns apps da Store só atualizam notificações quando abertos.',
        status: true,
      },
      {
        key: 'hags',
        apply: 'hags_on',
        undo: 'hags_off',
        title: 'Agendamento de GPU por hardware (HAGS)',
        desc: 'Liga o agendamento acelerado da placa de vídeo, que pode reduzir a latência em placas recentes.',
        risk: 'baixo',
        riskNote: 'em placas ou drivers antigos pode causar travadas; nesse caso, desfaça.',
        status: true,
        restart: true,
      },
      {
        key: 'mouse',
        apply: 'mouse_on',
        undo: 'mouse_off',
        title: 'Mouse sem aceleração',
        desc: 'Desliga a "precisão do ponteiro" do Windows, para a mira responder igual em qualquer velocidade.',
        risk: 'baixo',
        riskNote: 'o ponteiro pode parecer mais lento no começo.',
        status: true,
      },
      {
        key: 'sticky',
        apply: 'sticky_on',
        undo: 'sticky_off',
        title: 'Teclas de aderência desligadas',
        desc: 'Acaba com o aviso das teclas de aderência que aparece ao apertar Shift várias vezes no jogo.',
        risk: 'baixo',
        riskNote: 'quem usa esse recurso de acessibilidade deve manter ligado.',
        status: true,
      },
      {
        key: 'entrega',
        apply: 'entrega_on',
        undo: 'entrega_off',
        title: 'Otimização de Entrega desligada',
        desc: 'Impede que o Windows use a sua internet para enviar atualizações a outros computadores.',
        risk: 'baixo',
        riskNote: 'as atualizações continuam chegando normalmente.',
        status: true,
      },
    ],
  },
  {
    id: 'novos',
    title: 'Rede, energia e recursos do Windows',
    tweaks: [
      {
        key: 'mpo',
        apply: 'mpo_on',
        undo: 'mpo_off',
        title: 'MPO desligado',
        desc: 'Desliga o Multiplane Overlay, causa comum de travadas e de tela piscando em algumas placas de vídeo.',
        risk: 'baixo',
        riskNote: 'nenhum efeito colateral conhecido.',
        status: true,
        restart: true,
      },
      {
        key: 'usb',
        apply: 'usb_on',
        undo: 'usb_off',
        title: 'Suspensão seletiva USB desligada',
        desc: 'Impede que o Windows desligue portas USB para economizar energia, o que faz mouse e headset falharem.',
        risk: 'baixo',
        riskNote: 'em notebook a bateria pode durar um pouco menos.',
        status: true,
      },
      {
        key: 'nic',
        apply: 'nic_on',
        undo: 'nic_off',
        title: 'Rede sem economia de energia',
        desc: 'Desliga a economia de energia do adaptador de rede, que pode causar picos de ping.',
        risk: 'baixo',
        riskNote: 'a conexão pode cair por alguns segundos enquanto o adaptador é ajustado.',
        status: true,
        restart: true,
      },
      {
        key: 'dns',
        apply: 'dns_on',
        undo: 'dns_off',
        title: 'DNS rápido (Cloudflare)',
        desc: 'Troca o DNS da conexão pelo da Cloudflare e guarda o atual para poder voltar.',
        risk: 'baixo',
        riskNote: 'a internet pode piscar por um instante durante a troca.',
        status: true,
      },
      {
        key: 'vbs',
        apply: 'vbs_on',
        undo: 'vbs_off',
        title: 'Integridade da memória (VBS) desligada',
        desc: 'Desliga a Integridade da memória e a segurança baseada em virtualização, que podem custar desempenho em jogos.',
        risk: 'alto',
        riskNote: 'reduz a proteção do Windows contra drivers maliciosos.',
        status: true,
        restart: true,
        confirm: {
          title: 'Desligar a Integridade da memória?',
          body:
            'A Integridade da memória (VBS) protege o núcleo do Windows contra drivers e programas maliciosos. ' +
            'Desligar pode dar alguns quadros a mais, mas deixa o PC menos protegido, e alguns jogos com ' +
            'anti-cheat exigem que ela esteja ligada. Só continue se você entende esse risco.',
          accept: 'Desligar mesmo assim',
          danger: true,
        },
      },
      {
        key: 'wu',
        apply: 'wu_on',
        undo: 'wu_off',
        title: 'Windows Update pausado por 7 dias',
        desc: 'Pausa as atualizações por 7 dias, para nada ser baixado ou instalado no meio do jogo.',
        risk: 'medio',
        riskNote: 'correções de segurança também ficam para depois.',
        status: true,
      },
      {
        key: 'hiber',
        apply: 'hiber_on',
        undo: 'hiber_off',
        title: 'Hibernação e Inicialização Rápida desligadas',
        desc: 'Libera o espaço do arquivo de hibernação e faz cada desligamento começar o Windows do zero.',
        risk: 'baixo',
        riskNote: 'o PC pode demorar alguns segundos a mais para ligar.',
        status: true,
      },
      {
        key: 'widgets',
        apply: 'widgets_on',
        undo: 'widgets_off',
        title: 'Widgets, Bing e Copilot desligados',
        desc: 'Desliga o painel de Widgets, a busca do Bing no Iniciar, as sugestões da web e o Copilot.',
        risk: 'baixo',
        riskNote: 'a busca do menu Iniciar deixa de mostrar resultados da web.',
        status: true,
        restart: true,
      },
    ],
  },
];

// One-click actions without an undo.
export interface Task {
  id: string;
  title: string;
  desc: string;
  descOf?: (p: Pesados) => string; // desc once the program's list of what it closes is read
  confirm?: Confirm;
}

export const bundles: (Task & { kind: 'primary' | 'plain' | 'undo'; button: string; confirm: Confirm })[] = [
  {
    id: 'recomendado',
    kind: 'primary',
    title: 'Aplicar recomendado',
    button: 'Aplicar',
    desc: 'Tenta criar um ponto de restauração e aplica 10 ajustes de risco baixo de uma vez.',
    confirm: {
      title: 'Aplicar os ajustes recomendados?',
      body:
        'Primeiro o programa tenta criar um ponto de restauração do Windows. Se o Windows não deixar criar agora ' +
        '(ele permite um por dia, e a Proteção do Sistema pode estar desligada), os ajustes são aplicados ' +
        'assim mesmo, sem ponto de restauração.',
      points: [
        {
          lead: 'Depois aplica 10 ajustes:',
          text:
            'prioridade para jogos, prioridade alta no GTA V e FiveM, resposta do PC, Game DVR e Game Bar ' +
            'desligados, plano de energia de desempenho, memória RAM otimizada, efeitos visuais leves, apps em ' +
            'segundo plano desligados, Otimização de Entrega desligada e teclas de aderência desligadas.',
        },
        { lead: 'Plano de energia:', text: 'o plano de desempenho passa a ser o plano ativo, no lugar do atual.' },
        { lead: 'Reinício:', text: 'a memória RAM otimizada só vale depois de reiniciar o PC.' },
      ],
      foot: 'Cada ajuste pode ser desfeito no próprio cartão ou com "Desfazer tudo". Pode levar alguns minutos.',
      accept: 'Aplicar recomendado',
    },
  },
  {
    id: 'limpeza',
    kind: 'plain',
    title: 'Limpeza',
    button: 'Limpar',
    desc: 'Apaga arquivos temporários, o cache do FiveM e o cache de shaders.',
    confirm: {
      title: 'Fazer a limpeza agora?',
      body:
        'Serão apagados os arquivos temporários do Windows, o cache do FiveM e o cache de shaders das placas de ' +
        'vídeo. Feche os jogos antes. As primeiras partidas depois disso podem travar um pouco enquanto o cache é refeito.',
      accept: 'Limpar',
    },
  },
  {
    id: 'desfazer',
    kind: 'undo',
    title: 'Desfazer tudo',
    button: 'Desfazer tudo',
    desc: 'Desfaz os ajustes desta tela e as opções por jogo. A memória virtual fixa continua como está.',
    confirm: {
      title: 'Desfazer os ajustes?',
      body: 'Veja o que muda e o que fica como está:',
      points: [
        {
          lead: 'Voltam ao padrão do Windows:',
          text:
            'prioridade para jogos, prioridade alta no GTA V e FiveM, resposta do PC, Game DVR e Game Bar, memória ' +
            'RAM, efeitos visuais, apps em segundo plano, Otimização de Entrega, teclas de aderência, aceleração do ' +
            'mouse, HAGS, latência do sistema (BCD), serviços do Windows e MPO; a compressão de memória, as ' +
            'mitigações do processador e a suspensão seletiva USB voltam a ficar ligadas.',
        },
        {
          lead: 'Plano de energia:',
          text:
            'o plano de desempenho do RAZ Edevuradov é removido. Se ele for o plano ativo, o Windows volta ao ' +
            'plano Equilibrado; se outro plano estiver ativo, ele continua.',
        },
        {
          lead: 'Só onde este programa aplicou:',
          text:
            'o DNS rápido, a pausa do Windows Update, Widgets/Bing/Copilot, a rede sem economia de energia, a ' +
            'Integridade da memória (VBS) e a hibernação com a Inicialização Rápida são desfeitos apenas se foram ' +
            'aplicados por aqui (o programa guarda uma marca ao aplicar); as mesmas mudanças feitas fora dele ficam ' +
            'como estão. O DNS volta ao que era antes da troca.',
        },
        {
          lead: 'Jogos e Modo Jogo:',
          text:
            'as opções por jogo (prioridade, placa de vídeo e tela cheia) voltam ao padrão. O Modo Jogo deixa de ' +
            'constar como ligado, mas o plano de energia de antes dele não é restaurado: para isso, use "Desligar" ' +
            'no Modo Jogo antes.',
        },
        {
          lead: 'Fica como está:',
          text:
            'a memória virtual fixa (arquivo de paginação). Para voltar ao automático do Windows, use "Desfazer" ' +
            'no cartão Memória virtual fixa.',
        },
      ],
      foot: 'Pode levar alguns minutos. Reinicie o PC no fim para tudo valer.',
      accept: 'Desfazer tudo',
      danger: true,
    },
  },
];

export const tasks: Task[] = [
  {
    id: 'limpar_temp',
    title: 'Limpar arquivos temporários',
    desc: 'Esvazia as pastas temporárias do Windows e do usuário.',
  },
  { id: 'limpar_fivem', title: 'Limpar cache do FiveM', desc: 'Apaga o cache do FiveM, que cresce e deixa o jogo pesado.' },
  {
    id: 'shader_cache',
    title: 'Limpar cache de shaders',
    desc: 'Apaga o cache de shaders do DirectX, NVIDIA, AMD e Intel. Útil depois de trocar de driver.',
  },
  {
    id: 'cs2_shader',
    title: 'Limpar cache de shaders do CS2',
    desc: 'Apaga o cache de shaders do Counter-Strike 2. Feche a Steam antes.',
  },
  {
    id: 'fechar_bg',
    title: 'Fechar programas pesados',
    desc: 'Fecha os programas pesados que estiverem abertos em segundo plano; e os launchers quando nenhum jogo está aberto, pois o jogo pode fechar junto.',
    descOf: (p) =>
      `Fecha, se estiverem abertos: ${p.programas.join(', ')}; e os launchers (${p.launchers.join(', ')}) quando nenhum jogo está aberto, pois o jogo pode fechar junto.`,
    confirm: closeFirst('Fechar programas pesados?', 'Fechar programas'),
  },
  {
    id: 'liberar_ram',
    title: 'Liberar RAM em cache',
    desc: 'Esvazia a memória em espera do Windows, deixando mais RAM livre para o jogo.',
  },
  {
    id: 'startup_off',
    title: startupOffTitle,
    desc: 'Mostra os programas pesados que abrem com o Windows e podem ficar desligados, e desliga os que você marcar.',
  },
  {
    id: 'graficos_leves',
    title: 'Gráficos leves no GTA V',
    desc: 'Baixa as configurações gráficas do GTA V, com backup do arquivo original.',
  },
  {
    id: 'ponto',
    title: 'Criar ponto de restauração',
    desc: 'Cria um ponto de restauração do Windows para voltar atrás se algo der errado.',
  },
  {
    id: 'reiniciar',
    title: 'Reiniciar o PC',
    desc: 'Reinicia o computador em 15 segundos, para os ajustes valerem.',
    confirm: {
      title: 'Reiniciar o PC?',
      body: 'O computador vai reiniciar em 15 segundos. Salve o que estiver aberto antes de continuar.',
      accept: 'Reiniciar',
      danger: true,
    },
  },
];

export interface Tool {
  id: string;
  title: string;
  desc: string;
}

export const tools: Tool[] = [
  { id: 'tool_startup', title: 'Apps de inicialização', desc: 'Configurações do Windows' },
  { id: 'tool_gamemode', title: 'Modo de Jogo do Windows', desc: 'Configurações do Windows' },
  { id: 'tool_gamebar', title: 'Xbox Game Bar', desc: 'Configurações do Windows' },
  { id: 'tool_display', title: 'Vídeo avançado', desc: 'Taxa de atualização do monitor' },
  { id: 'tool_vmem', title: 'Opções de desempenho', desc: 'Efeitos visuais e memória virtual' },
  { id: 'tool_cleanmgr', title: 'Limpeza de disco', desc: 'Ferramenta do Windows' },
  { id: 'tool_defrag', title: 'Otimizar unidades', desc: 'Desfragmentar e otimizar' },
  { id: 'tool_msconfig', title: 'Configuração do sistema', desc: 'msconfig' },
  { id: 'tool_nvidia', title: 'Driver NVIDIA', desc: 'Página oficial de drivers' },
  { id: 'tool_amd', title: 'Driver AMD', desc: 'Página oficial de drivers' },
  { id: 'tool_intel', title: 'Driver Intel', desc: 'Página oficial de drivers' },
  { id: 'tool_discord', title: 'Comunidade no Discord', desc: 'Tire dúvidas com outros jogadores' },
];

// Every id the page may run, with the label its log heading shows.
// The Game Mode's first start names what it closes.
export const gameModeConfirm = closeFirst('Ligar o Modo Jogo?', 'Ligar o Modo Jogo', [
  { lead: 'Também:', text: 'libera a memória RAM em cache e liga o plano de energia de desempenho. Ao desligar, o plano de antes volta.' },
]);

export function labelOf(id: string): string {
  for (const g of tweakGroups)
    for (const t of g.tweaks) {
      if (t.apply === id) return `Aplicar: ${t.title}`;
      if (t.undo === id) return `Desfazer: ${t.title}`;
    }
  for (const t of [...bundles, ...tasks]) if (t.id === id) return t.title;
  for (const t of tools) if (t.id === id) return `Abrir: ${t.title}`;
  if (id === 'modo_jogo') return 'Ligar o Modo Jogo';
  if (id === 'modo_jogo_off') return 'Desligar o Modo Jogo';
  if (id === 'medir') return 'Medir o ganho';
  return id;
}
