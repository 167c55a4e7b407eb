import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { saveInvoice, seedShop, select } from '../support/seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

async function loggedIn(page: Page): Promise<Program> {
  const app = await program(dataFolder('tradevane-e2e-history-'), await cloud());
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  return app;
}

const rows = (page: Page) => page.locator('.tv-hist-table tbody tr');
const row = (page: Page, text: string) => rows(page).filter({ hasText: text });
const card = (page: Page, label: string) => page.getByTestId(`card-${label}`);
const settleDialog = (page: Page) => page.getByRole('dialog', { name: 'Update Payment Settlement' });

test('history: find by number and by date range, settle within the total, reopen in the point of sale', async ({ page }) => {
  const app = await loggedIn(page);
  const shop = await seedShop(app);
  const january = await saveInvoice(app, shop, { qty: 4, billDate: '2026-01-10', label: 'UNPAID' }); // 1000
  const february = await saveInvoice(app, shop, { qty: 1, billDate: '2026-02-15', label: 'PAID' }); // 250
  const march = await saveInvoice(app, shop, { qty: 2, billDate: '2026-03-20', label: 'PROCESSING' }); // 500

  await page.goto(`${app.origin}/invoices`);
  await expect(rows(page)).toHaveCount(3);
  await expect(card(page, 'Sale Amount')).toContainText('Rs. 1,750.00');
  await expect(card(page, 'Pending Balance')).toContainText('Rs. 1,500.00');

  // By number: only that invoice, and the cards follow the filter.
  await page.getByPlaceholder('Search...').fill(january.invoiceNumber);
  await expect(rows(page)).toHaveCount(1);
  await expect(row(page, january.invoiceNumber)).toContainText('Walk-in');
  await expect(card(page, 'Sale Amount')).toContainText('Rs. 1,000.00');

  // Clear drops every filter.
  await page.getByRole('button', { name: 'Clear' }).click();
  await expect(rows(page)).toHaveCount(3);
  await expect(page.getByRole('button', { name: 'Clear' })).toHaveCount(0);

  // A to date equal to an invoice's date keeps it; a from date after a date drops it.
  await page.getByLabel('From date').fill('2026-02-01');
  await page.getByLabel('To date').fill('2026-02-15');
  await expect(rows(page)).toHaveCount(1);
  await expect(row(page, february.invoiceNumber)).toContainText('2026-02-15');
  await page.getByLabel('To date').fill('2026-12-31');
  await expect(rows(page)).toHaveCount(2);
  await expect(card(page, 'Sale Amount')).toContainText('Rs. 750.00');
  await page.getByLabel('From date').fill('2026-02-16');
  await expect(rows(page)).toHaveCount(1);
  await expect(row(page, march.invoiceNumber)).toBeVisible();
  await page.getByPlaceholder('Search...').fill('walk');
  await expect(rows(page)).toHaveCount(1);
  await page.getByPlaceholder('Search...').fill('no such invoice');
  await expect(page.getByText('No transactions match your current filters.')).toBeVisible();
  await page.getByRole('button', { name: 'Clear' }).click();

  // Settling: an amount above the total is refused by the core, shown, and the dialog stays.
  await row(page, january.invoiceNumber).getByRole('button', { name: 'Update' }).click();
  const dialog = settleDialog(page);
  await expect(dialog.getByTestId('settle-total')).toHaveText('Rs. 1,000.00');
  await dialog.getByLabel('Update Status').selectOption('paid');
  await expect(dialog.getByLabel('Amount Received')).toHaveValue('1000');
  await dialog.getByLabel('Update Status').selectOption('partial');
  await dialog.getByLabel('Amount Received').fill('1200');
  await expect(dialog.getByTestId('settle-balance')).toHaveText('Rs. -200.00');
  await dialog.getByRole('button', { name: 'Save Changes' }).click();
  await expect(page.locator('.tv-dialog-message')).toHaveText('Amount received must be between 0 and the invoice total.');
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await expect(dialog).toBeVisible();

  await dialog.getByLabel('Amount Received').fill('400');
  await expect(dialog.getByTestId('settle-balance')).toHaveText('Rs. 600.00');
  await dialog.getByRole('button', { name: 'Save Changes' }).click();
  await expect(dialog).toHaveCount(0);
  const settled = row(page, january.invoiceNumber);
  await expect(settled).toContainText('Rs. 400.00');
  await expect(settled).toContainText('Rs. 600.00');
  await expect(settled.locator('.tv-hist-badge')).toHaveText('PARTIAL');
  await expect(card(page, 'Cash Received')).toContainText('Rs. 650.00');
  expect(await select(app, 'SELECT status, paid_amount, balance_amount FROM invoices WHERE id = ?', [january.id])).toEqual([
    { status: 'partial', paid_amount: 400, balance_amount: 600 },
  ]);

  // Reopening opens the invoice in the point of sale; back in the history the
  // row is marked as the one open there.
  await settled.getByRole('button', { name: 'Open in POS' }).click();
  await expect(page).toHaveURL(`${app.origin}/pos`);
  await expect(page.getByTestId('pos-invoice-number')).toHaveText(january.invoiceNumber);
  await page.goBack();
  await expect(row(page, january.invoiceNumber).locator('.tv-hist-open-mark')).toBeVisible();
  await expect(page.locator('.tv-hist-open-mark')).toHaveCount(1);
});

test('history: a route id lists only that invoice whatever the filters, and puts it in the search', async ({ page }) => {
  const app = await loggedIn(page);
  const shop = await seedShop(app);
  await saveInvoice(app, shop, { qty: 1, billDate: '2026-01-10', label: 'PAID' });
  const held = await saveInvoice(app, shop, { qty: 1, billDate: '2026-01-11', label: 'HOLD' });

  await page.goto(`${app.origin}/invoices/${held.id}`);
  await expect(page.getByPlaceholder('Search...')).toHaveValue(String(held.id));
  await expect(rows(page)).toHaveCount(1);
  await page.getByLabel('Status', { exact: true }).selectOption('paid');
  await expect(rows(page)).toHaveCount(1);
  await expect(row(page, held.invoiceNumber).locator('.tv-hist-badge')).toHaveText('HOLD');

  // A held invoice keeps its status when only the amount changes.
  await row(page, held.invoiceNumber).getByRole('button', { name: 'Update' }).click();
  await settleDialog(page).getByLabel('Amount Received').fill('100');
  await settleDialog(page).getByRole('button', { name: 'Save Changes' }).click();
  await expect(settleDialog(page)).toHaveCount(0);
  await expect(row(page, held.invoiceNumber)).toContainText('Rs. 100.00');
  await expect(row(page, held.invoiceNumber).locator('.tv-hist-badge')).toHaveText('HOLD');

  await page.getByRole('button', { name: 'Clear' }).click();
  await expect(page).toHaveURL(`${app.origin}/invoices`);
  await expect(rows(page)).toHaveCount(2);
});

test('running services: consumption is held to the sold quantity, shipping empties the queue', async ({ page }) => {
  const app = await loggedIn(page);
  const shop = await seedShop(app);
  const order = await saveInvoice(app, shop, { qty: 5, billDate: '2026-04-01', label: 'PROCESSING' });

  await page.goto(`${app.origin}/processing-invoices`);
  await expect(row(page, order.invoiceNumber).locator('.tv-hist-badge')).toHaveText('PROCESSING');
  // The order time in local date and time, not the stored UTC text.
  const orderTime = row(page, order.invoiceNumber).locator('td').first();
  await expect(orderTime).toContainText('2026');
  await expect(orderTime).not.toHaveText(/T\d\d:\d\d:\d\d/);
  await expect(row(page, order.invoiceNumber)).toContainText('Rs. 1,250.00');
  await row(page, order.invoiceNumber).getByRole('button', { name: 'Adjust Stock' }).click();
  const dialog = page.getByRole('dialog', { name: `Adjust Consumption: ${order.invoiceNumber}` });
  const consumed = dialog.getByLabel(`Consumed ${shop.productName}`);
  await consumed.fill('7');
  await expect(consumed).toHaveValue('5');
  await dialog.getByRole('button', { name: 'SAVE INVENTORY CHANGES' }).click();
  await expect(dialog).toHaveCount(0);
  expect(await select(app, 'SELECT quantity_consume FROM invoice_items WHERE invoice_id = ?', [order.id])).toEqual([
    { quantity_consume: 5 },
  ]);

  await row(page, order.invoiceNumber).getByRole('button', { name: 'Ship' }).click();
  await expect(page.getByText('All orders fulfilled! Queue is empty.')).toBeVisible();

  await page.goto(`${app.origin}/invoices`);
  await expect(row(page, order.invoiceNumber).locator('.tv-hist-badge')).toHaveText('SHIPPED');
  await expect(row(page, order.invoiceNumber).locator('.tv-hist-badge')).toHaveClass(/is-danger/);
});
