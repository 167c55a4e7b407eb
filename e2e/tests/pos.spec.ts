import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { command, seedBranch, seedProduct, select, type SeedProduct } from '../support/pos_seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

const SHIRT: SeedProduct = { name: 'Shirt', code: '12345', price: 150, stock: 10 };
const SOCKS: SeedProduct = { name: 'Socks', code: '123', price: 40, stock: 10 };
const BELT: SeedProduct = { name: 'Belt', code: 'BELT-9', price: 500, stock: 0 };
const FITTING: SeedProduct = { name: 'Fitting', code: 'FIT-1', price: 80, type: 'service' };

// A logged-in counter over a shop with one branch and these products.
async function openPos(page: Page, products: SeedProduct[] = [SHIRT, SOCKS, BELT, FITTING]): Promise<Program> {
  const standIn = await cloud();
  const app = await program(dataFolder('tradevane-e2e-pos-'), standIn);
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  for (const p of products) await seedProduct(app, branchId, p);
  await page.reload();
  await expect(page.getByTestId('pos-company')).toContainText('Main Branch');
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');
  return app;
}

const search = (page: Page) => page.getByLabel('Product search');
const lines = (page: Page) => page.getByTestId('cart-line');
const results = (page: Page) => page.getByRole('listbox', { name: 'Search results' }).getByRole('option');
const popup = (page: Page) => page.locator('.tv-dialog');

async function scan(page: Page, code: string, enter = false) {
  await search(page).click();
  await page.keyboard.type(code);
  if (enter) await page.keyboard.press('Enter');
}

async function closePopup(page: Page, text: string) {
  await expect(popup(page).locator('.tv-dialog-message')).toHaveText(text);
  await popup(page).getByRole('button', { name: 'OK' }).click();
}

async function walkIn(page: Page, question = 'Proceed as Walk-in sale?') {
  const dialog = page.getByRole('alertdialog', { name: 'No Customer Selected' });
  await expect(dialog).toContainText(question);
  await dialog.getByRole('button', { name: 'Yes, Walk-in' }).click();
}

const lastInvoice = async (app: Program) =>
  (await select(app, 'SELECT id, invoice_no, status, total_amount, paid_amount, balance_amount FROM invoices ORDER BY id DESC LIMIT 1'))[0];
const invoiceCount = async (app: Program) => Number((await select(app, 'SELECT COUNT(*) AS n FROM invoices'))[0].n);

test('scanning: a code goes to the cart at once unless it starts a longer code; stock 0 and unknown codes add nothing', async ({ page }) => {
  await openPos(page);
  await expect(page.getByTestId('pos-count')).toHaveText('Products: 3');

  // 123 is the start of 12345: the scan of 12345 must not stop at Socks.
  await scan(page, '12345');
  await expect(lines(page)).toHaveCount(1);
  await expect(lines(page).first()).toContainText('Shirt');
  await expect(search(page)).toHaveValue('');

  // The scanner's Enter adds the shorter code at once.
  await scan(page, '123', true);
  await expect(lines(page)).toHaveCount(2);
  await expect(lines(page).nth(1)).toContainText('Socks');
  // Typed by hand without Enter: added after the short pause.
  await scan(page, '123');
  await expect(lines(page).nth(1).getByLabel('Qty')).toHaveValue('2');

  // Nothing on hand: refused, the text stays for the cashier to see.
  await scan(page, 'belt-9');
  await closePopup(page, '⚠️ Cannot add item: Stock is 0.');
  await expect(lines(page)).toHaveCount(2);
  await expect(search(page)).toHaveValue('belt-9');
  await search(page).fill('');

  // A service sells with nothing on hand.
  await page.getByRole('tab', { name: 'Services' }).click();
  await expect(page.getByTestId('pos-count')).toHaveText('Services: 1');
  await scan(page, 'FIT-1');
  await expect(lines(page)).toHaveCount(3);

  // A code that matches nothing: the message and no line.
  await page.getByRole('tab', { name: 'Product' }).click();
  await scan(page, 'NO-SUCH-CODE', true);
  await expect(page.getByText('No items found...')).toBeVisible();
  await expect(lines(page)).toHaveCount(3);

  // Search by name: rows with price and stock (newest product first), Down
  // and Enter pick the second.
  await search(page).fill('s');
  await expect(results(page)).toHaveCount(2);
  await expect(results(page).first()).toContainText('Socks');
  await expect(results(page).first()).toContainText('Stock: 10');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expect(lines(page).first().getByLabel('Qty')).toHaveValue('2');

  // Above stock in the quantity field: refused, the line keeps its quantity.
  await lines(page).first().getByLabel('Qty').fill('11');
  await closePopup(page, 'No stock!');
  await lines(page).first().getByLabel('Qty').blur();
  await expect(lines(page).first().getByLabel('Qty')).toHaveValue('2');
});

test('a scanner\'s burst of keys and Enter adds its line once and leaves no stale rows; typing by hand still shows rows', async ({ page }) => {
  await openPos(page);
  // Notes every list of rows on screen that no answer for the text typed (or
  // a shorter start of it) holds: rows of an earlier scan, or of a text no
  // longer there, would be stale.
  await page.evaluate(() => {
    const w = window as unknown as { staleRows: string[]; answers: Map<string, string[]> };
    w.staleRows = [];
    w.answers = new Map();
    const original = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const response = await original(input, init);
      const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
      if (url.includes('/ipc/pos.search')) {
        const { text } = JSON.parse(String(init?.body ?? '{}')) as { text: string };
        const { entries } = (await response.clone().json()) as { entries: { sku: string }[] };
        w.answers.set(text, entries.map((e) => e.sku));
      }
      return response;
    };
    const check = () => {
      const shown = [...document.querySelectorAll('.tv-pos-result-sku')].map((e) => (e.textContent ?? '').trim());
      if (shown.length === 0) return;
      const typed = (document.querySelector('input[aria-label="Product search"]') as HTMLInputElement).value;
      const answered = [...w.answers].some(([text, skus]) => typed.startsWith(text) && shown.every((sku) => skus.includes(sku)));
      if (!answered) w.staleRows.push(`${typed}: ${shown.join(',')}`);
    };
    new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  const staleRows = () => page.evaluate(() => (window as unknown as { staleRows: string[] }).staleRows);

  // 123 starts 12345: each burst must add its own code, whichever answer
  // (the core's or the rows already held) comes first.
  const bursts: [string, string, string[]][] = [
    ['12345', 'Shirt', ['1']],
    ['123', 'Socks', ['1', '1']],
    ['12345', 'Shirt', ['2', '1']],
  ];
  for (const [code, name, quantities] of bursts) {
    await search(page).click();
    await page.keyboard.type(code, { delay: 0 });
    await page.keyboard.press('Enter');
    await expect(lines(page).filter({ hasText: name })).toHaveCount(1);
    await expect(search(page)).toHaveValue('');
    // Past the scanner's pause and any late answer: still one more line, no rows.
    await page.waitForTimeout(400);
    await expect.poll(() => lines(page).getByLabel('Qty').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(quantities);
    await expect(page.getByRole('listbox', { name: 'Search results' })).toHaveCount(0);
  }
  expect(await staleRows()).toEqual([]);

  // By hand, a key at a time: the rows of what is typed, and nothing added.
  await search(page).click();
  await page.keyboard.type('sh', { delay: 120 });
  await expect(results(page)).toHaveCount(1);
  await expect(results(page).first()).toContainText('Shirt');
  await page.keyboard.type('irt', { delay: 120 });
  await expect(results(page)).toHaveCount(1);
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await expect(search(page)).toHaveValue('s');
  await expect(results(page)).toHaveCount(2);
  await expect(lines(page)).toHaveCount(2);
});

test('cash sale with a 10 % bill discount: the panel and the stored invoice agree, a double click stores one', async ({ page }) => {
  const app = await openPos(page);
  await scan(page, '12345');
  await scan(page, '12345');
  await expect(lines(page).first().getByLabel('Qty')).toHaveValue('2');
  await page.getByLabel('Discount', { exact: true }).fill('10');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 270.00');

  // Cancelling the walk-in question stores nothing and keeps the cart.
  await page.getByRole('button', { name: 'Cash' }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Cancel' }).click();
  expect(await invoiceCount(app)).toBe(0);
  await expect(lines(page)).toHaveCount(1);

  await page.getByRole('button', { name: 'Cash' }).dblclick();
  await walkIn(page);
  await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
  await expect(lines(page)).toHaveCount(0);
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 0.00');
  await expect(page.getByLabel('Discount', { exact: true })).toHaveValue('0');

  expect(await invoiceCount(app)).toBe(1);
  const stored = await lastInvoice(app);
  expect(stored).toMatchObject({ status: 'paid', paid_amount: 270, balance_amount: 0 });
  const opened = await command<{ paidAmount: number; balanceAmount: number; lines: { qty: number }[] }>(app, 'invoice.open', { key: stored.id });
  expect(opened.paidAmount).toBe(270);
  expect(opened.balanceAmount).toBe(0);
  // The stock left the branch once.
  const [onHand] = await select(
    app,
    "SELECT SUM(t.quantity) AS n FROM stock_transactions t JOIN product_skus s ON s.id = t.sku_id WHERE s.sku = '12345' AND t.branch_id = 7",
  );
  expect(Number(onHand.n)).toBe(8);

  // Ready for the next scan straight away.
  await expect(search(page)).toBeFocused();
});

test('a customer added at the counter, then a partial and a credit sale', async ({ page }) => {
  const app = await openPos(page);
  const customer = page.getByLabel('Customer search');
  await customer.fill('Bilal Traders');
  await customer.press('Enter');
  const form = page.getByText('Add New Customer');
  await expect(form).toBeVisible();
  await expect(page.locator('#add-user-name')).toHaveValue('Bilal Traders');
  await page.locator('#add-user-phone').fill('0300-1234567');
  await page.getByRole('button', { name: 'Save Customer' }).click();
  await expect(form).toBeHidden();
  await expect(customer).toHaveValue('Bilal Traders');
  const [added] = await select(app, "SELECT id, branch_id FROM users WHERE name = 'Bilal Traders'");
  expect(Number(added.branch_id)).toBe(7); // the active branch

  // The same phone again stores nobody: the form names who has it and offers them.
  await customer.fill('Bilal T.');
  await customer.press('Enter');
  await page.locator('#add-user-phone').fill('0300-1234567');
  await page.getByRole('button', { name: 'Save Customer' }).click();
  await expect(page.getByText('Bilal Traders already has the phone 0300-1234567.')).toBeVisible();
  await page.getByRole('button', { name: 'Select Bilal Traders' }).click();
  await expect(form).toBeHidden();
  await expect(customer).toHaveValue('Bilal Traders');
  expect(await select(app, "SELECT COUNT(*) AS n FROM users WHERE phone = '0300-1234567'")).toEqual([{ n: 1 }]);

  // Partial: net 500 (Shirt 2 × 150 + Socks 5 × 40), 200 received.
  await scan(page, '12345');
  await lines(page).first().getByLabel('Qty').fill('2');
  await scan(page, '123', true);
  await lines(page).nth(1).getByLabel('Qty').fill('5');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 500.00');
  await page.getByLabel('Payment Received').fill('200');
  await expect(page.getByTestId('pos-balance')).toHaveText('Rs 300.00');
  await page.getByRole('button', { name: 'Partial' }).click();
  await expect(page.getByText('Partial Payment Saved')).toBeVisible();
  expect(await lastInvoice(app)).toMatchObject({ status: 'partial', total_amount: 500, paid_amount: 200, balance_amount: 300 });

  // Credit: nothing paid; the customer was reset to walk-in, so it asks.
  await scan(page, '12345');
  await page.getByRole('button', { name: 'Credit' }).dblclick();
  await walkIn(page, 'Proceed as Walk-in unpaid sale?');
  await expect(page.getByText('Saved to Customer Ledger (Credit)')).toBeVisible();
  expect(await invoiceCount(app)).toBe(2);
  expect(await lastInvoice(app)).toMatchObject({ status: 'unpaid', total_amount: 150, paid_amount: 0, balance_amount: 150 });
});

test('hold, then reopen by number: the held lines come back editable', async ({ page }) => {
  const app = await openPos(page);
  await scan(page, '12345');
  await page.getByRole('button', { name: 'Hold' }).click();
  await walkIn(page);
  await expect(page.getByText('Invoice placed on Hold')).toBeVisible();
  await expect(lines(page)).toHaveCount(0);
  const held = await lastInvoice(app);
  expect(held).toMatchObject({ status: 'hold', paid_amount: 0 });

  // An unknown number changes nothing.
  const open = page.getByLabel('Open invoice');
  await open.fill('NO-SUCH-1');
  await open.press('Enter');
  await expect(lines(page)).toHaveCount(0);

  await open.fill(String(held.invoice_no));
  await open.press('Enter');
  await expect(lines(page)).toHaveCount(1);
  await expect(page.getByTestId('pos-status')).toHaveText('hold');
  await expect(page.getByTestId('pos-invoice-number')).toHaveText(String(held.invoice_no));
  await expect(lines(page).first().getByLabel('Qty')).toBeEnabled();
});

test('return and replacement on a paid invoice', async ({ page }) => {
  const app = await openPos(page);
  // The return button needs an opened invoice.
  await page.getByRole('button', { name: 'RETURN' }).click();
  await expect(page.getByText('Open invoice first')).toBeVisible();

  await scan(page, '12345');
  await scan(page, '12345');
  await page.getByRole('button', { name: 'Cash' }).click();
  await walkIn(page);
  await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
  const sold = await lastInvoice(app);

  const open = page.getByLabel('Open invoice');
  await open.fill(String(sold.invoice_no));
  await open.press('Enter');
  await expect(page.getByTestId('pos-status')).toHaveText('paid');
  const soldLine = lines(page).first();
  await expect(soldLine.getByLabel('Qty')).toBeDisabled();
  await soldLine.getByRole('button', { name: 'Remove item' }).click({ force: true });
  await expect(lines(page)).toHaveCount(1);

  await page.getByRole('button', { name: 'RETURN' }).click();
  await expect(page.getByText('Return mode started')).toBeVisible();
  await scan(page, '12345');
  const returned = lines(page).nth(1);
  await expect(returned).toContainText('(Return)');
  await expect(returned.getByLabel('Qty')).toHaveValue('-1');
  await expect(returned.getByLabel('Qty')).toBeEnabled();

  await page.getByRole('button', { name: 'RETURN' }).click();
  await expect(page.getByText('Replacement mode started')).toBeVisible();
  await scan(page, '123', true);
  await expect(lines(page)).toHaveCount(3);
  await page.getByRole('button', { name: 'REPLACE' }).click();
  await expect(page.getByText('Return / Replacement saved')).toBeVisible();
  await expect(page.getByRole('button', { name: 'RETURN' })).toBeVisible();

  expect(await invoiceCount(app)).toBe(1);
  const after = await command<{ status: string; totalAmount: number; lines: { qty: number; name: string }[] }>(app, 'invoice.open', { key: sold.id });
  expect(after.status).toBe('paid');
  expect(after.totalAmount).toBe(300 - 150 + 40);
  expect(after.lines.map((l) => l.qty).sort()).toEqual([-1, 1, 2]);
});

test('an invoice opened while a sale is still being stored stays on screen when the save answers', async ({ page }) => {
  const app = await openPos(page);
  await scan(page, '12345');
  await page.getByRole('button', { name: 'Cash' }).click();
  await walkIn(page);
  await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
  const first = await lastInvoice(app);

  // The next sale's save is held back by the network while the cashier opens
  // the first invoice.
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/ipc/invoice.save', async (route) => {
    await released;
    await route.continue();
  });
  await scan(page, '123', true);
  await expect(lines(page)).toHaveCount(1);
  await page.getByRole('button', { name: 'Cash' }).click();
  await walkIn(page);
  const open = page.getByLabel('Open invoice');
  await open.fill(String(first.invoice_no));
  await open.press('Enter');
  await expect(page.getByTestId('pos-status')).toHaveText('paid');
  await expect(lines(page).first()).toContainText('Shirt');

  release();
  await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
  await expect.poll(() => invoiceCount(app)).toBe(2);
  // The stored sale's answer leaves the opened invoice as it was.
  await page.waitForTimeout(300);
  await expect(page.getByTestId('pos-status')).toHaveText('paid');
  await expect(page.getByTestId('pos-invoice-number')).toHaveText(String(first.invoice_no));
  await expect(lines(page)).toHaveCount(1);
  await expect(lines(page).first()).toContainText('Shirt');
});

test('a deal saved from the cart and put back from the Packages tab', async ({ page }) => {
  await openPos(page);
  await page.getByRole('button', { name: 'Deal' }).click();
  await expect(page.getByText('Cart is empty!')).toBeVisible();

  await scan(page, '12345');
  await scan(page, '12345');
  await scan(page, '123', true);
  await page.getByRole('button', { name: 'Deal' }).click();
  const prompt = page.getByRole('alertdialog', { name: 'Save as Deal' });
  await expect(prompt.getByRole('textbox')).toHaveValue(/^DEAL-/);
  await prompt.getByRole('textbox').fill('Order for Room 4');
  await prompt.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('Deal saved successfully!')).toBeVisible();
  await expect(lines(page)).toHaveCount(0);

  await page.getByRole('tab', { name: 'Packages' }).click();
  await expect(page.getByTestId('pos-count')).toHaveText('Packages: 1');
  await search(page).fill('room 4');
  await expect(results(page)).toContainText(['BUNDLE']);
  await results(page).first().click();
  await expect(lines(page)).toHaveCount(2);
  await expect(lines(page).first()).toContainText('Shirt');
  await expect(lines(page).first().getByLabel('Qty')).toHaveValue('2');
  await expect(lines(page).nth(1).getByLabel('Qty')).toHaveValue('1');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 340.00');
});

test('a deal keeps its bill discount and tax, and the next sale starts with none', async ({ page }) => {
  const app = await openPos(page);
  await scan(page, '12345');
  await scan(page, '12345');
  // A fixed discount above the bill is refused at the counter, nothing stored.
  await page.getByLabel('Discount type').selectOption('Rs');
  await page.getByLabel('Discount', { exact: true }).fill('301');
  await page.getByRole('button', { name: 'Cash' }).click();
  await expect(page.getByText('The discount is more than the bill.')).toBeVisible();
  expect(await invoiceCount(app)).toBe(0);

  // 300 less Rs 20 = 280, plus 5 % = 294: what the deal stores and brings back.
  await page.getByLabel('Discount', { exact: true }).fill('20');
  await page.getByLabel('Bill Tax %').fill('5');
  await page.getByLabel('Payment Received').fill('100');
  await expect(page.getByTestId('pos-bill-tax')).toHaveText('Rs 14.00');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 294.00');
  await page.getByRole('button', { name: 'Deal' }).click();
  const prompt = page.getByRole('alertdialog', { name: 'Save as Deal' });
  await prompt.getByRole('textbox').fill('Shirts for two');
  await prompt.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('Deal saved successfully!')).toBeVisible();
  const [deal] = await select(app, "SELECT total_amount FROM packages WHERE package_name = 'Shirts for two'");
  expect(deal.total_amount).toBe(294);

  // The bill fields start again: the next customer's sale carries none of them.
  await expect(lines(page)).toHaveCount(0);
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 0.00');
  await expect(page.getByLabel('Discount', { exact: true })).toHaveValue('0');
  await expect(page.getByLabel('Bill Tax %')).toHaveValue('0');
  await expect(page.getByLabel('Payment Received')).toHaveValue('0');
  await scan(page, '123', true);
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 40.00');
  await page.getByRole('button', { name: 'Cash' }).click();
  await walkIn(page);
  await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
  expect(await lastInvoice(app)).toMatchObject({ status: 'paid', total_amount: 40, paid_amount: 40, balance_amount: 0 });

  // Put back from the Packages tab, the deal comes to the figure it was saved at.
  await page.getByRole('tab', { name: 'Packages' }).click();
  await search(page).fill('shirts');
  await results(page).first().click();
  await expect(lines(page)).toHaveCount(1);
  await expect(page.getByLabel('Discount', { exact: true })).toHaveValue('20');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 294.00');
});

test('a reload in the middle of a sale brings the cart back, with its customer and bill fields', async ({ page }) => {
  const app = await openPos(page);
  await command(app, 'invoice.addCustomer', { name: 'Ayesha Bibi', phone: '0321-7654321', address: 'Model Town', branchId: 7 });
  const customer = page.getByLabel('Customer search');
  await customer.fill('Ayesha');
  await page.getByRole('option', { name: /Ayesha Bibi/ }).click();
  await scan(page, '12345');
  await scan(page, '123', true);
  await page.getByLabel('Discount', { exact: true }).fill('10');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 171.00');
  // Kept a moment after the last change.
  await expect
    .poll(async () => {
      await command(app, 'store.load', { path: 'open-sale.json' });
      const kept = await command<[string, { sale: { discount: number } }][]>(app, 'store.entries', { path: 'open-sale.json' });
      return kept.map(([, value]) => value.sale.discount);
    })
    .toEqual([10]);

  // Another counter opened meanwhile (a second tab) does not take this sale.
  const second = await page.context().newPage();
  await second.goto(`${app.origin}/pos`);
  await expect(second.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');
  await second.waitForTimeout(1500);
  await expect(second.getByTestId('cart-line')).toHaveCount(0);
  await second.close();

  await page.reload();
  await expect(page.getByText('Unsaved sale restored.')).toBeVisible();
  await expect(lines(page)).toHaveCount(2);
  await expect(customer).toHaveValue('Ayesha Bibi');
  await expect(page.getByLabel('Discount', { exact: true })).toHaveValue('10');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 171.00');

  // Saved, the sale is no longer kept: the next reload opens an empty counter.
  await page.getByRole('button', { name: 'Cash' }).click();
  await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
  expect(await lastInvoice(app)).toMatchObject({ status: 'paid', total_amount: 171, paid_amount: 171 });
  const [owner] = await select(app, 'SELECT customer_id FROM invoices ORDER BY id DESC LIMIT 1');
  const [ayesha] = await select(app, "SELECT id FROM users WHERE name = 'Ayesha Bibi'");
  expect(owner.customer_id).toBe(ayesha.id);
  await expect
    .poll(async () => (await command<unknown[]>(app, 'store.entries', { path: 'open-sale.json' })).length)
    .toBe(0);
  await page.reload();
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');
  await expect(lines(page)).toHaveCount(0);
  await expect(page.getByText('Unsaved sale restored.')).toHaveCount(0);
});

test('the area service: formula, total and the line it makes', async ({ page }) => {
  await openPos(page);
  await page.getByRole('button', { name: /Add Custom Item/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Custom Entry' });
  await dialog.getByRole('button', { name: 'Area Service' }).click();
  await dialog.getByPlaceholder('E.g. Glass Cutting').fill('Glass Cutting');
  await dialog.getByLabel('Length').fill('2.5');
  await dialog.getByLabel('Width').fill('4');
  await dialog.getByLabel('Unit', { exact: true }).fill('ft²');
  // Missing rate: nothing happens.
  await dialog.getByRole('button', { name: 'Add to Cart' }).click();
  await expect(dialog).toBeVisible();
  await dialog.getByLabel('Rate/ft²').fill('100');
  await expect(dialog.getByTestId('custom-total')).toHaveText('Rs 1,000.00');
  await expect(dialog).toContainText('Formula Preview: Glass Cutting (2.5 × 4 = 10.00 ft² @ Rs 100)');
  await dialog.getByRole('button', { name: 'Add to Cart' }).click();
  await expect(dialog).toBeHidden();

  const line = lines(page).first();
  await expect(line).toContainText('Glass Cutting (2.5 × 4 = 10.00 ft² @ Rs 100/ft²)');
  await expect(line).toContainText('ft²');
  await expect(line.getByLabel('Price')).toHaveValue('1000');
  await expect(line.getByLabel('Qty')).toHaveValue('1');
});
