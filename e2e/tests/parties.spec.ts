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

async function execute(page: Page, query: string): Promise<unknown> {
  return page.evaluate(async (q) => {
    const res = await fetch('/ipc/sql.execute', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ db: 'sqlite:pos.db', query: q, values: [] }),
    });
    if (!res.ok) throw new Error(await res.text());
    return res.json();
  }, query);
}

const row = (page: Page, text: string) => page.locator('tbody tr', { hasText: text });
const partyDialog = (page: Page, title: string) => page.getByRole('dialog', { name: title });

async function answerMessage(page: Page, text: string) {
  await expect(page.locator('.tv-dialog-message')).toHaveText(text);
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
}

test('parties: a customer with two types and a group is created, edited, kept apart from a taken e-mail', async ({
  page,
}) => {
  const standIn = await cloud();
  const started = await program(dataFolder('tradevane-e2e-parties-'), standIn);
  await page.goto(started.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${started.origin}/pos`);

  // The quick button leads to the directory.
  await page.getByRole('button', { name: 'Users' }).click();
  await expect(page).toHaveURL(`${started.origin}/parties`);

  // A group for customers; a blank name is refused by the form itself.
  await page.getByRole('tab', { name: 'Group Setup' }).click();
  await page.getByRole('button', { name: '+ Create New Group' }).click();
  const groupDialog = partyDialog(page, 'Manage Group');
  await expect(groupDialog.getByLabel('Category')).toHaveValue('employee');
  await groupDialog.getByLabel('Category').selectOption('customer');
  await groupDialog.getByLabel('Group Name').fill('Wholesale');
  await groupDialog.getByRole('button', { name: 'Save Group' }).click();
  await expect(groupDialog).toHaveCount(0);
  await expect(row(page, 'Wholesale')).toContainText('customer');

  await page.getByRole('tab', { name: 'User Directory' }).click();
  await page.getByRole('button', { name: '+ New User' }).click();
  const add = partyDialog(page, 'Add New User');
  await add.getByLabel('Name').fill('Asha Traders');
  await add.getByLabel('Email').fill('asha@example.com');

  // Without a type nothing is written.
  await add.getByRole('button', { name: 'Save User Record' }).click();
  await answerMessage(page, 'Please select at least one Type.');
  expect(await select(page, 'SELECT COUNT(*) AS n FROM users')).toEqual([{ n: 0 }]);

  // Groups are offered for the ticked types only.
  await expect(add.getByLabel('PRIMARY GROUP').locator('option')).toHaveText(['None']);
  await add.getByLabel('SUPPLIER').check();
  await add.getByLabel('CUSTOMER').check();
  await expect(add.getByLabel('PRIMARY GROUP').locator('option')).toHaveText(['None', 'Wholesale (CUSTOMER)']);
  await add.getByLabel('PRIMARY GROUP').selectOption({ label: 'Wholesale (CUSTOMER)' });
  await add.getByLabel('Phone').fill('042-111');
  await add.getByLabel('Mobile').fill('0300-1234567');
  await add.getByLabel('City').fill('Lahore');
  await add.getByRole('button', { name: 'Save User Record' }).click();
  await expect(add).toHaveCount(0);

  const asha = row(page, 'Asha Traders');
  await expect(asha.locator('.tv-parties-type')).toHaveText(['SUPPLIER', 'CUSTOMER']);
  await expect(asha).toContainText('Wholesale');
  await expect(asha).toContainText('P: 042-111');
  await expect(asha).toContainText('M: 0300-1234567');
  await expect(asha.locator('.tv-parties-status')).toHaveText('Active');
  expect(
    await select(
      page,
      "SELECT u.branch_id, u.is_active, g.name AS grp, (SELECT group_concat(role_type) FROM user_companies " +
        "WHERE user_id = u.id) AS types FROM users u LEFT JOIN user_roles g ON g.id = u.team_id",
    ),
  ).toEqual([{ branch_id: 1, is_active: 1, grp: 'Wholesale', types: 'supplier,customer' }]);

  // Editing starts from the row; the unticked type and the new status are stored.
  await asha.getByRole('button', { name: 'EDIT' }).click();
  const edit = partyDialog(page, 'Edit User');
  await expect(edit.getByLabel('Name')).toHaveValue('Asha Traders');
  await expect(edit.getByLabel('CUSTOMER')).toBeChecked();
  await expect(edit.getByLabel('SUPPLIER')).toBeChecked();
  await expect(edit.getByLabel('PRIMARY GROUP')).toHaveValue(/\d+/);
  await edit.getByLabel('SUPPLIER').uncheck();
  await edit.getByLabel('Job Title').fill('Buyer');
  await edit.getByLabel('STATUS').selectOption({ label: 'Inactive' });
  await edit.getByRole('button', { name: 'Update User Record' }).click();
  await expect(edit).toHaveCount(0);
  await expect(asha.locator('.tv-parties-type')).toHaveText(['CUSTOMER']);
  await expect(asha).toContainText('Buyer');
  await expect(asha.locator('.tv-parties-status')).toHaveText('Inactive');

  // A second party may not take the first one's e-mail, and nothing of the edit is written.
  await page.getByRole('button', { name: '+ New User' }).click();
  const second = partyDialog(page, 'Add New User');
  await second.getByLabel('EMPLOYEE').check();
  await second.getByLabel('Name').fill('Bilal');
  await second.getByLabel('Email').fill('bilal@example.com');
  await second.getByRole('button', { name: 'Save User Record' }).click();
  await expect(second).toHaveCount(0);
  await row(page, 'Bilal').getByRole('button', { name: 'EDIT' }).click();
  const taken = partyDialog(page, 'Edit User');
  await taken.getByLabel('Email').fill('asha@example.com');
  await taken.getByLabel('City').fill('Multan');
  await taken.getByRole('button', { name: 'Update User Record' }).click();
  await answerMessage(page, 'Duplicate Email: This email is already registered to another user.');
  await expect(taken).toBeVisible();
  expect(await select(page, "SELECT email, city FROM users WHERE name = 'Bilal'")).toEqual([
    { email: 'bilal@example.com', city: null },
  ]);
  await taken.getByRole('button', { name: 'Cancel' }).click();

  // The search runs in the program, over the shown values.
  await page.getByLabel('Search parties').fill('BIL');
  await expect(page.locator('tbody tr')).toHaveCount(1);
  await expect(row(page, 'Bilal')).toBeVisible();
  await page.getByLabel('Search parties').fill('wholesale');
  await expect(page.locator('tbody tr')).toHaveCount(1);
  await expect(row(page, 'Asha Traders')).toBeVisible();
  await page.getByLabel('Search parties').fill('');
  await expect(page.locator('tbody tr')).toHaveCount(2);

  // A party an account still names is not deleted; the message says what to do instead.
  await execute(
    page,
    "INSERT INTO accounts (branch_id, currency_id, name, slug, type, user_id) " +
      "SELECT 1, 1, 'Asha Traders', 'asha-traders', 'asset', id FROM users WHERE name = 'Asha Traders'",
  );
  await asha.getByRole('button', { name: 'DEL' }).click();
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await answerMessage(
    page,
    'This party is still named by invoices, vouchers, rentals or accounts and cannot be deleted. Set it to Inactive instead.',
  );
  await expect(asha).toBeVisible();

  // A deleted group leaves its members under "General".
  await page.getByRole('tab', { name: 'Group Setup' }).click();
  await row(page, 'Wholesale').getByRole('button', { name: 'DEL' }).click();
  await expect(page.locator('.tv-dialog-message')).toHaveText('Confirm delete?');
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await expect(row(page, 'Wholesale')).toHaveCount(0);
  await page.getByRole('tab', { name: 'User Directory' }).click();
  await expect(row(page, 'Asha Traders')).toContainText('General');

  // Deleting a party removes its types too.
  await row(page, 'Bilal').getByRole('button', { name: 'DEL' }).click();
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await expect(row(page, 'Bilal')).toHaveCount(0);
  expect(await select(page, 'SELECT COUNT(*) AS n FROM user_companies uc JOIN users u ON u.id = uc.user_id')).toEqual([
    { n: 1 },
  ]);
  expect(await select(page, 'SELECT COUNT(*) AS n FROM user_companies')).toEqual([{ n: 1 }]);

  // The access log shows who signed in, and the party changes.
  await page.goto(`${started.origin}/user-access-log`);
  await expect(page.getByText('System Access Audit')).toBeVisible();
  const signIn = row(page, 'Signed in');
  await expect(signIn).toContainText('Ana');
  await expect(signIn).toContainText('127.0.0.1');
  await page.getByLabel('Search logs').fill('signed IN');
  await expect(page.locator('tbody tr')).toHaveCount(1);
  await page.getByLabel('Search logs').fill('no such thing');
  await expect(page.getByText('No security logs found for this query.')).toBeVisible();
  await page.getByRole('button', { name: 'Reset' }).click();
  await expect(page.getByLabel('Search logs')).toHaveValue('');
  await expect(row(page, 'Signed in')).toBeVisible();
});

async function addCustomerAtCounter(page: Page, name: string, branchId?: number): Promise<Record<string, unknown>> {
  return page.evaluate(
    async ({ name, branchId }) => {
      const res = await fetch('/ipc/parties.addCustomer', {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ customer: { name, email: '', phone: '', city: '', address: '' }, branchId }),
      });
      if (!res.ok) throw new Error(await res.text());
      // {added, customer, existing}: the stored customer.
      return (await res.json()).customer;
    },
    { name, branchId },
  );
}

async function addBranch(page: Page, name: string) {
  await page.getByRole('button', { name: '+ New Branch' }).click();
  await page.getByPlaceholder('e.g. Lahore Main Center').fill(name);
  await page.getByRole('button', { name: 'Confirm Deployment' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
}

test('parties: the directory lists the active branch, where the counter files its new customers', async ({ page }) => {
  const standIn = await cloud();
  const started = await program(dataFolder('tradevane-e2e-party-branch-'), standIn);
  await page.goto(started.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${started.origin}/pos`);

  await page.goto(`${started.origin}/branch`);
  await addBranch(page, 'North');
  await addBranch(page, 'South');
  await expect.poll(() => select(page, 'SELECT COUNT(*) AS n FROM branches'), { timeout: 10_000 }).toEqual([{ n: 2 }]);
  const ids = Object.fromEntries(
    (await select(page, 'SELECT id, name FROM branches')).map((b) => [String(b.name), Number(b.id)]),
  );
  await row(page, 'North').getByRole('button', { name: 'Activate' }).click();
  await expect(page.getByTestId('working-in')).toHaveText('North');

  // Without a branch the counter's customer goes to the active one; two
  // customers without an e-mail do not clash.
  expect(await addCustomerAtCounter(page, 'Walk-in Nadia')).toMatchObject({ branch_id: ids.North, email: null });
  expect(await addCustomerAtCounter(page, 'Walk-in Omar')).toMatchObject({ branch_id: ids.North, email: null });
  expect(await addCustomerAtCounter(page, 'Southern Sana', ids.South)).toMatchObject({ branch_id: ids.South });

  await page.goto(`${started.origin}/parties`);
  await expect(page.locator('tbody tr')).toHaveCount(2);
  await expect(row(page, 'Walk-in Nadia').locator('.tv-parties-type')).toHaveText(['CUSTOMER']);
  await expect(row(page, 'Southern Sana')).toHaveCount(0);

  await page.goto(`${started.origin}/branch`);
  await row(page, 'South').getByRole('button', { name: 'Activate' }).click();
  await expect(page.getByTestId('working-in')).toHaveText('South');
  await page.goto(`${started.origin}/parties`);
  await expect(page.locator('tbody tr')).toHaveCount(1);
  await expect(row(page, 'Southern Sana')).toBeVisible();

  // A party made in the directory is filed under the branch it shows.
  await page.getByRole('button', { name: '+ New User' }).click();
  const add = partyDialog(page, 'Add New User');
  await add.getByLabel('PARTNER').check();
  await add.getByLabel('Name').fill('Zara Partner');
  await add.getByLabel('Email').fill('zara@example.com');
  await add.getByRole('button', { name: 'Save User Record' }).click();
  await expect(row(page, 'Zara Partner')).toBeVisible();
  expect(await select(page, "SELECT branch_id FROM users WHERE name = 'Zara Partner'")).toEqual([
    { branch_id: ids.South },
  ]);
});
