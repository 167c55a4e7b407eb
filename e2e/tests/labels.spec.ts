import { expect, test, type Frame, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { seedBranch, seedProduct, select } from '../support/pos_seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

async function openShop(page: Page, prefix: string): Promise<{ app: Program; branchId: number }> {
  const standIn = await cloud();
  const app = await program(dataFolder(prefix), standIn);
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  return { app, branchId };
}

// Answers the pop-up message with this text.
async function acknowledge(page: Page, text: string) {
  const dialog = page.getByRole('dialog', { name: text });
  await expect(dialog).toBeVisible();
  await dialog.getByRole('button', { name: 'OK' }).click();
  await expect(dialog).toBeHidden();
}

// The print frame as the page writes it, kept after printing so it can be read.
async function keepPrintFrames(page: Page) {
  await page.evaluate(() => {
    const remove = Element.prototype.remove;
    Element.prototype.remove = function (this: Element) {
      if (this.tagName !== 'IFRAME') remove.call(this);
    };
  });
}

function nextFrame(page: Page): Promise<Frame> {
  return new Promise((resolve) => page.once('frameattached', resolve));
}

// The print document once its page size is in place (it is added after its
// stylesheet has loaded, just before printing).
async function printedDocument(framed: Promise<Frame>) {
  const frame = await framed;
  await frame.waitForSelector('svg.label-page');
  await expect.poll(async () => (await printedPages(frame)).size).not.toBe('');
  return { frame, printed: await printedPages(frame) };
}

// What a print document says about its pages: the @page rule added to its
// stylesheet, and the size each SVG page is laid out at in CSS pixels.
function printedPages(frame: Frame) {
  return frame.evaluate(() => {
    let size = '';
    let margin = '';
    for (const sheet of [...document.styleSheets]) {
      for (const rule of [...sheet.cssRules]) {
        if (rule instanceof CSSPageRule && rule.style.getPropertyValue('size') !== '') {
          size = rule.style.getPropertyValue('size');
          margin = rule.style.getPropertyValue('margin');
        }
      }
    }
    const pages = [...document.querySelectorAll('svg.label-page')].map((svg) => {
      const box = svg.getBoundingClientRect();
      return {
        width: box.width,
        height: box.height,
        texts: [...svg.querySelectorAll('text')].map((t) => t.textContent),
        qr: svg.querySelectorAll('svg[data-role="qr"]').length,
        bars: svg.querySelectorAll('svg[data-role="barcode"]').length,
      };
    });
    return { size, margin, pages, bodyMargin: getComputedStyle(document.body).margin };
  });
}

const px = (mm: number) => (mm * 96) / 25.4;

test('a template saved, made the default and loaded first; a name taken twice is refused', async ({ page }) => {
  const { app, branchId } = await openShop(page, 'tradevane-e2e-labels-templates-');
  await seedProduct(app, branchId, { name: 'Cotton Shirt', code: 'SH-01', price: 150, stock: 5 });
  await page.goto(`${app.origin}/product-barcode`);

  // The newest product with SKUs is previewed from the start.
  await expect(page.getByTestId('label-preview').locator('svg[data-role="barcode"]').first()).toHaveAttribute('data-code', 'SH-01');

  const name = page.getByPlaceholder('Enter Name...');
  const chooser = page.getByLabel('LOAD TEMPLATE');
  await name.fill('Roll A');
  await page.getByRole('button', { name: 'Save Template' }).click();
  await acknowledge(page, 'Template Saved successfully!');
  // After saving a new layout the list loads the newest (none is default yet).
  await expect(name).toHaveValue('Roll A');

  await page.getByRole('button', { name: 'New Empty Template' }).click();
  await expect(name).toHaveValue('');
  await name.fill('Roll B');
  await page.getByLabel('Stk W', { exact: true }).fill('40');
  await page.getByRole('button', { name: 'Save Template' }).click();
  await acknowledge(page, 'Template Saved successfully!');
  await expect(name).toHaveValue('Roll B');

  // A new layout under a name another template has.
  await page.getByRole('button', { name: 'New Empty Template' }).click();
  await name.fill('Roll A');
  await page.getByRole('button', { name: 'Save Template' }).click();
  await acknowledge(page, 'Error: Template name must be unique.');
  expect(await select(app, 'SELECT COUNT(*) AS n FROM barcode_templates')).toEqual([{ n: 2 }]);

  await chooser.selectOption({ label: 'Roll A' });
  await expect(name).toHaveValue('Roll A');
  await page.getByRole('button', { name: 'Set as Default' }).click();
  await acknowledge(page, 'This layout is now your default.');
  await expect(chooser.locator('option')).toHaveText(['-- NEW LAYOUT --', '⭐ Roll A', 'Roll B']);

  // Another default: still exactly one.
  await chooser.selectOption({ label: 'Roll B' });
  await page.getByRole('button', { name: 'Set as Default' }).click();
  await acknowledge(page, 'This layout is now your default.');
  await expect(chooser.locator('option')).toHaveText(['-- NEW LAYOUT --', '⭐ Roll B', 'Roll A']);
  expect(await select(app, 'SELECT template_name FROM barcode_templates WHERE is_default = 1')).toEqual([{ template_name: 'Roll B' }]);

  // Opening the designer again loads the default, with its stored layout.
  await page.reload();
  await expect(name).toHaveValue('Roll B');
  await expect(page.getByLabel('Stk W', { exact: true })).toHaveValue('40');
});

test('label pages are printed at their sticker size: the station one page a copy, the test print a row on the roll', async ({ page }) => {
  const refused: string[] = [];
  page.on('console', (message) => {
    if (/Content.Security.Policy|Refused to/i.test(message.text())) refused.push(message.text());
  });
  const { app, branchId } = await openShop(page, 'tradevane-e2e-labels-print-');
  await seedProduct(app, branchId, { name: 'Shirt', code: 'SH-01', price: 150, stock: 5 });
  await seedProduct(app, branchId, { name: 'Kühlbox', code: 'KÜHL-1', price: 99.5, stock: 5 });

  await page.goto(`${app.origin}/label`);
  await keepPrintFrames(page);
  await page.getByLabel('Sticker size').selectOption({ label: '40mm x 40mm' });
  const shirt = page.getByTestId('label-product').filter({ hasText: 'Shirt' });
  await shirt.getByRole('button', { name: '+ PCS' }).click();
  await shirt.getByRole('button', { name: '+ PCS' }).click();
  await page.getByTestId('label-product').filter({ hasText: 'Kühlbox' }).getByRole('button', { name: '+ PCS' }).click();
  await expect(page.getByText('Ready to Print (2 Items)')).toBeVisible();
  await expect(page.getByLabel('Qty of SH-01')).toHaveValue('2');

  // QR takes every code: one page a copy, each 40 x 40 mm.
  let framed = nextFrame(page);
  await page.getByRole('button', { name: 'EXECUTE PRINT JOB' }).click();
  let { frame, printed } = await printedDocument(framed);
  expect(printed.size).toBe('40mm 40mm');
  expect(printed.margin).toBe('0px');
  expect(printed.bodyMargin).toBe('0px');
  expect(printed.pages.map((p) => [p.texts, p.qr])).toEqual([
    [['SHIRT', 'Standard', 'Rs 150.00', 'SH-01'], 1],
    [['SHIRT', 'Standard', 'Rs 150.00', 'SH-01'], 1],
    [['KÜHLBOX', 'Standard', 'Rs 99.50', 'KÜHL-1'], 1],
  ]);
  for (const p of printed.pages) {
    expect(p.width).toBeLessThanOrEqual(px(40));
    expect(p.width).toBeGreaterThan(px(40) - 1);
    expect(p.height).toBeLessThanOrEqual(px(40));
    expect(p.height).toBeGreaterThan(px(40) - 1);
  }

  // Code 128 cannot take "Ü": that sticker says NO BARCODE, after a warning.
  await page.getByRole('button', { name: 'Barcode', exact: true }).click();
  await page.getByLabel('Sticker size').selectOption({ label: '50mm x 25mm' });
  framed = nextFrame(page);
  await page.getByRole('button', { name: 'EXECUTE PRINT JOB' }).click();
  await acknowledge(page, 'Code 128 cannot encode KÜHL-1: its label prints the code as text with "NO BARCODE".');
  ({ frame, printed } = await printedDocument(framed));
  expect(printed.size).toBe('50mm 25mm');
  expect(printed.pages.map((p) => [p.bars, p.texts.includes('NO BARCODE')])).toEqual([
    [1, false],
    [1, false],
    [0, true],
  ]);
  expect(printed.pages.every((p) => p.width <= px(50) && p.height <= px(25) && p.height > px(25) - 1)).toBe(true);

  // The designer's test print: a page of the roll's width by the sticker's
  // height, with a row of stickers.
  await page.goto(`${app.origin}/product-barcode`);
  await keepPrintFrames(page);
  const search = page.getByPlaceholder('Search by Name, SKU, Category or Brand...');
  await search.fill('shirt');
  await page.getByRole('option').filter({ hasText: 'Shirt' }).getByRole('button').click();
  await expect(search).toHaveValue('');
  await page.getByLabel('Roll W', { exact: true }).fill('100');
  await page.getByLabel('Stk H', { exact: true }).fill('30');
  await page.getByLabel('Stk Row', { exact: true }).fill('3');
  await page.getByLabel('Stk W', { exact: true }).fill('30');
  framed = nextFrame(page);
  await page.getByRole('button', { name: 'PRINT TEST LABEL' }).click();
  ({ frame, printed } = await printedDocument(framed));
  expect(printed.size).toBe('100mm 30mm');
  expect(printed.pages).toHaveLength(1);
  expect(printed.pages[0].height).toBeLessThanOrEqual(px(30));
  expect(printed.pages[0].width).toBeLessThanOrEqual(px(100));
  const stickers = await frame.locator('svg.label-page g.label-sticker').count();
  expect(stickers).toBe(3);
  expect(printed.pages[0].texts.filter((t) => t === 'SHIRT')).toHaveLength(3);
  expect(refused).toEqual([]);
});
