import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { startProgram } from './session_app';

export interface RunningApp {
  launchUrl: string;
  origin: string;
  token: string;
  dataDir: string;
  stop(): Promise<void>;
}

// Starts `tradevane --serve --port 0` on a fresh data folder of its own, which
// goes away when the program is stopped.
export async function startApp(): Promise<RunningApp> {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'tradevane-e2e-'));
  const removeDataDir = () => rmSync(dataDir, { recursive: true, force: true });
  let program;
  try {
    program = await startProgram(dataDir, {});
  } catch (error) {
    removeDataDir();
    throw error;
  }
  const { launchUrl, origin, token } = program;
  return {
    launchUrl,
    origin,
    token,
    dataDir,
    async stop() {
      await program.stop();
      removeDataDir();
    },
  };
}
