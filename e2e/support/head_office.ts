import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { chownSync, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir, userInfo } from 'node:os';
import path from 'node:path';

// A throwaway PostgreSQL head office for the end-to-end tests: initdb in a
// temporary folder, the server on a free loopback port (as the `postgres`
// account when the tests run as root), stopped and removed at the end.

export interface HeadOffice {
  url: string; // the database's address, without the password
  password: string;
  port: number;
  // One value of the head office, as psql prints it.
  query(sql: string): string;
  stop(): Promise<void>;
}

function bindir(): string {
  try {
    const dir = execFileSync('pg_config', ['--bindir'], { encoding: 'utf8' }).trim();
    if (existsSync(path.join(dir, 'initdb'))) return dir;
  } catch {
    // look for a server of our own below
  }
  const root = '/usr/lib/postgresql';
  const versions = existsSync(root) ? readdirSync(root).sort() : [];
  for (const v of versions.reverse()) {
    if (existsSync(path.join(root, v, 'bin', 'initdb'))) return path.join(root, v, 'bin');
  }
  throw new Error('no PostgreSQL server found (scripts/bootstrap installs postgresql-15)');
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

export async function startHeadOffice(program: string): Promise<HeadOffice> {
  const bin = bindir();
  const dir = mkdtempSync(path.join(tmpdir(), 'tradevane-e2e-pg-'));
  const asRoot = userInfo().uid === 0;
  const runAs = process.env.TRADEVANE_PG_USER ?? 'postgres';
  const prefix = asRoot ? ['setpriv', `--reuid=${runAs}`, `--regid=${runAs}`, '--init-groups', '--'] : [];
  const password = `e2e-${process.pid}-${Date.now()}`;
  writeFileSync(path.join(dir, 'pwfile'), `${password}\n`);
  if (asRoot) {
    const ids = execFileSync('id', ['-u', runAs], { encoding: 'utf8' }).trim();
    const gid = execFileSync('id', ['-g', runAs], { encoding: 'utf8' }).trim();
    chownSync(dir, Number(ids), Number(gid));
    chownSync(path.join(dir, 'pwfile'), Number(ids), Number(gid));
  }
  const run = (args: string[]) => {
    const [cmd, ...rest] = [...prefix, ...args];
    // cwd: the server's account may not be allowed into the checkout (under /root, say).
    execFileSync(cmd, rest, { stdio: 'pipe', cwd: dir, env: { ...process.env, LC_ALL: 'C' } });
  };
  run([
    path.join(bin, 'initdb'),
    '-D',
    path.join(dir, 'data'),
    '-U',
    'tv',
    `--pwfile=${path.join(dir, 'pwfile')}`,
    '--auth-host=scram-sha-256',
    '--auth-local=trust',
    '-E',
    'UTF8',
    '--no-locale',
    '--no-sync',
  ]);
  const port = await freePort();
  const [cmd, ...rest] = [
    ...(asRoot ? prefix.slice(0, -1) : ['setpriv']),
    '--pdeathsig',
    'SIGINT',
    '--',
    path.join(bin, 'postgres'),
    '-D',
    path.join(dir, 'data'),
    '-p',
    String(port),
    '-k',
    dir,
    '-c',
    'listen_addresses=127.0.0.1',
    '-c',
    'fsync=off',
  ];
  const server: ChildProcess = spawn(cmd, rest, { stdio: 'ignore', cwd: dir });
  const env = { ...process.env, PGPASSWORD: password };
  const psql = (database: string, sql: string) =>
    execFileSync('psql', ['-h', '127.0.0.1', '-p', String(port), '-U', 'tv', '-d', database, '-At', '-c', sql], {
      encoding: 'utf8',
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    }).trim();
  const until = Date.now() + 60_000;
  for (;;) {
    try {
      psql('postgres', 'SELECT 1');
      break;
    } catch (error) {
      if (Date.now() > until || server.exitCode !== null) {
        server.kill('SIGKILL');
        rmSync(dir, { recursive: true, force: true });
        throw new Error(`the head office did not start: ${String(error)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  psql('postgres', 'CREATE DATABASE shop');
  const url = `postgresql://tv@127.0.0.1:${port}/shop`;
  execFileSync(program, ['head-office', 'init', url], { env, stdio: 'pipe' });
  return {
    url,
    password,
    port,
    query: (sql) => psql('shop', sql),
    async stop() {
      if (server.exitCode === null) {
        const exited = new Promise((resolve) => server.once('exit', resolve));
        server.kill('SIGINT');
        await exited;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
