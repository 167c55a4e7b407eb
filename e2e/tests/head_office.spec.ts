import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { startHeadOffice, type HeadOffice } from '../support/head_office';
import { seedBranch, seedProduct } from '../support/pos_seed';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.TRADEVANE_BIN ?? path.resolve(here, '../../build/host/tradevane');
const { dataFolder, cloud, program } = useCloudSession();

let office: HeadOffice;
test.beforeAll(async () => {
  office = await startHeadOffice(binary);
});
test.afterAll(async () => office?.stop());

test('head office: the settings screen checks and keeps the address, and the tile runs a real pass', async ({
  page,
}) => {
  const lines: string[] = [];
  page.on('console', (message) => lines.push(message.text()));
  const standIn = await cloud();
  const dataDir = dataFolder('tradevane-e2e-head-office-');
  const started = await program(dataDir, standIn);
  const branchId = await seedBranch(started);
  await seedProduct(started, branchId, { name: 'Green Tea', code: 'TEA-1', price: 120, stock: 30 });
  await page.goto(started.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${started.origin}/pos`);

  // Reached from the start menu.
  await page.getByRole('button', { name: 'Start' }).click();
  await page.getByRole('menuitem').filter({ hasText: 'Business Setting' }).first().hover();
  await page.getByRole('menu', { name: 'Business Setting' }).getByRole('menuitem', { name: 'Head Office', exact: true }).click();
  await expect(page).toHaveURL(`${started.origin}/head-office`);
  await expect(page.getByTestId('till-no')).toContainText('none yet');

  const address = page.getByLabel('Head office address');
  const notice = page.locator('.tv-head-office-notice');
  // A server on another computer without certificate checks is refused.
  await address.fill('postgresql://tv@ho.example.com/shop?sslmode=require');
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(notice).toHaveText(/needs sslmode=verify-full/);
  // A wrong password is said plainly, and never repeated.
  await address.fill(office.url);
  await page.getByLabel('Password').fill('not-it');
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(notice).toHaveText(/refused the user name or password/);
  await expect(notice).not.toContainText('not-it');
  await page.getByLabel('Password').fill(office.password);
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(notice).toHaveText(`Connected to 127.0.0.1:${office.port}/shop: schema version 1, 0 tills known.`);
  await page.getByLabel('Till name').fill('Front counter');
  await page.getByRole('button', { name: 'Save' }).click();
  await expect(notice).toHaveText('Head office settings saved.');
  await expect(page.getByLabel('Password')).toHaveValue('');
  await expect(page.getByLabel('Password')).toHaveAttribute('placeholder', /kept for this address/);

  // A manual pass on the tile: the real one.
  const tile = page.getByTestId('sync-tile');
  await tile.getByRole('button', { name: '↻ SYNC' }).click();
  await expect(tile.getByTestId('sync-state')).toHaveText('SYNCED', { timeout: 20_000 });
  expect(lines).toContain('Checking for new/updated Users...');
  expect(lines).toContain('Categories Sync Complete.');
  expect(lines.some((line) => /^Sync pass 1: \d+ batches, \d+ rows sent, 0 received\.$/.test(line))).toBe(true);
  expect(office.query("SELECT name FROM tradevane.tills")).toBe('Front counter');
  expect(office.query("SELECT sku || ' ' || sale_price FROM tradevane.product_skus")).toBe('TEA-1 120');
  expect(office.query('SELECT sum(quantity) FROM tradevane.stock_transactions')).toBe('30');

  await page.reload();
  await expect(page.getByTestId('till-no')).toHaveText('1');
  await expect(page.getByText(/^Pass 1 ended .*rows sent, 0 received\.$/)).toBeVisible();

  // The password lives in its own owner-only file, nowhere else.
  const kept = path.join(dataDir, 'head_office.json');
  expect(statSync(kept).mode & 0o777).toBe(0o600);
  expect(readFileSync(kept, 'utf8')).toContain(office.password);
  for (const file of ['settings.json', 'pos.db']) {
    expect(readFileSync(path.join(dataDir, file)).includes(office.password)).toBe(false);
  }
  expect(started.output()).not.toContain(office.password);
});
