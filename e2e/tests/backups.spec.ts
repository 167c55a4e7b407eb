import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { command } from '../support/pos_seed';
import { startProgram, type Program } from '../support/session_app';

// A shop on this computer alone, set up and signed in by command.
let app: Program;
let dataDir: string;

test.beforeAll(async () => {
  dataDir = mkdtempSync(path.join(tmpdir(), 'tradevane-e2e-backups-'));
  app = await startProgram(dataDir, { TRADEVANE_CLOUD_URL: '' });
  await command(app, 'auth.setup', {
    shopName: 'Backup Bazaar',
    ownerName: 'Sana Malik',
    email: 'sana@bazaar.pk',
    password: 'copies-2026',
    confirm: 'copies-2026',
    branchName: 'Anarkali',
    branchCode: 'ANK',
  });
});

test.afterAll(async () => {
  await app?.stop();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

// The start menu's way to this screen is in shell.spec.ts.
test('"Back up now" shows the new, checked copy', async ({ page }) => {
  await page.goto(app.launchUrl);
  await expect(page).toHaveURL(/\/(erp-dashboard|pos)$/);
  await page.goto(`${app.origin}/backups`);
  await expect(page.getByRole('heading', { name: 'Backups' })).toBeVisible();
  await expect(page.getByText(`Copies go to ${path.join(dataDir, 'backups')}`)).toBeVisible();

  await page.getByRole('button', { name: 'Back up now' }).click();
  const done = page.getByRole('status').filter({ hasText: 'Backup done:' });
  await expect(done).toBeVisible({ timeout: 30_000 });
  const name = /Backup done: (pos-\d{4}-\d{2}-\d{2}-\d{4}(?:-\d+)?\.db)/.exec((await done.textContent()) ?? '')?.[1];
  expect(name).toBeTruthy();

  const row = page.getByRole('table', { name: 'Backup copies' }).getByRole('row').filter({ hasText: name! });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText('This computer');
  await expect(row).toContainText('passed');
  await expect(row.getByRole('button', { name: 'Restore at next start' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Back up now' })).toBeEnabled();

  // The program answers the same copy to a script.
  const listed = await command<{ rows: { name: string; check: string }[] }>(app, 'backup.list');
  expect(listed.rows.map((r) => r.name)).toContain(name);
});
