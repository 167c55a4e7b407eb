import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';

const { dataFolder, cloud, program } = useCloudSession();

// Reads pos.db through the program, the way a page calls a command.
async function select(page: Page, query: string): Promise<Record<string, unknown>[]> {
  return page.evaluate(async (q) => {
    const res = await fetch('/ipc/sql.select', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ db: 'sqlite:pos.db', query: q, values: [] }),
    });
    return res.json();
  }, query);
}

async function addBranch(page: Page, name: string) {
  await page.getByRole('button', { name: '+ New Branch' }).click();
  await expect(page.getByText('Deploy New Branch Node')).toBeVisible();
  await page.getByPlaceholder('e.g. Lahore Main Center').fill(name);
  await page.getByRole('button', { name: 'Confirm Deployment' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
}

const row = (page: Page, name: string) => page.locator('tbody tr', { hasText: name });
const workingIn = (page: Page) => page.getByTestId('working-in');

test('branches: stored with the new-branch defaults, the next one takes over, the choice survives a restart', async ({
  page,
}) => {
  const standIn = await cloud();
  const dataDir = dataFolder('tradevane-e2e-company-');

  const first = await program(dataDir, standIn);
  await page.goto(first.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${first.origin}/pos`);

  await page.goto(`${first.origin}/branch`);
  await expect(page.getByText('Branch Infrastructure')).toBeVisible();
  await expect(workingIn(page)).toHaveText('Not Selected');

  // A name is required: the message, and the dialog stays open.
  await page.getByRole('button', { name: '+ New Branch' }).click();
  await page.getByRole('button', { name: 'Confirm Deployment' }).click();
  await expect(page.locator('.tv-dialog-message')).toHaveText('Branch Name is required');
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('Deploy New Branch Node')).toBeVisible();
  await page.getByRole('button', { name: 'Discard' }).click();

  // Only a name: stored with the defaults by the auto-save.
  await addBranch(page, 'Lahore Main');
  await expect
    .poll(() => select(page, "SELECT * FROM branches WHERE name = 'Lahore Main'"), { timeout: 10_000 })
    .toEqual([
      expect.objectContaining({
        company_id: 1,
        type: 'Retail',
        country: 'Pakistan',
        currency: 'PKR',
        default_tax: 18,
        is_active: true,
        code: '',
      }),
    ]);
  const [stored] = await select(page, "SELECT id FROM branches WHERE name = 'Lahore Main'");
  expect(Number(stored.id)).toBeGreaterThan(1_600_000_000_000); // the creation time in milliseconds
  expect(await select(page, 'SELECT id, name FROM companies')).toEqual([{ id: 1, name: '' }]);

  await addBranch(page, 'North');
  await addBranch(page, 'South');
  await row(page, 'Lahore Main').getByRole('button', { name: 'Activate' }).click();
  await expect(workingIn(page)).toHaveText('Lahore Main');
  await expect(row(page, 'Lahore Main')).toContainText('● Active Now');

  // Deleting the active (first) branch: written at once, the next one is active.
  await row(page, 'Lahore Main').getByRole('button', { name: 'Del' }).click();
  await expect(row(page, 'Lahore Main')).toHaveCount(0);
  await expect(workingIn(page)).toHaveText('North');
  await expect(row(page, 'North')).toContainText('● Active Now');
  await expect.poll(() => select(page, 'SELECT name FROM branches ORDER BY name')).toEqual([
    { name: 'North' },
    { name: 'South' },
  ]);

  // Editing: the dialog holds a copy of the branch; locking it shows "Locked" and is stored as 0.
  await row(page, 'South').getByRole('button', { name: 'Edit' }).click();
  await expect(page.getByText('Modify Branch Details')).toBeVisible();
  await expect(page.getByLabel('Branch Legal Name *')).toHaveValue('South');
  await expect(page.getByLabel('Country')).toHaveValue('Pakistan');
  await page.getByLabel('Branch Code').fill('STH-01');
  await page.getByLabel('System Status').selectOption({ label: 'Locked / Offline' });
  await page.getByRole('button', { name: 'Update Branch' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(row(page, 'South')).toContainText('Locked');
  await expect(row(page, 'South')).toContainText('STH-01');
  await expect
    .poll(() => select(page, "SELECT code, is_active FROM branches WHERE name = 'South'"), { timeout: 10_000 })
    .toEqual([{ code: 'STH-01', is_active: false }]);

  // The chosen branch is remembered by the program, not by the page's address.
  await row(page, 'South').getByRole('button', { name: 'Activate' }).click();
  await expect(workingIn(page)).toHaveText('South');
  await page.waitForTimeout(300);
  await first.stop();

  const second = await program(dataDir, standIn);
  expect(second.origin).not.toBe(first.origin);
  await page.goto(second.launchUrl);
  await page.goto(`${second.origin}/branch`);
  await expect(workingIn(page)).toHaveText('South');
  await expect(row(page, 'South')).toContainText('● Active Now');
  await expect(row(page, 'North').getByRole('button', { name: 'Activate' })).toBeVisible();
});

test('company profile: a name typed just before leaving the screen is saved; a cleared tax is stored as NULL', async ({
  page,
}) => {
  const standIn = await cloud();
  const dataDir = dataFolder('tradevane-e2e-company-');
  const app = await program(dataDir, standIn);
  await page.goto(app.launchUrl);
  await page.goto(`${app.origin}/company`);
  await expect(page.getByText('(Auto-saving...)')).toBeVisible();
  await expect(page.getByLabel('Default Tax (%)')).toHaveValue('18');

  await page.getByLabel('Legal Name').fill('Shop (Pvt) Ltd');
  await page.getByLabel('Default Tax (%)').fill('');
  await page.getByLabel('Name', { exact: true }).fill('Shop');
  // Leave within the page (no reload), well inside the 1.5 s.
  await page.evaluate(() => {
    window.history.pushState({}, '', '/branch');
    window.dispatchEvent(new PopStateEvent('popstate'));
  });
  await expect(page.getByText('Branch Infrastructure')).toBeVisible();
  await expect
    .poll(() => select(page, 'SELECT name, legal_name, default_tax, is_active FROM companies WHERE id = 1'), {
      timeout: 10_000,
    })
    .toEqual([{ name: 'Shop', legal_name: 'Shop (Pvt) Ltd', default_tax: null, is_active: true }]);
});

test('a company that could not be read is not overwritten by the defaults on show', async ({ page }) => {
  const app = await program(dataFolder('tradevane-e2e-company-'), await cloud());
  await page.goto(app.launchUrl);
  await page.goto(`${app.origin}/company`);
  await page.getByLabel('Name', { exact: true }).fill('Shop');
  await expect
    .poll(() => select(page, 'SELECT name FROM companies WHERE id = 1'), { timeout: 10_000 })
    .toEqual([{ name: 'Shop' }]);

  // The next start cannot read the records: the screen shows the defaults,
  // and nothing is written back by itself.
  await page.route('**/ipc/company.load', (route) =>
    route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"database is locked"}' }),
  );
  await page.reload();
  await expect(page.getByLabel('Name', { exact: true })).toHaveValue('');
  await page.waitForTimeout(2500);
  expect(await select(page, 'SELECT name FROM companies WHERE id = 1')).toEqual([{ name: 'Shop' }]);

  // What the user types there is still saved.
  await page.getByLabel('Legal Name').fill('Shop (Pvt) Ltd');
  await expect
    .poll(() => select(page, 'SELECT legal_name FROM companies WHERE id = 1'), { timeout: 10_000 })
    .toEqual([{ legal_name: 'Shop (Pvt) Ltd' }]);
});
