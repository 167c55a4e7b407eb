import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test, type Page } from '@playwright/test';
import { accounts, makeCertificates, startCloud, type Certificates, type CloudStandIn, type Responder } from './cloud';
import { startProgram, type Program } from './session_app';

// The account the cloud stand-in knows unless a test says otherwise.
export const NAME = 'ana@shop.pk';
export const PASSWORD = 'pw 1';

export interface CloudSession {
  // A data folder that outlives restarts of the program within the test.
  dataFolder(prefix?: string): string;
  cloud(respond?: Responder): Promise<CloudStandIn>;
  // The program over `dataDir`, trusting `standIn`; `afterStop` runs once it
  // has been stopped at the end of the test (for checks on its log).
  program(dataDir: string, standIn: CloudStandIn, afterStop?: (program: Program) => void): Promise<Program>;
}

// Set-up shared by the specs that log in against the cloud stand-in: one test
// CA for the file, and everything a test starts is stopped or removed after
// it, last started first. Call once at the top of a spec file.
export function useCloudSession(): CloudSession {
  let certs: Certificates | undefined;
  const cleanups: (() => Promise<void> | void)[] = [];

  test.beforeAll(() => {
    certs = makeCertificates();
  });
  test.afterAll(() => certs?.remove());
  test.afterEach(async () => {
    while (cleanups.length) await cleanups.pop()!();
  });

  return {
    dataFolder(prefix = 'tradevane-e2e-') {
      const dir = mkdtempSync(path.join(tmpdir(), prefix));
      cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
      return dir;
    },
    async cloud(respond = accounts({ [NAME]: PASSWORD })) {
      if (!certs) throw new Error('the test CA is made in beforeAll');
      const standIn = await startCloud(certs, respond);
      cleanups.push(() => standIn.stop());
      return standIn;
    },
    async program(dataDir, standIn, afterStop) {
      const started = await startProgram(dataDir, {
        TRADEVANE_CLOUD_URL: standIn.url,
        TRADEVANE_CA_FILE: standIn.caFile,
      });
      cleanups.push(async () => {
        await started.stop();
        afterStop?.(started);
      });
      return started;
    },
  };
}

export async function logIn(page: Page, name: string, password: string) {
  await page.getByPlaceholder('Email').fill(name);
  await page.getByPlaceholder('Password').fill(password);
  await page.getByRole('button', { name: 'Login' }).click();
}
