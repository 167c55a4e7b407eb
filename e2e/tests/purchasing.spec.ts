import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { command, seedProduct, select } from '../support/pos_seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

const MAIN = 7;
const NORTH = 8;

// A shop of two branches with North the active one, two products stocked at
// Main only, and a supplier party.
async function openShop(page: Page): Promise<{ app: Program; kettle: number; mug: number }> {
  const app = await program(dataFolder('tradevane-e2e-purchasing-'), await cloud());
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const company = { id: 1, name: 'Tradevane Test Shop', address: 'Mall Road', phone: '042-111' };
  const branch = (id: number, name: string) => ({ id, company_id: 1, name, city: 'Lahore', is_active: true });
  await command(app, 'company.save', { company, branches: [branch(MAIN, 'Main Branch'), branch(NORTH, 'North Branch')] });
  const kettle = await seedProduct(app, MAIN, { name: 'Steel Kettle', code: 'KET-1', price: 250, cost: 150, stock: 20 });
  const mug = await seedProduct(app, MAIN, { name: 'Clay Mug', code: 'MUG-7', price: 90, cost: 40, stock: 20 });
  await command(app, 'parties.save', {
    party: { types: ['supplier'], team_id: null, is_active: true, name: 'Indus Wholesale', email: 'orders@indus.pk' },
  });
  await command(app, 'company.setActiveBranch', { id: NORTH });
  return { app, kettle, mug };
}

const onHand = async (app: Program, sku: number, branch: number) =>
  Number((await select(app, 'SELECT COALESCE(SUM(quantity), 0) AS n FROM stock_transactions WHERE sku_id = ? AND branch_id = ?', [sku, branch]))[0].n);

test('an order of two lines is raised for the active branch, found by its reference and received there once', async ({ page }) => {
  const { app, kettle, mug } = await openShop(page);

  await page.goto(`${app.origin}/purchase-order-create`);
  await expect(page.getByTestId('po-sync-badge')).toHaveText("2 Items Sync'd");
  await expect(page.getByTestId('po-branch')).toContainText('North Branch');
  const reference = (await page.getByTestId('po-reference').textContent())!.trim();
  expect(reference).toMatch(/^PO-\d{6}$/);
  const save = page.getByRole('button', { name: 'FINALIZE & SAVE PO' });
  await expect(save).toBeDisabled();

  // By name: the matching row goes into the basket at its cost price.
  const search = page.getByPlaceholder('Scan SKU or search name...');
  await expect(search).toBeFocused();
  await search.fill('kettle');
  await page.getByRole('button', { name: /Steel Kettle/ }).click();
  await expect(search).toHaveValue('');
  await expect(page.getByTestId('subtotal-KET-1')).toHaveText('150.00');
  // By code, as a scanner types it with Enter.
  await search.fill('mug-7');
  await search.press('Enter');
  await expect(page.getByText('ITEMS: 2')).toBeVisible();
  await search.fill('no such thing');
  await expect(page.getByText('No items found.')).toBeVisible();
  await search.fill('');

  await page.getByLabel('Quantity of KET-1').fill('3');
  await page.getByLabel('Unit cost of KET-1').fill('10.50');
  await page.getByLabel('Quantity of MUG-7').fill('5');
  await page.getByLabel('Unit cost of MUG-7').fill('4.125');
  await expect(page.getByTestId('subtotal-KET-1')).toHaveText('31.50');
  await expect(page.getByTestId('subtotal-MUG-7')).toHaveText('20.63');
  await expect(page.getByTestId('po-total-qty')).toHaveText('8');
  await expect(page.getByTestId('po-payable')).toHaveText('52.13');
  await page.getByLabel('NOTES / INSTRUCTIONS').fill('Deliver before Eid');
  await page.getByLabel('SUPPLIER / VENDOR').selectOption({ label: 'Indus Wholesale' });
  await save.click();

  await expect(page.locator('.tv-toast')).toHaveText('Purchase Order Saved Successfully!');
  await expect(page.getByText('No Items Added to Order')).toBeVisible();
  await expect(page.getByLabel('SUPPLIER / VENDOR')).toHaveValue('');
  await expect(page.getByTestId('po-reference')).not.toHaveText(reference);
  const [stored] = await select(app, 'SELECT reference, branch_id, total, status FROM purchase_orders');
  expect(stored).toEqual({ reference, branch_id: NORTH, total: 52.13, status: 'ordered' });

  // The history finds it by part of its reference, ignoring case.
  await page.goto(`${app.origin}/purchase-order-history`);
  const rows = page.getByRole('table', { name: 'Purchase orders' }).locator('tbody tr');
  await page.getByPlaceholder('Search Ref...').fill(reference.slice(1).toLowerCase());
  await expect(rows).toHaveCount(1);
  await expect(rows.first()).toContainText('Indus Wholesale');
  await expect(rows.first()).toContainText('52.13');
  await expect(rows.first()).toContainText('ORDERED');
  await page.getByPlaceholder('Search Ref...').fill('PO-nothing');
  await expect(page.getByText('No records found in purchase_orders table.')).toBeVisible();
  await page.getByPlaceholder('Search Ref...').fill(reference);
  await rows.first().getByRole('button', { name: 'VIEW' }).click();

  const dialog = page.getByRole('dialog', { name: 'Order Items' });
  await expect(dialog).toContainText('Branch: North Branch');
  await expect(dialog).toContainText('Deliver before Eid');
  await expect(dialog.locator('tbody tr')).toHaveText([/Steel Kettle\s*KET-1\s*3\s*10\.50/, /Clay Mug\s*MUG-7\s*5\s*4\.13/]);
  await dialog.getByRole('button', { name: 'RECEIVE STOCK' }).click();
  const confirm = page.getByRole('alertdialog', { name: 'Confirm Receiving?' });
  await confirm.getByRole('button', { name: 'OK' }).click();
  await expect(dialog).toBeHidden();
  await expect(rows.first()).toContainText('RECEIVED');

  // On-hand rose at the order's branch only.
  expect(await onHand(app, kettle, NORTH)).toBe(3);
  expect(await onHand(app, mug, NORTH)).toBe(5);
  expect(await onHand(app, kettle, MAIN)).toBe(20);
  // A received order offers no second receipt, and the core refuses one.
  await rows.first().getByRole('button', { name: 'VIEW' }).click();
  await expect(dialog).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'RECEIVE STOCK' })).toHaveCount(0);
  const [order] = await select(app, 'SELECT id FROM purchase_orders');
  await expect(command(app, 'purchasing.receive', { id: order.id })).rejects.toThrow('Order already received');
  expect(await onHand(app, kettle, NORTH)).toBe(3);
});

test('a line the core refuses shows its reason and keeps the basket', async ({ page }) => {
  const { app } = await openShop(page);
  await page.goto(`${app.origin}/purchase-order-create`);
  await expect(page.getByTestId('po-sync-badge')).toHaveText("2 Items Sync'd");
  const search = page.getByPlaceholder('Scan SKU or search name...');
  await search.fill('KET-1');
  await search.press('Enter');
  await page.getByLabel('Quantity of KET-1').fill('0');
  await page.getByLabel('SUPPLIER / VENDOR').selectOption({ label: 'Indus Wholesale' });
  await page.getByRole('button', { name: 'FINALIZE & SAVE PO' }).click();

  const popup = page.locator('.tv-dialog');
  await expect(popup.locator('.tv-dialog-message')).toHaveText('Database Error: Line 1: the quantity must be greater than 0.');
  await popup.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('ITEMS: 1')).toBeVisible();
  expect((await select(app, 'SELECT COUNT(*) AS n FROM purchase_orders'))[0].n).toBe(0);
});
