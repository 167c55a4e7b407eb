import { expect, test, type Locator, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { command, seedBranch, select } from '../support/pos_seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

async function openProductMaster(page: Page): Promise<{ app: Program; branchId: number }> {
  const app = await program(dataFolder('tradevane-e2e-catalog-'), await cloud());
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  await page.goto(`${app.origin}/product-master`);
  return { app, branchId };
}

const designer = (page: Page) => page.getByRole('dialog', { name: 'Product designer' });
const skuRows = (dialog: Locator) => dialog.getByTestId('sku-row');
const popup = (page: Page) => page.locator('.tv-dialog');

async function answerPopup(page: Page, text: string | RegExp) {
  await expect(popup(page).locator('.tv-dialog-message')).toHaveText(text);
  await popup(page).getByRole('button', { name: 'OK' }).click();
}

async function addNamed(page: Page, card: string, name: string) {
  const region = page.getByRole('region', { name: card });
  await region.getByLabel(`${card} name`).fill(name);
  await region.getByRole('button', { name: `Add ${card}` }).click();
  await expect(region.getByRole('cell', { name, exact: true })).toBeVisible();
}

async function addValue(page: Page, type: string, value: string) {
  const linker = page.getByRole('region', { name: 'VALUE LINKER' });
  await linker.getByLabel('Attribute type').selectOption({ label: type });
  await linker.getByLabel('Attribute value').fill(value);
  await linker.getByRole('button', { name: 'Add value' }).click();
  await expect(linker.getByRole('cell', { name: value, exact: true })).toBeVisible();
}

async function choose(row: Locator, type: string, value: string) {
  await row.getByRole('group', { name: type }).getByRole('button', { name: value, exact: true }).click();
}

type StoredSku = { id: number; sku: string; sale_price: number };
const storedSkus = (app: Program) =>
  select(app, "SELECT s.id, s.sku, s.sale_price FROM product_skus s JOIN products p ON p.id = s.product_id WHERE p.name = 'Polo Shirt' ORDER BY s.id") as Promise<
    StoredSku[]
  >;

test('product master: a product with two attributes and four SKUs, edited without losing SKU ids or stock, sold at the counter', async ({
  page,
}) => {
  test.setTimeout(120_000);
  const { app, branchId } = await openProductMaster(page);
  await expect(page.getByText('DATABASE CONNECTED')).toBeVisible();
  await expect(page.getByText('No products found in the catalog. Click "+ NEW PRODUCT" to begin.')).toBeVisible();

  // The lookups, with the codes the core proposes (01, 02, ...).
  await page.getByRole('tab', { name: '⚙️ SETTINGS' }).click();
  await addNamed(page, 'Brands', 'Acme');
  await addNamed(page, 'Attr Types', 'Color');
  await addNamed(page, 'Attr Types', 'Size');
  const segments = page.getByRole('region', { name: 'SKU ARCHITECTURE' }).getByTestId('segment-row');
  await expect(segments).toHaveCount(5);
  await expect(segments.nth(4)).toContainText('Size');
  await expect(page.getByRole('region', { name: 'SKU ARCHITECTURE' }).getByLabel('Size length')).toHaveValue('2');
  const categories = page.getByRole('region', { name: '5-LEVEL CATEGORIES' });
  await categories.getByLabel('Category name').fill('Clothing');
  await categories.getByRole('button', { name: 'Add category' }).click();
  await expect(categories.getByRole('cell', { name: 'Clothing', exact: true })).toBeVisible();
  for (const [type, value] of [
    ['Color', 'Red'],
    ['Color', 'Blue'],
    ['Size', 'S'],
    ['Size', 'M'],
  ])
    await addValue(page, type, value);

  // A new product: the code proposed, two attribute types, four rows composed by the core.
  await page.getByRole('button', { name: '+ NEW PRODUCT' }).click();
  const dialog = designer(page);
  await expect(dialog).toContainText('PRODUCTION ENGINE (5-2-2-2-2)');
  await expect(dialog.getByLabel('P-Code')).toHaveValue('00001');
  await expect(dialog.getByRole('button', { name: 'CONFIRM & SAVE ALL' })).toBeDisabled();
  await dialog.getByLabel('Product Name').fill('Polo Shirt');
  await dialog.getByLabel('Brand').selectOption({ label: 'Acme' });
  await dialog.getByLabel('Category').selectOption({ label: 'Clothing' });
  const variants = dialog.getByRole('group', { name: 'Enable variants' });
  await variants.getByRole('button', { name: 'Color' }).click();
  await variants.getByRole('button', { name: 'Size' }).click();
  const wanted = [
    ['Red', 'S', '500'],
    ['Red', 'M', '520'],
    ['Blue', 'S', '500'],
    ['Blue', 'M', '520.5'],
  ];
  for (let i = 0; i < wanted.length; i++) {
    if (i > 0) await dialog.getByRole('button', { name: '+ ADD VARIANT' }).click();
    const row = skuRows(dialog).nth(i);
    await choose(row, 'Color', wanted[i][0]);
    await choose(row, 'Size', wanted[i][1]);
    await row.getByLabel('Counter Sale').fill(wanted[i][2]);
    await row.getByLabel('Cost').fill('300');
  }
  // A second value of one type replaces the first.
  await choose(skuRows(dialog).nth(3), 'Color', 'Red');
  await choose(skuRows(dialog).nth(3), 'Color', 'Blue');
  await expect(skuRows(dialog).nth(3).getByRole('group', { name: 'Color' }).getByRole('button', { pressed: true })).toHaveText('Blue');
  const codes = ['0000101010101', '0000101010102', '0000101010201', '0000101010202'];
  for (let i = 0; i < 4; i++) await expect(skuRows(dialog).nth(i).getByLabel('SKU code')).toHaveValue(codes[i]);
  await expect(skuRows(dialog).nth(0)).toContainText('SKU (A)');
  await expect(skuRows(dialog).nth(0).getByTestId('sku-net')).toHaveText('Net: 200.00');
  await dialog.getByRole('button', { name: 'CONFIRM & SAVE ALL' }).click();
  await expect(dialog).toHaveCount(0);

  await page.getByRole('tab', { name: '📦 LIST' }).click();
  const product = page.getByRole('row').filter({ hasText: 'Polo Shirt' });
  await expect(product).toContainText('Acme • Clothing');
  await expect(product.getByTestId('product-skus').locator('.tv-kit-badge')).toHaveText(codes);
  await expect(product).toContainText('Rs 200.00');
  const first = await storedSkus(app);
  expect(first.map((s) => s.sku)).toEqual(codes);
  await command(app, 'stock.procure', { skuId: first[0].id, quantity: 10, branchId, unitCost: 300 });

  // Removing a SKU with stock is refused: the dialog stays with what was typed.
  await product.getByRole('button', { name: 'Edit Polo Shirt' }).click();
  await expect(skuRows(dialog)).toHaveCount(4);
  await expect(skuRows(dialog).nth(0)).toContainText('SKU (M)');
  await expect(skuRows(dialog).nth(0).getByLabel('SKU code')).toHaveValue(codes[0]);
  await skuRows(dialog).nth(1).getByLabel('Counter Sale').fill('530');
  await skuRows(dialog).nth(0).getByRole('button', { name: 'REMOVE' }).click();
  await dialog.getByRole('button', { name: 'UPDATE PRODUCT' }).click();
  await answerPopup(page, `SAVE ERROR: SKU ${codes[0]} has history`);
  await expect(dialog).toBeVisible();
  await expect(skuRows(dialog)).toHaveCount(3);
  await expect(skuRows(dialog).nth(0).getByLabel('Counter Sale')).toHaveValue('530');
  await dialog.getByRole('button', { name: 'Close' }).click();
  expect(await storedSkus(app)).toEqual(first);

  // An edit that keeps the stocked SKU: ids stay, the price changes, the
  // removed SKU (no history) goes.
  await product.getByRole('button', { name: 'Edit Polo Shirt' }).click();
  await expect(skuRows(dialog)).toHaveCount(4);
  await skuRows(dialog).nth(0).getByLabel('Counter Sale').fill('550');
  await skuRows(dialog).nth(3).getByRole('button', { name: 'REMOVE' }).click();
  await dialog.getByRole('button', { name: 'UPDATE PRODUCT' }).click();
  await expect(dialog).toHaveCount(0);
  const edited = await storedSkus(app);
  expect(edited).toEqual([
    { ...first[0], sale_price: 550 },
    first[1],
    first[2],
  ]);
  const onHand = async () =>
    Number(
      (await select(app, 'SELECT SUM(quantity) AS n FROM stock_transactions WHERE sku_id = ? AND branch_id = ?', [first[0].id, branchId]))[0]
        .n,
    );
  expect(await onHand()).toBe(10);

  // The counter sells the edited SKU at its new price.
  await page.goto(`${app.origin}/pos`);
  await page.getByLabel('Product search').click();
  await page.keyboard.type(codes[0]);
  await page.keyboard.press('Enter');
  const line = page.getByTestId('cart-line');
  await expect(line).toHaveCount(1);
  await expect(line).toContainText('Polo Shirt');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 550.00');
  await page.getByRole('button', { name: 'Cash' }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Yes, Walk-in' }).click();
  await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
  expect(await onHand()).toBe(9);
});

test('catalogue settings: a category five levels deep and no sixth, tracking switches, refusals shown', async ({ page }) => {
  const { app } = await openProductMaster(page);
  await page.getByRole('tab', { name: '⚙️ SETTINGS' }).click();
  const card = page.getByRole('region', { name: '5-LEVEL CATEGORIES' });
  const parent = card.getByLabel('Parent category');
  for (let level = 1; level <= 5; level++) {
    await card.getByLabel('Category name').fill(`Level ${level}`);
    if (level > 1) await parent.selectOption({ label: `${'— '.repeat(level - 1)}Level ${level - 1}` });
    if (level === 3) await card.getByLabel('Serial', { exact: true }).check();
    await card.getByRole('button', { name: 'Add category' }).click();
    await expect(card.getByRole('cell', { name: `${'— '.repeat(level - 1)}Level ${level}`, exact: true })).toBeVisible();
    // The inputs are cleared after an add.
    await expect(parent).toHaveValue('');
  }
  // Level 5 is no parent: the choice offers the root and levels 1 to 4.
  await expect(parent.locator('option')).toHaveText(['Top Level (Root)', '— Level 1', '— — Level 2', '— — — Level 3', '— — — — Level 4']);
  const stored = await select(app, 'SELECT name, code, is_serial_enabled FROM categories ORDER BY id');
  expect(stored).toEqual([
    { name: 'Level 1', code: '01', is_serial_enabled: 0 },
    { name: 'Level 2', code: '02', is_serial_enabled: 0 },
    { name: 'Level 3', code: '03', is_serial_enabled: 1 },
    { name: 'Level 4', code: '04', is_serial_enabled: 0 },
    { name: 'Level 5', code: '05', is_serial_enabled: 0 },
  ]);
  // A sixth level is refused by the core as well.
  const [level5] = await select(app, "SELECT id FROM categories WHERE name = 'Level 5'");
  expect(
    await command(app, 'catalog.addLookup', { view: 'inventory', table: 'categories', fields: { name: 'Level 6', code: '06', parent_id: level5.id } }),
  ).toEqual({ ok: false, error: 'Max 5 levels allowed!' });
  expect(await select(app, 'SELECT COUNT(*) AS n FROM categories')).toEqual([{ n: 5 }]);

  // The tracking switches write at once.
  await card.getByRole('switch', { name: 'Level 4 expiry' }).check();
  await expect(card.getByRole('switch', { name: 'Level 4 expiry' })).toBeChecked();
  expect(await select(app, "SELECT is_expiry_enabled FROM categories WHERE name = 'Level 4'")).toEqual([{ is_expiry_enabled: 1 }]);

  // A code another brand has: the core's refusal is shown, the typed text stays.
  const brands = page.getByRole('region', { name: 'Brands' });
  await brands.getByLabel('Brands name').fill('Acme');
  await brands.getByRole('button', { name: 'Add Brands' }).click();
  await expect(brands.getByTestId('lookup-count')).toHaveText('1');
  await brands.getByLabel('Brands name').fill('Zenith');
  await brands.getByLabel('Brands code').fill('01');
  await brands.getByRole('button', { name: 'Add Brands' }).click();
  await answerPopup(page, 'Code 01 is already used by Acme.');
  await expect(brands.getByLabel('Brands name')).toHaveValue('Zenith');
  await expect(brands.getByTestId('lookup-count')).toHaveText('1');

  // Deleting the root takes its subtree away.
  await card.getByRole('button', { name: 'Delete Level 1' }).click();
  await expect(card.getByRole('cell', { name: 'Level 1', exact: true })).toHaveCount(0);
  await expect(card.getByRole('cell', { name: '— — — — Level 5', exact: true })).toHaveCount(0);
  expect(await select(app, 'SELECT COUNT(*) AS n FROM categories')).toEqual([{ n: 0 }]);
});

test('product list: a long list is drawn in part and read from the core a page at a time; search and delete', async ({ page }) => {
  test.setTimeout(120_000);
  const { app } = await openProductMaster(page);
  for (let i = 1; i <= 230; i++) {
    await command(app, 'catalog.saveProduct', {
      view: 'catalog',
      form: { name: `Item ${String(i).padStart(3, '0')}`, type: 'stockable', product_code: String(i).padStart(5, '0') },
      skus: [{ sku: `IT-${i}`, sale_price: 10, cost_price: 5 }],
    });
  }
  await page.reload();
  const table = page.getByRole('table', { name: 'Product list' });
  await expect(page.getByText('100 of 230 products')).toBeVisible();
  // Newest first; far fewer rows drawn than held.
  await expect(table.locator('tbody tr[data-index]').first()).toContainText('Item 230');
  expect(await table.locator('tbody tr[data-index]').count()).toBeLessThan(40);
  // Scrolling to the end reads the next pages.
  await expect(async () => {
    await table.locator('xpath=..').evaluate((box) => box.scrollTo(0, box.scrollHeight));
    await expect(page.getByText('230 of 230 products')).toBeVisible({ timeout: 500 });
  }).toPass();
  await table.locator('xpath=..').evaluate((box) => box.scrollTo(0, box.scrollHeight));
  await expect(table.locator('tbody tr[data-index]').last()).toContainText('Item 001');

  // The search runs in the core: a SKU code finds its product.
  await page.getByLabel('Search products').fill('IT-77');
  await expect(page.getByText('1 of 1 products')).toBeVisible();
  const row = table.getByRole('row').filter({ hasText: 'Item 077' });
  await row.getByRole('button', { name: 'Delete Item 077' }).click();
  await popup(page).getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('0 of 0 products')).toBeVisible();
  await expect(page.getByText('No products match the search.')).toBeVisible();
  // Set aside, not removed: its SKU stays for the history that names it.
  expect(await select(app, "SELECT p.deleted_at IS NOT NULL AS gone, COUNT(s.id) AS skus FROM products p JOIN product_skus s ON s.product_id = p.id WHERE p.name = 'Item 077'")).toEqual([
    { gone: 1, skus: 1 },
  ]);
});
