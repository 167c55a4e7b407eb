import { expect, test, type Frame, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { seedBranch, seedProduct, select } from '../support/pos_seed';

const { dataFolder, cloud, program } = useCloudSession();

// The receipt's frame as the page writes it, caught before it is removed.
function nextReceiptFrame(page: Page): Promise<Frame> {
  return new Promise((resolve) => page.on('frameattached', resolve));
}

test('the printed receipt carries the stored number and figures, styled under the page policy', async ({ page }) => {
  const refused: string[] = [];
  page.on('console', (message) => {
    if (/Content.Security.Policy|Refused to/i.test(message.text())) refused.push(message.text());
  });
  const standIn = await cloud();
  const app = await program(dataFolder('tradevane-e2e-receipt-'), standIn);
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  await seedProduct(app, branchId, { name: 'Shirt <b>', code: '12345', price: 150, stock: 10 });
  await page.reload();
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');

  const search = page.getByLabel('Product search');
  for (let i = 0; i < 2; i++) {
    await search.click();
    await page.keyboard.type('12345');
    await page.keyboard.press('Enter');
  }
  await expect(page.getByTestId('cart-line').first().getByLabel('Qty')).toHaveValue('2');
  await page.getByLabel('Discount', { exact: true }).fill('10');

  // The frame is removed moments after printing; keep it to read it, and
  // note that its removal was asked for.
  await page.evaluate(() => {
    const remove = Element.prototype.remove;
    (window as unknown as { removedFrames: number }).removedFrames = 0;
    Element.prototype.remove = function (this: Element) {
      if (this.tagName === 'IFRAME') (window as unknown as { removedFrames: number }).removedFrames++;
      else remove.call(this);
    };
  });
  const framed = nextReceiptFrame(page);
  await page.getByRole('button', { name: 'Cash', exact: true }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Yes, Walk-in' }).click();
  const frame = await framed;
  await frame.waitForSelector('.receipt');
  const receipt = await frame.evaluate(() => {
    const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
    const box = getComputedStyle(document.querySelector('.receipt')!);
    return {
      font: box.fontFamily,
      width: box.width,
      number: text('.r-number'),
      item: text('.r-items tbody .c-item'),
      net: text('.r-net .r-row-value'),
      rows: [...document.querySelectorAll('.r-summary .r-row, .r-pay .r-row')].map((row) => row.textContent),
      status: text('.r-state'),
      bars: document.querySelectorAll('.r-barcode svg rect').length,
    };
  });

  const [stored] = await select(app, 'SELECT invoice_no, total_amount, paid_amount FROM invoices');
  expect(receipt.number).toBe(`#${stored.invoice_no}`);
  expect(receipt.item).toBe('SHIRT <B>');
  expect(receipt.net).toBe('Rs 270.00');
  expect(receipt.rows).toEqual(['Subtotal:300.00', 'Discount:- 30.00', 'PAID CASH:Rs 270.00', 'BALANCE:Rs 0.00', 'CHANGE:Rs 0.00']);
  // What was stored is what was printed.
  expect(receipt.net).toBe(`Rs ${Number(stored.total_amount).toFixed(2)}`);
  expect(receipt.rows).toContain(`PAID CASH:Rs ${Number(stored.paid_amount).toFixed(2)}`);
  expect(receipt.status).toBe('STATUS: PAID');
  expect(receipt.bars).toBeGreaterThan(10);
  // The stylesheet reached the frame: the receipt's face and its 72 mm width.
  expect(receipt.font).toContain('Courier New');
  expect(parseFloat(receipt.width)).toBeCloseTo((72 * 96) / 25.4, 0);
  expect(refused).toEqual([]);
  await expect.poll(() => page.evaluate(() => (window as unknown as { removedFrames: number }).removedFrames)).toBe(1);
});

// A scanner types into whatever has the focus: once the receipt has gone to
// the printer, the next code must land in the product search again.
test('after a cash sale and its receipt, the next scan goes straight to the cart', async ({ page }) => {
  const standIn = await cloud();
  const app = await program(dataFolder('tradevane-e2e-receipt-focus-'), standIn);
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  await seedProduct(app, branchId, { name: 'Shirt', code: '12345', price: 150, stock: 10 });
  await page.reload();
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');

  await page.getByLabel('Product search').click();
  await page.keyboard.type('12345');
  await expect(page.getByTestId('cart-line')).toHaveCount(1);
  const framed = nextReceiptFrame(page);
  await page.getByRole('button', { name: 'Cash', exact: true }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Yes, Walk-in' }).click();
  await framed;
  await expect(page.getByTestId('cart-line')).toHaveCount(0);
  await expect(page.locator('iframe')).toHaveCount(0);

  await page.keyboard.type('12345');
  await expect(page.getByTestId('cart-line')).toHaveCount(1);
});

// A return hands money back: the panel says how much before the save, the
// receipt prints it from the save's answer, and the payment rows record it.
test('the receipt of a return shows the refund the panel announced', async ({ page }) => {
  const standIn = await cloud();
  const app = await program(dataFolder('tradevane-e2e-receipt-return-'), standIn);
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  await seedProduct(app, branchId, { name: 'Tea Pack', code: 'TEA-3', price: 99.8, stock: 10 });
  await page.reload();
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');

  const search = page.getByLabel('Product search');
  const scan = async () => {
    await search.click();
    await page.keyboard.type('TEA-3');
    await page.keyboard.press('Enter');
  };
  for (let i = 0; i < 3; i++) await scan();
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 299.40');
  const sold = nextReceiptFrame(page);
  await page.getByRole('button', { name: 'Cash', exact: true }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Yes, Walk-in' }).click();
  await sold;
  await expect(page.getByTestId('cart-line')).toHaveCount(0);
  const [invoice] = await select(app, 'SELECT id, invoice_no FROM invoices');

  const open = page.getByLabel('Open invoice');
  await open.fill(String(invoice.invoice_no));
  await open.press('Enter');
  await expect(page.getByTestId('pos-status')).toHaveText('paid');
  await page.getByRole('button', { name: 'RETURN' }).click();
  await scan();
  await expect(page.getByTestId('cart-line').nth(1)).toContainText('(Return)');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 199.60');
  await expect(page.getByTestId('pos-change')).toHaveText('Rs 99.80');
  await page.getByRole('button', { name: 'RETURN' }).click();
  await expect(page.getByRole('button', { name: 'REPLACE' })).toBeVisible();

  await page.evaluate(() => {
    const remove = Element.prototype.remove;
    Element.prototype.remove = function (this: Element) {
      if (this.tagName !== 'IFRAME') remove.call(this);
    };
  });
  const framed = nextReceiptFrame(page);
  await page.getByRole('button', { name: 'REPLACE' }).click();
  const frame = await framed;
  await frame.waitForSelector('.receipt');
  const receipt = await frame.evaluate(() => ({
    net: document.querySelector('.r-net .r-row-value')?.textContent ?? null,
    rows: [...document.querySelectorAll('.r-summary .r-row, .r-pay .r-row')].map((row) => row.textContent),
  }));
  await expect(page.getByText('Return / Replacement saved')).toBeVisible();

  expect(receipt.net).toBe('Rs 199.60');
  expect(receipt.rows).toEqual([
    'Subtotal:299.40',
    'Return Amount:- 99.80',
    'PAID CASH:Rs 199.60',
    'BALANCE:Rs 0.00',
    'CHANGE:Rs 0.00',
    'REFUND:Rs 99.80',
  ]);
  expect(await select(app, 'SELECT status, total_amount, paid_amount FROM invoices')).toEqual([
    { status: 'paid', total_amount: 199.6, paid_amount: 199.6 },
  ]);
  expect(await select(app, 'SELECT amount, reference FROM invoice_payments ORDER BY id')).toEqual([
    { amount: 299.4, reference: invoice.invoice_no },
    { amount: -99.8, reference: `Refund: ${invoice.invoice_no}` },
  ]);
});
