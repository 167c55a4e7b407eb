import { expect, test, type Frame, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { command, seedBranch, select } from '../support/pos_seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

async function loggedIn(page: Page): Promise<Program> {
  const app = await program(dataFolder('tradevane-e2e-rentals-'), await cloud());
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  return app;
}

async function addParty(app: Program, name: string, extra: Record<string, unknown> = {}): Promise<number> {
  const saved = await command<{ id: number }>(app, 'parties.save', {
    party: {
      types: ['customer'],
      team_id: null,
      is_active: true,
      name,
      email: `${name.split(' ')[0].toLowerCase()}@rent.pk`,
      ...extra,
    },
  });
  return saved.id;
}

async function addAsset(app: Program, asset: Record<string, unknown>): Promise<number> {
  return (await command<{ id: number }>(app, 'rentals.saveAsset', { asset })).id;
}

// A local date and clock time as the date and time fields hold them; the
// browser and the program run in the same zone.
const pad = (n: number) => String(n).padStart(2, '0');
function localFields(at: Date) {
  return { date: `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`, time: `${pad(at.getHours())}:${pad(at.getMinutes())}` };
}
// Whole minutes, so two moments taken apart keep their exact distance.
const minute = Math.floor(Date.now() / 60_000) * 60_000;
const ago = (hours: number) => new Date(minute - hours * 3_600_000);

const dealRow = (page: Page, text: string) => page.getByTestId('deal-row').filter({ hasText: text });
const card = (page: Page, label: string) => page.getByTestId(`card-${label}`);

async function pick(page: Page, scope: ReturnType<Page['getByRole']>, label: string, text: string, option: string) {
  await scope.getByLabel(label, { exact: true }).click();
  await page.keyboard.type(text);
  await scope.getByRole('option', { name: option }).click();
}

test('an asset is added to the fleet, rented, billed live and returned with a meter reading', async ({ page }) => {
  const app = await loggedIn(page);
  await addParty(app, 'Omar Farooq', { cnic: '35202-1111111-1', phone: '0300-1234567' });

  // The fleet: a crane at 1,000 a day, its meter at 120.
  await page.goto(`${app.origin}/rental-assets`);
  await page.getByRole('button', { name: '+ New Asset' }).click();
  const assetDialog = page.getByRole('dialog', { name: 'Add New Rental Asset' });
  await assetDialog.getByLabel('Asset Name').fill('Crane');
  await assetDialog.getByLabel('Reg / Plate #').fill('LHR-1234');
  await assetDialog.getByLabel('Daily Customer Rate').fill('1000');
  await assetDialog.getByLabel('Current Meter (Km/Hrs)').fill('120');
  await assetDialog.getByLabel('Hourly Customer Rate').fill('twelve');
  await assetDialog.getByRole('button', { name: 'Add Asset to Fleet' }).click();
  // A rate typed as text is refused in the dialog's words, and the dialog keeps what was typed.
  await expect(page.locator('.tv-dialog-message')).toHaveText('Hourly Customer Rate must be a number');
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await assetDialog.getByLabel('Hourly Customer Rate').fill('150');
  await assetDialog.getByRole('button', { name: 'Add Asset to Fleet' }).click();
  await expect(assetDialog).toHaveCount(0);
  const fleetRow = page.locator('tbody tr', { hasText: 'Crane' });
  await expect(fleetRow).toContainText('LHR-1234');
  await expect(fleetRow).toContainText('Self');
  await expect(fleetRow).toContainText('AVAILABLE');

  // A deal: out two days and an hour ago on a daily basis bills three days so far.
  await page.goto(`${app.origin}/rental-deal`);
  await expect(page.getByTestId('utilisation')).toHaveText('0 / 1 Rented');
  await page.getByRole('button', { name: '+ New Deal' }).click();
  const dealDialog = page.getByRole('dialog', { name: 'New Rental Deal' });
  await pick(page, dealDialog, 'Client', 'omar', 'Omar Farooq');
  await dealDialog.getByLabel('Deal Reference').fill('Bridge');
  await pick(page, dealDialog, '+ Add Asset to Deal', 'lhr', 'Crane | LHR-1234');
  const out = localFields(ago(49));
  await dealDialog.getByLabel('Check-out date of Crane').fill(out.date);
  await dealDialog.getByLabel('Check-out time of Crane').fill(out.time);
  await expect(dealDialog.getByTestId('deal-item-qty')).toHaveText('3');
  await expect(dealDialog.getByTestId('deal-item-total')).toHaveText('Rs. 3,000.00');
  await dealDialog.getByRole('button', { name: 'Finalize Contract' }).click();
  await expect(dealDialog).toHaveCount(0);
  const row = dealRow(page, 'Bridge');
  await expect(row).toContainText('Live Calculation');
  await expect(row).toContainText('OPEN');
  await expect(row.getByTestId('deal-total')).toHaveText('Rs. 3,000.00');
  await expect(page.getByTestId('utilisation')).toHaveText('1 / 1 Rented');
  // The same crane cannot go out on a second deal.
  await page.getByRole('button', { name: '+ New Deal' }).click();
  const second = page.getByRole('dialog', { name: 'New Rental Deal' });
  await second.getByLabel('+ Add Asset to Deal', { exact: true }).click();
  await page.keyboard.type('crane');
  await expect(second.getByRole('listbox')).toHaveText('No matches');
  await second.getByRole('button', { name: 'Close' }).click();

  // The return starts at now; a reading below the check-out one is refused.
  await row.getByRole('button', { name: 'Return' }).click();
  const returnDialog = page.getByRole('dialog', { name: 'Finalize Return & Bill' });
  const now = localFields(new Date());
  await expect(returnDialog.getByLabel('Return date')).toHaveValue(now.date);
  await returnDialog.getByLabel('Meter of Crane').fill('100');
  await expect(returnDialog.getByRole('alert')).toHaveText('Meter reading 100 of Crane is below its check-out reading 120.');
  await returnDialog.getByLabel('Meter of Crane').fill('180.5');
  await expect(returnDialog.getByTestId('return-qty')).toHaveText('3');
  await expect(returnDialog.getByTestId('return-total')).toHaveText('Rs. 3,000.00');
  await expect(returnDialog).toContainText('Total Usage: 60.5 units');
  await returnDialog.getByRole('button', { name: 'Finalize Bill & Close Deal' }).click();
  await expect(returnDialog).toHaveCount(0);
  await expect(row).toContainText('Finalized');
  await expect(row).toContainText('CLOSED');
  await expect(row.getByTestId('deal-total')).toHaveText('Rs. 3,000.00');
  await expect(page.getByTestId('utilisation')).toHaveText('0 / 1 Rented');

  const [stored] = await select(
    app,
    'SELECT a.status, a.current_meter, i.meter_out, i.meter_in, i.qty, d.total_amount, d.supplier_cost, d.status AS deal ' +
      'FROM rental_deal_items i JOIN rental_assets a ON a.id = i.asset_id JOIN rental_deals d ON d.id = i.deal_id',
  );
  expect(stored).toEqual({
    status: 'available',
    current_meter: 180.5,
    meter_out: 120,
    meter_in: 180.5,
    qty: 3,
    total_amount: 3000,
    supplier_cost: 2100,
    deal: 'closed',
  });
});

// The agreement's frame as the page writes it, caught before it is removed.
function nextFrame(page: Page): Promise<Frame> {
  return new Promise((resolve) => page.once('frameattached', resolve));
}

test('the report sums every matching deal, follows its filters and prints the A4 agreement', async ({ page, context }) => {
  const app = await loggedIn(page);
  await seedBranch(app);
  const omar = await addParty(app, 'Omar Farooq', { cnic: '35202-1111111-1', phone: '0300-1234567', address_line1: 'House 1, Gulberg' });
  const hina = await addParty(app, 'Hina Baig');
  const bilal = await addParty(app, 'Bilal Khan');
  await command(app, 'sql.load', { db: 'sqlite:pos.db' });
  await command(app, 'sql.execute', { db: 'sqlite:pos.db', query: "UPDATE users SET username = 'hina.g' WHERE id = ?", values: [hina] });
  const crane = await addAsset(app, { name: 'Crane', reg_number: 'LHR-1234', rate_daily: 1000, current_meter: 120 });
  const hilux = await addAsset(app, { name: 'Toyota Hilux', reg_number: 'LEA-777', rate_hourly: 500, cost_hourly: 300 });
  const drill = await addAsset(app, { name: 'Drill', rate_daily: 300 });

  const deal = (client: number, name: string, asset: number, basis: string, at: Date, guarantor: number | null = null) => {
    const out = localFields(at);
    return command<{ id: number; items: { id: number }[] }>(app, 'rentals.saveDeal', {
      deal: {
        deal_name: name,
        client_id: client,
        guarantor_id: guarantor,
        witness_id: null,
        items: [{ asset_id: asset, rent_basis: basis, checkout_date: out.date, checkout_time: out.time }],
      },
    });
  };
  // Closed: the crane for two days (2,000, cost 70 %: 1,400); open: the Hilux
  // for three and a half hours, billed four (2,000, cost 1,200); cancelled: the drill.
  const bridge = await deal(omar, 'Bridge', crane, 'day', ago(72), hina);
  const back = localFields(ago(24));
  await command(app, 'rentals.returnItems', {
    deal_id: bridge.id,
    return_date: back.date,
    return_time: back.time,
    items: [{ id: bridge.items[0].id, meter_in: 150 }],
  });
  await deal(bilal, 'Wedding', hilux, 'hour', ago(3.5));
  const drilling = await deal(omar, 'Drilling', drill, 'day', ago(1));
  await command(app, 'rentals.cancelDeal', { id: drilling.id });

  await page.goto(`${app.origin}/rental-reports`);
  await expect(page.getByTestId('deals-found')).toHaveText('3 Deals Found');
  await expect(card(page, 'TOTAL REVENUE')).toContainText('Rs. 4,000.00');
  await expect(card(page, 'SUPPLIER COST')).toContainText('Rs. 2,600.00');
  await expect(card(page, 'NET PROFIT')).toContainText('Rs. 1,400.00');
  await expect(page.getByTestId('report-row')).toHaveCount(3);

  // The guarantor's username finds the deal the party stands for; the cards follow.
  await page.getByPlaceholder('Type name, ID, or machine...').fill('hina.g');
  await expect(page.getByTestId('report-row')).toHaveCount(1);
  await expect(card(page, 'TOTAL REVENUE')).toContainText('Rs. 2,000.00');
  await expect(page.getByTestId('report-row')).toContainText('@no-user');
  // A machine matches the deal's own assets only.
  await page.getByPlaceholder('Type name, ID, or machine...').fill('lea-7');
  await expect(page.getByTestId('report-row')).toHaveCount(1);
  await expect(page.getByTestId('report-row')).toContainText('Bilal Khan');
  await page.getByPlaceholder('Type name, ID, or machine...').fill('nothing like it');
  await expect(page.getByText('No records found.')).toBeVisible();

  // From a party: that client's deals only.
  await page.goto(`${app.origin}/rental-reports/${omar}`);
  await expect(page.getByTestId('deals-found')).toHaveText('2 Deals Found');
  await expect(card(page, 'TOTAL REVENUE')).toContainText('Rs. 2,000.00');

  // The agreement of the closed deal: its frame is kept to be read.
  await page.evaluate(() => {
    const remove = Element.prototype.remove;
    Element.prototype.remove = function (this: Element) {
      if (this.tagName !== 'IFRAME') remove.call(this);
    };
  });
  const framed = nextFrame(page);
  await page.getByTestId('report-row').filter({ hasText: 'CLOSED' }).getByRole('button', { name: 'Agrement PRINT' }).click();
  const frame = await framed;
  await frame.waitForSelector('.agreement');
  const agreement = await frame.evaluate(() => {
    const texts = (selector: string) => [...document.querySelectorAll(selector)].map((el) => el.textContent);
    const pageRule = [...document.styleSheets]
      .flatMap((sheet) => [...sheet.cssRules])
      .find((rule): rule is CSSPageRule => rule instanceof CSSPageRule);
    return {
      number: document.querySelector('.a-number')?.textContent,
      ref: document.querySelector('.a-ref')?.textContent,
      names: texts('.a-parties tbody tr:first-child td'),
      ids: texts('.a-parties tbody tr:nth-child(2) td'),
      hire: texts('.a-hire tbody tr td'),
      back: texts('.a-return tbody tr td'),
      total: document.querySelector('.a-total')?.textContent,
      size: pageRule?.style.getPropertyValue('size'),
      margin: pageRule?.style.getPropertyValue('margin'),
      font: getComputedStyle(document.querySelector('.agreement')!).fontFamily,
    };
  });
  expect(agreement.number).toBe(`#${bridge.id}`);
  expect(agreement.ref).toBe('Bridge');
  expect(agreement.names).toEqual(['OMAR FAROOQ', 'HINA BAIG', '_'.repeat(16)]);
  expect(agreement.ids[0]).toBe('35202-1111111-1');
  expect(agreement.ids[1]).toBe('_'.repeat(16));
  expect(agreement.hire).toEqual(['Crane', 'LHR-1234', 'DAY', 'Rs. 1,000.00', expect.any(String), '120']);
  expect(agreement.back.slice(2)).toEqual(['150', '2', 'Rs. 0.00', 'Rs. 2,000.00']);
  expect(agreement.total).toBe('Rs. 2,000.00');
  expect(agreement.size).toMatch(/^a4( portrait)?$/i); // portrait is the default the browser leaves out
  expect(agreement.margin).toBe('12mm');
  expect(agreement.font).toContain('Segoe UI');

  // Laid out by the browser's own print path, a one-item agreement is one A4
  // page (595 × 842 points).
  const html = await frame.content();
  const printed = await context.newPage();
  await printed.goto(`${app.origin}/login`);
  await printed.setContent(html, { waitUntil: 'load' });
  const pdf = (await printed.pdf({ preferCSSPageSize: true })).toString('latin1');
  const boxes = [...pdf.matchAll(/\/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\]/g)];
  expect(boxes).toHaveLength(1);
  expect(Number(boxes[0][1])).toBeCloseTo(595.28, 0);
  expect(Number(boxes[0][2])).toBeCloseTo(841.89, 0);
  await printed.close();
});
