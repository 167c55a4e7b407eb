import { expect, test, type Frame, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { command, select } from '../support/seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

async function loggedIn(page: Page): Promise<Program> {
  const app = await program(dataFolder('tradevane-e2e-book-'), await cloud());
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  return app;
}

const accountDialog = (page: Page) => page.getByRole('dialog', { name: 'Manage Account' });
const popUp = (page: Page) => page.locator('.tv-dialog');
const treeRow = (page: Page, code: string) => page.getByTestId(`account-${code}`);

async function dismiss(page: Page, message: string) {
  await expect(popUp(page).locator('.tv-dialog-message')).toHaveText(message);
  await popUp(page).getByRole('button', { name: 'OK' }).click();
}

async function saveAccount(page: Page, fields: { code: string; name?: string; opening?: string; group?: boolean; type?: string }) {
  const dialog = accountDialog(page);
  await dialog.getByLabel('Code').fill(fields.code);
  if (fields.name !== undefined) await dialog.getByLabel('Name').fill(fields.name);
  if (fields.type) await dialog.getByLabel('Type').selectOption(fields.type);
  if (fields.opening) await dialog.getByLabel('Opening Balance').fill(fields.opening);
  if (fields.group) await dialog.getByLabel('Is Group?').check();
  await dialog.getByRole('button', { name: 'SAVE ACCOUNT' }).click();
}

// Chooses an account in one of the book's account choices: narrow, then pick.
async function chooseAccount(page: Page, label: string, search: string, option: string) {
  await page.getByLabel(`${label} search`).fill(search);
  const choice = page.getByLabel(label, { exact: true });
  await expect(choice.locator('option', { hasText: option })).toHaveCount(1);
  await choice.selectOption({ label: option });
}

function nextFrame(page: Page): Promise<Frame> {
  return new Promise((resolve) => page.once('frameattached', resolve));
}

// Print frames are removed moments after printing: keep them to read them.
async function keepPrintFrames(page: Page) {
  await page.evaluate(() => {
    const remove = Element.prototype.remove;
    Element.prototype.remove = function (this: Element) {
      if (this.tagName !== 'IFRAME') remove.call(this);
    };
  });
}

test('a small book: chart, journal voucher, desk receipt, then the ledger and the closing balances agree', async ({ page }) => {
  const refused: string[] = [];
  page.on('console', (message) => {
    if (/Content.Security.Policy|Refused to/i.test(message.text())) refused.push(message.text());
  });
  const app = await loggedIn(page);
  const { id: partyId } = await command<{ id: number }>(app, 'parties.save', {
    party: { types: ['customer'], team_id: null, is_active: true, name: 'Bilal Traders', email: 'bilal@traders.pk' },
    branchId: 1,
  });

  // The chart: a group root, a cash account under it with an opening
  // balance, a party's account linked to the party, and an income root.
  await page.goto(`${app.origin}/chart-account`);
  await expect(page.getByText('No accounts yet.')).toBeVisible();
  await page.getByRole('button', { name: '+ Add Root' }).click();
  await saveAccount(page, { code: '1', name: 'Assets', group: true });
  await expect(accountDialog(page)).toHaveCount(0);
  await treeRow(page, '1').getByRole('button', { name: 'Add an account under Assets' }).click();
  await expect(accountDialog(page).getByLabel('Parent Group (Category)')).toHaveValue(/\d+/);
  await saveAccount(page, { code: '101', name: 'Cash', opening: '1000' });
  await treeRow(page, '1').getByRole('button', { name: 'Add an account under Assets' }).click();
  const dialog = accountDialog(page);
  await dialog.getByLabel('Link to System User?').check();
  await dialog.getByLabel('User search').fill('bilal');
  await dialog.getByLabel('Name').selectOption({ label: 'Bilal Traders' });
  await saveAccount(page, { code: '102' });
  await page.getByRole('button', { name: '+ Add Root' }).click();
  await saveAccount(page, { code: '4', name: 'Sales', type: 'income' });

  // A root named like any account of the chart is refused; the dialog keeps what was typed.
  await page.getByRole('button', { name: '+ Add Root' }).click();
  await saveAccount(page, { code: '999', name: 'CASH' });
  await dismiss(page, 'Error: An account with the name "CASH" or code "999" already exists in this category!');
  await expect(accountDialog(page).getByLabel('Code')).toHaveValue('999');
  // Only its close button closes it: Escape keeps a half-typed account.
  await page.keyboard.press('Escape');
  await expect(accountDialog(page).getByLabel('Code')).toHaveValue('999');
  await accountDialog(page).getByRole('button', { name: 'Close' }).click();
  await expect(accountDialog(page)).toHaveCount(0);

  await expect(treeRow(page, '1').getByTestId('balance')).toHaveText('1,000.00');
  await treeRow(page, '1').click();
  await expect(treeRow(page, '101').getByTestId('balance')).toHaveText('1,000.00');
  await expect(treeRow(page, '102').getByLabel('linked')).toBeVisible();
  expect(await select(app, "SELECT user_id, account_relation_type FROM accounts WHERE code = '102'")).toEqual([
    { user_id: partyId, account_relation_type: 'customer' },
  ]);

  // A journal voucher: the badge follows the rounded lines.
  await page.goto(`${app.origin}/voucher-entry`);
  await chooseAccount(page, 'Line 1 account', '101', '101 | Cash');
  await chooseAccount(page, 'Line 2 account', 'sal', '4 | Sales');
  await page.getByLabel('Line 1 debit').fill('250.50');
  await page.getByLabel('Line 2 credit').fill('250.494');
  await expect(page.getByTestId('voucher-state')).toHaveText('OUT OF BALANCE');
  await expect(page.getByRole('button', { name: 'Post Entry' })).toBeDisabled();
  await page.getByLabel('Line 2 credit').fill('250.495'); // 250.50 once rounded
  await expect(page.getByTestId('voucher-state')).toHaveText('READY TO POST');
  await page.getByLabel('Description / Narration').fill('Counter sales');
  await page.getByRole('button', { name: 'Post Entry' }).click();
  await dismiss(page, 'Voucher Posted successfully.');
  await expect(page).toHaveURL(`${app.origin}/chart-account`);
  expect(await select(app, 'SELECT debit_cents, credit_cents FROM voucher_lines ORDER BY id')).toEqual([
    { debit_cents: 25050, credit_cents: 0 },
    { debit_cents: 0, credit_cents: 25050 },
  ]);

  // The cash desk: a receipt of 100 from the party into Cash.
  await page.goto(`${app.origin}/quick-payment`);
  await expect(page.getByTestId('desk-count')).toHaveText('0 entries');
  await chooseAccount(page, 'Party account', 'bil', 'Bilal Traders (102)');
  await chooseAccount(page, 'Cash or bank account', 'cash', 'Cash');
  await page.getByLabel('Amount').fill('100');
  await page.getByRole('button', { name: 'POST RECEIPT' }).click();
  await expect(page.getByTestId('desk-count')).toHaveText('1 entries');
  const entry = page.locator('.tv-desk-history tbody tr').first();
  await expect(entry).toContainText('Cash');
  await expect(entry).toContainText('Bilal Traders');
  await expect(entry).toContainText('Quick receipt');
  await expect(entry).toContainText('100.00');
  await expect(page.getByLabel('Amount')).toHaveValue('');
  // A desk amount below a cent is refused and stores nothing.
  await chooseAccount(page, 'Party account', 'bil', 'Bilal Traders (102)');
  await page.getByLabel('Amount').fill('0.004');
  await page.getByRole('button', { name: 'POST RECEIPT' }).click();
  await dismiss(page, 'Please fill all fields');
  expect(await select(app, 'SELECT COUNT(*) AS n FROM vouchers')).toEqual([{ n: 2 }]);

  // The ledger of Cash, opened first thing in a fresh page: brought forward,
  // then both postings with their running balances.
  const [{ id: cashId }] = await select(app, "SELECT id FROM accounts WHERE code = '101'");
  await page.goto(`${app.origin}/ledger-detail/${cashId}`);
  await expect(page.getByTestId('ledger-title')).toHaveText('Cash');
  await expect(page.getByTestId('opening-balance')).toHaveText('1,000.00');
  const lines = page.getByTestId('ledger-row');
  await expect(lines).toHaveCount(2);
  await expect(lines.nth(0)).toContainText('journal');
  await expect(lines.nth(0)).toContainText('Counter sales');
  await expect(lines.nth(0)).toContainText('1,250.50');
  await expect(lines.nth(1)).toContainText('receipt');
  await expect(lines.nth(1)).toContainText('1,350.50');
  await expect(page.getByTestId('closing-balance')).toHaveText('1,350.50');
  // A range after every posting: nothing in it, everything brought forward.
  await page.getByLabel('From Date').fill('2099-01-01');
  await page.getByLabel('To Date').fill('2099-12-31');
  await expect(page.getByText('No voucher details found.')).toBeVisible();
  await expect(page.getByTestId('opening-balance')).toHaveText('1,350.50');
  await expect(page.getByTestId('closing-balance')).toHaveText('1,350.50');

  // Its print: an A4 document of its own with the heading row repeated per page.
  await page.getByLabel('From Date').fill('2000-01-01');
  await expect(lines).toHaveCount(2);
  await keepPrintFrames(page);
  const framed = nextFrame(page);
  await page.getByRole('button', { name: 'Print' }).click();
  const frame = await framed;
  await frame.waitForSelector('.rp-table');
  const printed = await frame.evaluate(() => ({
    head: getComputedStyle(document.querySelector('.rp-table thead')!).display,
    rows: [...document.querySelectorAll('.rp-table tbody tr')].map((row) => row.textContent),
    closing: document.querySelector('.rp-closing')?.textContent,
  }));
  expect(printed.head).toBe('table-header-group');
  expect(printed.rows).toHaveLength(3);
  expect(printed.rows[2]).toContain('1,350.50');
  expect(printed.closing).toBe('1,350.50');

  // The closing balances: each account's own, and the parties alone.
  await page.goto(`${app.origin}/closing-balance`);
  const closing = page.getByTestId('closing-row');
  await expect(closing).toHaveCount(4);
  await expect(closing.filter({ hasText: 'Cash' })).toContainText('1,350.50');
  await expect(closing.filter({ hasText: 'Bilal Traders' })).toContainText('-100.00');
  await expect(closing.filter({ hasText: 'Sales' })).toContainText('-250.50');
  await expect(closing.filter({ hasText: 'Assets' })).toContainText('0.00');
  await page.getByLabel('Accounts').selectOption('parties');
  await expect(closing).toHaveCount(1);
  await expect(closing).toContainText('Bilal Traders');

  // The chart agrees with the ledger.
  await page.goto(`${app.origin}/chart-account`);
  await page.getByPlaceholder('Search...').fill('101');
  await expect(treeRow(page, '101').getByTestId('balance')).toHaveText('1,350.50');
  await expect(treeRow(page, '1').getByTestId('balance')).toHaveText('1,250.50');
  expect(refused).toEqual([]);
});

test('the party search shows each account of a party with its own balance, and the dashboard counts only sales', async ({ page }) => {
  const app = await loggedIn(page);
  const { id: partyId } = await command<{ id: number }>(app, 'parties.save', {
    party: { types: ['supplier'], team_id: null, is_active: false, name: 'Zara 100% Cotton', email: 'zara@cotton.pk', mobile: '0300-1234567' },
    branchId: 1,
  });
  const add = (code: string, name: string, type: string, opening: string) =>
    command<{ id: number }>(app, 'accounting.addAccount', {
      account: { parentId: null, name, code, type, openingBalance: opening, isGroup: false, userId: partyId },
    });
  const receivable = await add('1201', 'Zara receivable', 'asset', '1000');
  const payable = await add('2201', 'Zara payable', 'liability', '0');
  await command(app, 'accounting.postJournal', {
    voucher: { date: '2026-01-05', description: '', lines: [{ accountId: receivable.id, debit: '250', credit: '0' }, { accountId: payable.id, debit: '0', credit: '250' }] },
  });
  await command(app, 'accounting.postJournal', {
    voucher: { date: '2026-01-06', description: '', lines: [{ accountId: payable.id, debit: '100', credit: '0' }, { accountId: receivable.id, debit: '0', credit: '100' }] },
  });

  await page.goto(`${app.origin}/user-search`);
  await page.getByPlaceholder('Search by Name, CNIC, Phone, City...').fill('0300');
  const cards = page.getByTestId('party-card');
  await expect(cards).toHaveCount(2);
  await expect(cards.nth(0).getByTestId('party-balance')).toHaveText('1,150.00');
  await expect(cards.nth(1).getByTestId('party-balance')).toHaveText('-150.00');
  await expect(cards.nth(0)).toContainText('INACTIVE');
  await expect(cards.nth(0)).toContainText('Not recorded');
  // "%" is a character like any other.
  await page.getByPlaceholder('Search by Name, CNIC, Phone, City...').fill('100%');
  await expect(cards).toHaveCount(2);
  await page.getByPlaceholder('Search by Name, CNIC, Phone, City...').fill('%%');
  await expect(page.getByText('No user found matching "%%"')).toBeVisible();
  await page.getByPlaceholder('Search by Name, CNIC, Phone, City...').fill('Zara');
  await cards.nth(1).getByRole('button', { name: 'LEDGER' }).click();
  await expect(page).toHaveURL(`${app.origin}/ledger-detail/${payable.id}`);
  await expect(page.getByTestId('ledger-title')).toHaveText('Zara payable');

  // Sales only: a quotation and a held cart are not sales.
  await command(app, 'sql.execute', {
    db: 'sqlite:pos.db',
    query:
      "INSERT INTO invoices (uuid, branch_id, invoice_date, total_amount, paid_amount, balance_amount, status) VALUES " +
      "('a', 1, '2026-01-01T00:00:00.000Z', 1000, 750, 250, 'partial'), ('b', 1, '2026-01-01T00:00:00.000Z', 5000, 0, 5000, 'quotation'), " +
      "('c', 1, '2026-01-01T00:00:00.000Z', 700, 0, 700, 'hold')",
  });
  await page.goto(`${app.origin}/`);
  await expect(page).toHaveURL(`${app.origin}/erp-dashboard`);
  await expect(page.getByTestId('figure-INVOICES').locator('.tv-dash-value')).toHaveText('1');
  await expect(page.getByTestId('figure-GROSS SALES')).toContainText('1,000.00');
  await expect(page.getByTestId('figure-receivable')).toContainText('250.00');
  await expect(page.getByTestId('figure-payable')).toContainText('-150.00');
  await expect(page.getByTestId('recovery')).toHaveText('75.0%');
  await expect(page.getByTestId('exposure')).toHaveText('25.0%');
  await expect(page.getByTestId('liquidity')).toContainText('0.75');
  await expect(page.getByTestId('liquidity')).toContainText('STABLE');
});

test('reports: the trial balance of a period shows the posted vouchers and its totals agree', async ({ page }) => {
  const app = await loggedIn(page);
  const add = (code: string, name: string, type: string) =>
    command<{ id: number }>(app, 'accounting.addAccount', {
      account: { parentId: null, name, code, type, openingBalance: '500', isGroup: false, userId: null },
    });
  const cash = await add('101', 'Cash', 'asset');
  const bank = await add('102', 'Bank', 'asset');
  const sales = await add('4', 'Sales', 'income');
  const rent = await add('5', 'Rent', 'expense');
  // An older voucher of three lines, outside today's period.
  await command(app, 'accounting.postJournal', {
    voucher: {
      date: '2020-01-15',
      description: 'Rent',
      lines: [
        { accountId: rent.id, debit: '40', credit: '0' },
        { accountId: bank.id, debit: '10.005', credit: '0' },
        { accountId: cash.id, debit: '0', credit: '50.01' },
      ],
    },
  });

  // Today's voucher, posted on the voucher screen.
  await page.goto(`${app.origin}/voucher-entry`);
  await chooseAccount(page, 'Line 1 account', '101', '101 | Cash');
  await chooseAccount(page, 'Line 2 account', 'sal', '4 | Sales');
  await page.getByLabel('Line 1 debit').fill('120.25');
  await page.getByLabel('Line 2 credit').fill('120.25');
  await page.getByRole('button', { name: 'Post Entry' }).click();
  await dismiss(page, 'Voucher Posted successfully.');

  const rows = page.getByTestId('trial-row');
  const total = page.getByTestId('trial-total');
  const cells = async () =>
    (await rows.evaluateAll((trs) => trs.map((tr) => Array.from(tr.querySelectorAll('td'), (td) => td.textContent?.trim() ?? '')))) as string[][];
  const cents = (text: string) => Math.round(Number(text.replace(/,/g, '')) * 100);

  // The screen opens on today: only today's voucher, opening balances left out.
  await page.goto(`${app.origin}/reports`);
  await expect(rows).toHaveCount(2);
  expect(await cells()).toEqual([
    ['101 Cash', 'Asset', '120.25', '0.00', '120.25'],
    ['4 Sales', 'Income', '0.00', '120.25', '-120.25'],
  ]);
  await expect(total).toHaveText(/Total\s*\(2 accounts\)\s*120\.25\s*120\.25\s*0\.00/);

  // From 2020: both vouchers; the rows add up to the totals, which match the book.
  await page.getByLabel('From Date').fill('2020-01-01');
  await page.getByRole('button', { name: 'Generate Report' }).click();
  const today = new Date().toISOString().slice(0, 10);
  await dismiss(page, `Report generated from 2020-01-01 to ${today}`);
  await expect(rows).toHaveCount(4);
  const shown = await cells();
  expect(shown).toEqual([
    ['101 Cash', 'Asset', '120.25', '50.01', '70.24'],
    ['102 Bank', 'Asset', '10.01', '0.00', '10.01'],
    ['4 Sales', 'Income', '0.00', '120.25', '-120.25'],
    ['5 Rent', 'Expense', '40.00', '0.00', '40.00'],
  ]);
  const debit = shown.reduce((sum, row) => sum + cents(row[2]), 0);
  const credit = shown.reduce((sum, row) => sum + cents(row[3]), 0);
  expect(debit).toBe(credit);
  expect(await select(app, 'SELECT SUM(debit_cents) AS debit, SUM(credit_cents) AS credit FROM voucher_lines')).toEqual([
    { debit, credit },
  ]);
  await expect(total).toHaveText(/Total\s*\(4 accounts\)\s*170\.26\s*170\.26\s*0\.00/);

  // A period without vouchers.
  await page.getByLabel('From Date').fill('2021-01-01');
  await page.getByLabel('To Date').fill('2021-12-31');
  await page.getByRole('button', { name: 'Generate Report' }).click();
  await dismiss(page, 'Report generated from 2021-01-01 to 2021-12-31');
  await expect(page.getByText('No vouchers in this period.')).toBeVisible();
  await expect(total).toHaveText(/Total\s*\(0 accounts\)\s*0\.00\s*0\.00\s*0\.00/);
});
