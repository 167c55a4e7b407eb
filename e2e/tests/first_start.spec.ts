import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { command, seedProduct, select } from '../support/pos_seed';
import { startProgram, type Program } from '../support/session_app';

// A shop that runs on this computer alone: no cloud address, nothing seeded.

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.TRADEVANE_BIN ?? path.resolve(here, '../../build/host/tradevane');

const cleanups: (() => Promise<void> | void)[] = [];
test.afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
});

function dataFolder(): string {
  const dir = mkdtempSync(path.join(tmpdir(), 'tradevane-e2e-first-'));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The program as built by default: no cloud address (an empty variable leaves the build's empty setting).
async function start(dataDir: string): Promise<Program> {
  const program = await startProgram(dataDir, { TRADEVANE_CLOUD_URL: '' });
  cleanups.push(() => program.stop());
  return program;
}

const OWNER = { email: 'Omar@Kettles.pk', password: 'kettle-2026' };

async function fillSetUp(page: Page, values: Record<string, string>) {
  for (const [label, value] of Object.entries(values)) await page.getByLabel(label, { exact: true }).fill(value);
  await page.getByRole('button', { name: 'Set up and sign in' }).click();
}

const setUpFields = {
  "Shop's name": 'Karachi Kettles',
  "Owner's name": 'Omar Farooq',
  "Owner's e-mail (the login)": OWNER.email,
  'Password (at least 8 characters)': OWNER.password,
  'Password again': OWNER.password,
  "First branch's name": 'Saddar',
  'Branch code, e.g. MAIN': 'SDR',
};

async function signIn(page: Page, login: string, password: string) {
  await page.getByPlaceholder('Email or login').fill(login);
  await page.getByPlaceholder('Password').fill(password);
  await page.getByRole('button', { name: 'Login' }).click();
}

async function signOut(page: Page, origin: string) {
  await page.goto(`${origin}/logout`);
  await expect(page).toHaveURL(`${origin}/login`);
}

test('a first start sets the shop up, sells at the counter, and signs in again after a restart', async ({ page }) => {
  const dataDir = dataFolder();
  let app = await start(dataDir);
  await page.goto(app.launchUrl);
  await expect(page.getByRole('heading', { name: 'Set up this shop' })).toBeVisible();

  // The program's own checks: nothing is stored while a field is wrong.
  await fillSetUp(page, { ...setUpFields, 'Password again': 'kettle-2027' });
  await expect(page.getByRole('alert')).toHaveText('The two passwords do not match.');
  await fillSetUp(page, { ...setUpFields, 'Password (at least 8 characters)': 'short', 'Password again': 'short' });
  await expect(page.getByRole('alert')).toHaveText('The password must have at least 8 characters.');
  expect((await select(app, 'SELECT COUNT(*) AS n FROM branches'))[0].n).toBe(0);

  await fillSetUp(page, setUpFields);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  await expect(page.getByTestId('pos-company')).toContainText('Karachi Kettles');
  await expect(page.getByTestId('pos-company')).toContainText('Saddar');
  await expect(page.getByTestId('pos-invoice-number')).toHaveText(/^SDR/);

  // A product to sell, then a cash sale to a walk-in customer.
  const [branch] = await select(app, 'SELECT id FROM branches');
  await seedProduct(app, Number(branch.id), { name: 'Kettle', code: 'KET-1', price: 250, stock: 5 });
  await page.reload();
  await page.getByLabel('Product search').click();
  await page.keyboard.type('KET-1');
  await page.keyboard.press('Enter');
  await expect(page.getByTestId('cart-line')).toHaveCount(1);
  await page.getByRole('button', { name: 'Cash', exact: true }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Yes, Walk-in' }).click();
  await expect(page.getByTestId('cart-line')).toHaveCount(0);
  const [sale] = await select(app, 'SELECT invoice_no, status, total_amount FROM invoices');
  expect(sale).toMatchObject({ status: 'paid', total_amount: 250 });
  expect(String(sale.invoice_no)).toMatch(/^SDR/);

  // A restart keeps the owner signed in; after signing out, a wrong password is refused.
  await app.stop();
  app = await start(dataDir);
  await page.goto(app.launchUrl);
  await expect(page).toHaveURL(/\/(erp-dashboard|pos)$/);
  await signOut(page, app.origin);
  await signIn(page, 'omar@kettles.pk', 'kettle-2025');
  await expect(page.getByText('Invalid password. Please try again.')).toBeVisible();
  await signIn(page, ' OMAR@kettles.pk ', OWNER.password);
  await expect(page).toHaveURL(`${app.origin}/pos`);

  const actions = (await select(app, 'SELECT action FROM audit_logs ORDER BY id')).map((r) => r.action);
  expect(actions).toEqual(expect.arrayContaining(['Shop set up', 'Account created', 'Signed in', 'Sign-in failed']));
});

test('the owner adds a cashier, who signs in and cannot manage accounts; a disabled account cannot sign in', async ({ page }) => {
  const app = await start(dataFolder());
  await page.goto(app.launchUrl);
  await fillSetUp(page, setUpFields);
  await expect(page).toHaveURL(`${app.origin}/pos`);

  await page.goto(`${app.origin}/accounts`);
  const form = page.getByRole('form', { name: 'Add an account' });
  await form.getByLabel('Name').fill('Sana');
  await form.getByLabel('Login').fill('sana');
  await form.getByLabel('Password', { exact: true }).fill('till-one-1');
  await form.getByLabel('Password again').fill('till-one-2');
  await form.getByLabel('Role').selectOption('Cashier');
  await form.getByRole('button', { name: 'Add Account' }).click();
  await expect(page.getByRole('status')).toHaveText('The two passwords do not match.');
  await form.getByLabel('Password again').fill('till-one-1');
  await form.getByRole('button', { name: 'Add Account' }).click();
  await expect(page.getByRole('status')).toHaveText('Account sana added.');
  await expect(page.getByRole('row', { name: /sana/ })).toContainText('Active');

  // The last owner cannot be disabled.
  await page.getByRole('row', { name: /omar@kettles\.pk/ }).getByRole('button', { name: 'Disable' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'OK' }).click();
  await expect(page.getByRole('status')).toHaveText('The last owner cannot be disabled.');

  await signOut(page, app.origin);
  await signIn(page, 'sana', 'till-one-1');
  await expect(page).toHaveURL(`${app.origin}/pos`);
  await page.goto(`${app.origin}/accounts`);
  await expect(page.getByRole('alert')).toContainText('Only an owner of this shop');

  // Back as the owner: disable her, and her next sign-in is refused.
  await signOut(page, app.origin);
  await signIn(page, OWNER.email, OWNER.password);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  await page.goto(`${app.origin}/accounts`);
  await page.getByRole('row', { name: /sana/ }).getByRole('button', { name: 'Disable' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'OK' }).click();
  await expect(page.getByRole('row', { name: /sana/ })).toContainText('Disabled');
  await signOut(page, app.origin);
  await signIn(page, 'sana', 'till-one-1');
  await expect(page.getByText('This account is disabled.')).toBeVisible();
  await expect(page).toHaveURL(`${app.origin}/login`);
});

test('the demo shop signs its owner in with the password it printed', async ({ page }) => {
  const dataDir = dataFolder();
  const printed = execFileSync(
    binary,
    ['demo-data', '--data-dir', dataDir, '--branches', '2', '--skus', '40', '--customers', '5', '--invoices', '10', '--restocks', '10', '--accounts', '40', '--voucher-lines', '100', '--assets', '10', '--deals', '20'],
    { encoding: 'utf8', env: { ...process.env, TRADEVANE_CLOUD_URL: '' } },
  );
  const match = /Sign in as (\S+) with the password (\S+)/.exec(printed);
  expect(match, printed).not.toBeNull();
  const app = await start(dataDir);
  await page.goto(app.launchUrl);
  await expect(page).toHaveURL(`${app.origin}/login`);
  await signIn(page, match![1], match![2]);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');
  expect(await command(app, 'auth.session')).toMatchObject({ mode: 'local', isAuthenticated: true });
});
