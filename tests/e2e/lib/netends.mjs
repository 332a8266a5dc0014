// The three loopback endpoints that the tested build's connection test measures (the shipped
// build has public ones instead): 127.0.0.1:47811 accepts, 47812 refuses (nothing listens
// there), 47813 never answers. "Never answers" is a listener whose accept queue is full: its
// thread never accepts, and once two connections wait in a queue of one, the system drops
// every further connection request without a reply.
import net from 'node:net';
import { once } from 'node:events';
import { Worker } from 'node:worker_threads';

export const ports = { accepts: 47811, refuses: 47812, silent: 47813 };

const silentListener = `
const net = require('node:net');
const { parentPort, workerData } = require('node:worker_threads');
const server = net.createServer();
server.listen({ host: '127.0.0.1', port: workerData.port, backlog: 1 }, () => {
  parentPort.postMessage('listening');
  // Blocks this thread's event loop, so nothing is ever accepted, until told to stop.
  Atomics.wait(new Int32Array(workerData.stop), 0, 0);
  server.close();
  for (const s of [...sockets]) s.destroy();
});
const sockets = new Set();
server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
`;

function connectTo(port) {
  return new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1');
    s.once('connect', () => resolve(s));
    s.once('error', reject);
  });
}

// Starts the endpoints; resolves with a function that stops them.
export async function serveNetEndpoints() {
  const accepting = net.createServer((s) => s.destroy());
  accepting.listen(ports.accepts, '127.0.0.1');
  await once(accepting, 'listening');

  const stop = new SharedArrayBuffer(4);
  const worker = new Worker(silentListener, { eval: true, workerData: { port: ports.silent, stop } });
  await once(worker, 'message');
  const fillers = [await connectTo(ports.silent), await connectTo(ports.silent)];

  return async () => {
    for (const s of fillers) s.destroy();
    Atomics.store(new Int32Array(stop), 0, 1);
    Atomics.notify(new Int32Array(stop), 0);
    accepting.close();
    await Promise.race([once(worker, 'exit'), new Promise((r) => setTimeout(r, 2000))]);
    await worker.terminate();
  };
}
