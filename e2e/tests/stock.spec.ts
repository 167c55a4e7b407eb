import { expect, test, type Frame, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { command, seedProduct, select } from '../support/pos_seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

const MAIN = 7;
const NORTH = 8;

// Two branches with Main the active one, a serial-tracked phone (no stock
// yet), a kettle with 10 at Main, and a supplier party.
async function openShop(page: Page): Promise<{ app: Program; phone: number; kettle: number }> {
  const app = await program(dataFolder('tradevane-e2e-stock-'), await cloud());
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const company = { id: 1, name: 'Tradevane Test Shop', address: 'Mall Road', phone: '042-111' };
  const branch = (id: number, name: string) => ({ id, company_id: 1, name, city: 'Lahore', is_active: true });
  await command(app, 'company.save', { company, branches: [branch(MAIN, 'Main Branch'), branch(NORTH, 'North Branch')] });
  const phone = await seedProduct(app, MAIN, { name: 'Nova Phone', code: 'PH-1', price: 900, cost: 600 });
  const kettle = await seedProduct(app, MAIN, { name: 'Steel Kettle', code: 'KET-1', price: 250, cost: 150, stock: 10 });
  await command(app, 'sql.execute', {
    db: 'sqlite:pos.db',
    query:
      "INSERT INTO categories (name, code, is_serial_enabled, is_expiry_enabled) VALUES ('Phones', 'PHN', 1, 0);" +
      "UPDATE products SET category_id = (SELECT id FROM categories WHERE name = 'Phones') WHERE name = 'Nova Phone'",
    values: [],
  });
  await command(app, 'parties.save', {
    party: { types: ['supplier'], team_id: null, is_active: true, name: 'Indus Wholesale', email: 'orders@indus.pk' },
  });
  await command(app, 'company.setActiveBranch', { id: MAIN });
  return { app, phone, kettle };
}

const onHand = async (app: Program, sku: number, branch: number) =>
  Number((await select(app, 'SELECT COALESCE(SUM(quantity), 0) AS n FROM stock_transactions WHERE sku_id = ? AND branch_id = ?', [sku, branch]))[0].n);

async function closeMessage(page: Page, text: string | RegExp) {
  const popup = page.locator('.tv-dialog');
  await expect(popup.locator('.tv-dialog-message')).toHaveText(text);
  await popup.getByRole('button', { name: 'OK' }).click();
}

test('a batch with serials is refused whole on a bad line, then received in one go', async ({ page }) => {
  const { app, phone, kettle } = await openShop(page);
  // A serial already in the shop's registry, from an earlier receipt at North.
  await command(app, 'stock.procure', { skuId: phone, quantity: 1, branchId: NORTH, tracking: { serials: ['OLD-1'] } });

  await page.goto(`${app.origin}/stock-add`);
  await page.getByRole('button', { name: '+ NEW BATCH STOCK' }).click();
  const dialog = page.getByRole('dialog', { name: 'BATCH STOCK ENTRY' });
  const search = dialog.getByLabel('Scan or search');
  await expect(search).toBeFocused();
  await dialog.getByLabel('Supplier', { exact: true }).selectOption({ label: 'Indus Wholesale' });
  await dialog.getByLabel('Reference', { exact: true }).fill('BILL-77');
  // A scanned code adds its line at once, and a second scan adds nothing.
  await search.fill('KET-1');
  await expect(dialog.getByLabel('Qty KET-1')).toBeVisible();
  await expect(search).toHaveValue('');
  await search.fill('ket-1');
  await expect(search).toHaveValue('');
  await dialog.getByLabel('Qty KET-1').fill('2');
  await dialog.getByLabel('Unit Cost KET-1').fill('10');
  await search.fill('Nova');
  await dialog.getByRole('button', { name: /Nova Phone/ }).click();
  const serials = dialog.getByLabel('Serial Numbers PH-1');
  // A serial holding a comma stays one serial; OLD-1 is registered already.
  await serials.fill('SN-1\nSN,2\n\nOLD-1');
  await expect(dialog.getByLabel('Qty PH-1')).toHaveValue('3');
  await expect(dialog.getByLabel('Qty PH-1')).toBeDisabled();
  await dialog.getByLabel('Unit Cost PH-1').fill('5.5');
  await expect(dialog).toContainText('Total Units: 5');
  await expect(dialog).toContainText('Batch Total: 36.50');

  await dialog.getByRole('button', { name: 'COMMIT TO STOCK' }).click();
  await closeMessage(page, '⚠️ Validation Error: Serial OLD-1 already exists.');
  // Nothing of the batch was written, not even its good first line.
  expect(await onHand(app, kettle, MAIN)).toBe(10);
  expect(await onHand(app, phone, MAIN)).toBe(0);
  await expect(dialog.getByLabel('Qty KET-1')).toHaveValue('2');

  await serials.fill('SN-1\nSN,2\nSN-3');
  await dialog.getByRole('button', { name: 'COMMIT TO STOCK' }).click();
  await closeMessage(page, 'Stock Committed Successfully!');
  await expect(dialog).toBeHidden();
  expect(await onHand(app, kettle, MAIN)).toBe(12);
  expect(await onHand(app, phone, MAIN)).toBe(3);
  const registered = await select(app, 'SELECT serial_number FROM serial_registry WHERE branch_id = ? ORDER BY serial_number', [MAIN]);
  expect(registered.map((r) => r.serial_number)).toEqual(['SN,2', 'SN-1', 'SN-3']);
  const refs = await select(app, "SELECT DISTINCT reference FROM stock_transactions WHERE reference = 'BILL-77'");
  expect(refs).toHaveLength(1);
  // The page's table shows the received stock.
  await expect(page.getByRole('table', { name: 'Stock' })).toContainText('Nova Phone');
});

test('chosen serials move to another branch, and the history follows the transfer', async ({ page }) => {
  const { app, phone } = await openShop(page);
  await command(app, 'stock.procure', { skuId: phone, quantity: 3, branchId: MAIN, tracking: { serials: ['A-1', 'A,2', 'A-3'] } });

  await page.goto(`${app.origin}/stock-transfer`);
  await expect(page.getByLabel('To', { exact: true })).toHaveValue(String(NORTH));
  await page.getByLabel('Product search').fill('PH-1');
  await page.getByRole('button', { name: /Nova Phone/ }).click();
  await expect(page.getByText('SKU: PH-1 | Available: 3')).toBeVisible();
  const chips = page.getByLabel('Serials');
  await chips.getByRole('button', { name: 'A,2' }).click();
  await chips.getByRole('button', { name: 'A-3' }).click();
  await expect(page.getByText('SELECT SERIALS (2)')).toBeVisible();
  await page.getByPlaceholder('e.g. Stock Rebalancing').fill('rebalance');
  await page.getByRole('button', { name: 'PROCESS TRANSFER' }).click();
  await closeMessage(page, 'Transfer Successful!');

  expect(await onHand(app, phone, MAIN)).toBe(1);
  expect(await onHand(app, phone, NORTH)).toBe(2);
  const moved = await select(app, 'SELECT serial_number FROM serial_registry WHERE branch_id = ? ORDER BY serial_number', [NORTH]);
  expect(moved.map((r) => r.serial_number)).toEqual(['A,2', 'A-3']);
  const rows = await select(app, "SELECT reference, branch_id, quantity FROM stock_transactions WHERE type = 'transfer' ORDER BY quantity");
  expect(rows).toHaveLength(2);
  expect(String(rows[0].reference)).toMatch(/^TRF-\d+ rebalance$/);
  expect(rows[1].reference).toBe(rows[0].reference);

  // More than the source holds is refused, and nothing moves.
  await expect(
    command(app, 'stock.transfer', { skuId: phone, quantity: 5, fromBranchId: MAIN, toBranchId: NORTH }),
  ).rejects.toThrow('Insufficient stock. Available: 1');

  // The history: following the reference lists both rows in audit mode; BACK returns.
  await page.goto(`${app.origin}/stock-analytics`);
  const table = page.getByRole('table', { name: 'Stock ledger' });
  await page.getByLabel('Branch', { exact: true }).selectOption('all');
  await page.getByPlaceholder('SKU or Name...').fill('nova');
  await expect(table.locator('tbody tr')).toHaveCount(3);
  await table.getByRole('button', { name: String(rows[0].reference) }).first().click();
  await expect(page.getByRole('heading', { name: /AUDIT MODE/ })).toBeVisible();
  await expect(table.locator('tbody tr')).toHaveCount(2);
  await expect(table).toContainText('North Branch');
  await expect(table).toContainText('Main Branch');
  await page.getByRole('button', { name: 'BACK TO "nova"' }).click();
  await expect(page.getByRole('heading', { name: /STOCK LEDGER/ })).toBeVisible();
  await expect(table.locator('tbody tr')).toHaveCount(3);
});

test('an audit books the variance and its printed report lists it with the branch', async ({ page }) => {
  const { app, kettle } = await openShop(page);
  await page.goto(`${app.origin}/stock-audit`);
  await page.getByLabel('Search SKU').fill('KET');
  await page.getByRole('button', { name: /Steel Kettle/ }).click();
  // A count left empty is refused.
  await page.getByRole('button', { name: 'CONFIRM AUDIT' }).click();
  await closeMessage(page, 'Please enter a valid physical count (0 or higher)');
  // A sale since the screen loaded: the variance is taken from the stock at the write.
  await command(app, 'stock.adjust', { skuId: kettle, quantity: -1, kind: 'adjustment_out', branchId: MAIN });
  await page.getByPlaceholder('0', { exact: true }).fill('7');
  await page.getByRole('button', { name: 'CONFIRM AUDIT' }).click();
  await closeMessage(page, 'Audit Successful! Physical count of 7 logged.');
  expect(await onHand(app, kettle, MAIN)).toBe(7);
  const [row] = await select(app, "SELECT quantity, reference FROM stock_transactions WHERE reference LIKE 'AUDIT-%'");
  expect(row.quantity).toBe(-2);

  await page.getByRole('tab', { name: '2. AUDIT LOGS' }).click();
  const log = page.getByRole('table', { name: 'Audit logs' });
  await expect(log.locator('tbody tr')).toHaveCount(1);
  await expect(log.locator('tbody tr').first()).toContainText('Steel Kettle');
  await expect(log.locator('tbody tr').first()).toContainText('▼ -2');

  // The report is written into a frame and printed; keep the frame to read it.
  await page.evaluate(() => {
    const remove = Element.prototype.remove;
    Element.prototype.remove = function (this: Element) {
      if (this.tagName !== 'IFRAME') remove.call(this);
    };
  });
  const framed = new Promise<Frame>((resolve) => page.on('frameattached', resolve));
  await page.getByRole('button', { name: '🖨 PRINT REPORT' }).click();
  const frame = await framed;
  await frame.waitForSelector('.a4-table tbody tr');
  const report = await frame.evaluate(() => ({
    title: document.querySelector('h1')?.textContent,
    head: [...document.querySelectorAll('.a4-table thead th')].map((th) => th.textContent),
    repeats: getComputedStyle(document.querySelector('.a4-table thead')!).display,
    row: [...document.querySelectorAll('.a4-table tbody tr:first-child td')].map((td) => td.textContent),
    signatures: [...document.querySelectorAll('.a4-signatures div')].map((d) => d.textContent),
  }));
  expect(report.title).toBe('STOCK AUDIT REPORT');
  expect(report.head).toEqual(['Date', 'Branch', 'Product / SKU', 'Actual (Physical)', 'Variance (+/-)']);
  expect(report.repeats).toBe('table-header-group');
  expect(report.row.slice(1)).toEqual(['Main Branch', 'Steel Kettle / KET-1', '7', '▼ -2']);
  expect(report.signatures).toEqual(['STOCK AUDITOR', 'MANAGER APPROVAL']);
});
