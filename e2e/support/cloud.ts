import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

// A local HTTPS stand-in for the cloud login, with a CA made by the openssl
// command for this test run. The program trusts it through TRADEVANE_CA_FILE.

export interface Certificates {
  folder: string;
  caFile: string;
  key: Buffer;
  cert: Buffer;
  remove(): void;
}

export function makeCertificates(): Certificates {
  const folder = mkdtempSync(path.join(tmpdir(), 'tradevane-cloud-'));
  const file = (name: string) => path.join(folder, name);
  const openssl = (...args: string[]) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
    '-subj', '/CN=Tradevane E2E Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...ec, '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=127.0.0.1');
  writeFileSync(file('server.ext'),
    'basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '2', '-extfile', file('server.ext'), '-out', file('server.pem'));
  return {
    folder,
    caFile: file('ca.pem'),
    key: readFileSync(file('server.key')),
    cert: readFileSync(file('server.pem')),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

export interface LoginRequest {
  method: string;
  path: string;
  contentType: string | undefined;
  accept: string | undefined;
  body: unknown;
}

export interface Reply {
  status: number;
  body?: unknown; // sent as JSON; nothing when absent
  delayMs?: number;
}

export type Responder = (request: LoginRequest) => Reply;

// Accepts the accounts given (login -> password), refuses everything else the
// way the cloud does.
export function accounts(known: Record<string, string>): Responder {
  return ({ body }) => {
    const { login, password } = (body ?? {}) as { login?: string; password?: string };
    if (login && known[login] !== undefined && known[login] === password) {
      return { status: 200, body: { token: `cloud-token-${login}`, user: { id: 7, name: 'Ana', email: login } } };
    }
    return { status: 401, body: { message: 'Email or password does not match' } };
  };
}

export interface CloudStandIn {
  url: string;
  caFile: string;
  requests: LoginRequest[];
  respond: Responder;
  stop(): Promise<void>;
}

export async function startCloud(certs: Certificates, respond: Responder): Promise<CloudStandIn> {
  const sockets = new Set<Socket>();
  const timers = new Set<NodeJS.Timeout>();
  const cloud: CloudStandIn = {
    url: '',
    caFile: certs.caFile,
    requests: [],
    respond,
    stop: async () => {
      for (const timer of timers) clearTimeout(timer);
      await new Promise<void>((resolve) => {
        server.close(() => resolve());
        for (const socket of sockets) socket.destroy();
      });
    },
  };
  const server: Server = createServer({ key: certs.key, cert: certs.cert }, (req: IncomingMessage, res: ServerResponse) => {
    let text = '';
    req.setEncoding('utf8');
    req.on('data', (chunk: string) => (text += chunk));
    req.on('end', () => {
      let body: unknown = text;
      try {
        body = JSON.parse(text);
      } catch {
        // kept as text
      }
      const request: LoginRequest = {
        method: req.method ?? '',
        path: req.url ?? '',
        contentType: req.headers['content-type'],
        accept: req.headers.accept,
        body,
      };
      cloud.requests.push(request);
      const reply = req.method === 'POST' && req.url === '/public/api/login' ? cloud.respond(request) : { status: 404 };
      const send = () => {
        if (reply.body === undefined) {
          res.writeHead(reply.status).end();
        } else {
          res.writeHead(reply.status, { 'Content-Type': 'application/json' }).end(JSON.stringify(reply.body));
        }
      };
      if (reply.delayMs) {
        const timer = setTimeout(send, reply.delayMs);
        timers.add(timer);
      } else {
        send();
      }
    });
  });
  server.on('connection', (socket: Socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  cloud.url = `https://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return cloud;
}
