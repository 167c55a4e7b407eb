import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export interface Program {
  launchUrl: string;
  origin: string;
  token: string;
  output(): string; // everything it wrote to stderr so far
  stop(): Promise<void>;
}

// Starts `tradevane --serve --port 0` on a data folder the caller keeps, so a
// second start over the same folder is a restart of the program.
export async function startProgram(dataDir: string, env: Record<string, string>): Promise<Program> {
  const binary = process.env.TRADEVANE_BIN ?? path.resolve(here, '../../build/host/tradevane');
  // The program refuses a fixed token shorter than 32 characters.
  const token = `e2e-${randomBytes(32).toString('hex')}`;
  const child: ChildProcess = spawn(binary, ['--serve', '--port', '0', '--data-dir', dataDir], {
    env: { ...process.env, ...env, TRADEVANE_TOKEN: token },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr?.on('data', (chunk) => (stderr += chunk));

  const launchUrl = await new Promise<string>((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => reject(new Error(`tradevane did not start in time\n${stderr}`)), 20_000);
    child.stdout?.on('data', (chunk) => {
      stdout += chunk;
      const match = /^Tradevane is serving at (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)$/m.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`tradevane exited with ${code}\n${stderr}`));
    });
  });

  return {
    launchUrl,
    origin: new URL(launchUrl).origin,
    token,
    output: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}
