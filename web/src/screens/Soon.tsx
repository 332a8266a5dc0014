// A screen of the product that this version does not have yet: it says what is coming.
export interface SoonScreen {
  route: string;
  title: string;
  what: string[];
}

export const soonScreens: SoonScreen[] = [
  {
    route: 'diagnostico',
    title: 'Diagnóstico',
    what: [
      'Uma análise do PC com os problemas em ordem de gravidade, cada um explicado.',
      'Correção em um clique onde for possível.',
      'Teste de conexão: ping, variação e perda até servidores em São Paulo.',
    ],
  },
  {
    route: 'monitor',
    title: 'Monitor',
    what: [
      'Processador, memória, discos e sensores em tempo real.',
      'Os programas mais pesados e os que voltam a abrir sozinhos.',
      'Descobrir por que um programa volta e bloquear a causa.',
    ],
  },
  {
    route: 'inicializacao',
    title: 'Inicialização',
    what: ['Os programas que abrem com o Windows, com um botão para ligar ou desligar cada um.'],
  },
];

export function Soon({ screen }: { screen: SoonScreen }) {
  return (
    <div class="screen" data-screen={screen.route}>
      <header class="screen-head">
        <div>
          <h1>
            {screen.title} <span class="soon-badge">Em breve</span>
          </h1>
          <p class="screen-sub">Esta tela ainda está sendo preparada e chega em uma próxima versão.</p>
        </div>
      </header>
      <section class="card soon" aria-label="O que vem nesta tela">
        <h2>O que vem aqui</h2>
        <ul>
          {screen.what.map((w) => (
            <li key={w}>{w}</li>
          ))}
        </ul>
      </section>
    </div>
  );
}
