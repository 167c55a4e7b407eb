import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export interface RunningApp {
  launchUrl: string;
  origin: string;
  token: string;
  dataDir: string;
  stop(): Promise<void>;
}

// Starts `tradevane --serve --port 0` on a fresh data folder and waits for the
// line that names its address.
export async function startApp(): Promise<RunningApp> {
  const binary = process.env.TRADEVANE_BIN ?? path.resolve(here, '../../build/host/tradevane');
  const dataDir = mkdtempSync(path.join(tmpdir(), 'tradevane-e2e-'));
  const token = `e2e-${Math.random().toString(16).slice(2)}${Date.now().toString(16)}`;
  const child: ChildProcess = spawn(binary, ['--serve', '--port', '0', '--data-dir', dataDir], {
    env: { ...process.env, TRADEVANE_TOKEN: token },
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
    dataDir,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
