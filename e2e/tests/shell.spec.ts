import { readFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { startApp, type RunningApp } from '../support/app';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';

let app: RunningApp;
const cloudSession = useCloudSession();

test.beforeAll(async () => {
  app = await startApp();
});

test.afterAll(async () => {
  await app?.stop();
});

// Opens the program the way the window does: the launch address, which lands
// on "/" and, with nobody logged in, on the login screen.
async function openProgram(page: Page) {
  await page.goto(app.launchUrl);
  await expect(page).toHaveURL(`${app.origin}/login`);
  await expect(page.getByTestId('status-bar')).toBeVisible();
}

const quickFind = (page: Page) => page.getByRole('textbox', { name: 'Quick Find' });
const startMenu = (page: Page) => page.getByRole('menu', { name: 'Start menu' });

test.describe('start menu', () => {
  test('"stock" lists Stock Management with its five stock entries', async ({ page }) => {
    await openProgram(page);
    await quickFind(page).fill('stock');
    const menu = startMenu(page);
    await expect(menu).toBeVisible();
    await expect(menu.locator('.tv-menu-label')).toHaveText(['Stock Management']);
    await expect(page.getByRole('menu', { name: 'Stock Management' }).getByRole('menuitem')).toHaveText([
      'Add Stock',
      'Stock Transfers',
      'Stock Adjustments',
      'Stock Audit',
      'Current Stock',
    ]);
  });

  test('"invoicing" and Enter shows the pop-up message "Invoicing"', async ({ page }) => {
    await openProgram(page);
    await quickFind(page).fill('invoicing');
    await expect(startMenu(page).locator('.tv-menu-label')).toHaveText(['Invoicing']);
    await quickFind(page).press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Invoicing' });
    await expect(dialog).toBeVisible();
    await expect(dialog).toContainText('Invoicing');
    // Blocking: the page stays where it was until OK.
    await expect(page).toHaveURL(`${app.origin}/login`);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await expect(dialog).toBeHidden();
  });

  test('"zzz" shows No results and Enter does nothing', async ({ page }) => {
    await openProgram(page);
    await quickFind(page).fill('zzz');
    await expect(startMenu(page)).toHaveText('No results');
    await quickFind(page).press('Enter');
    await expect(startMenu(page)).toHaveText('No results');
    await expect(page.getByRole('dialog')).toHaveCount(0);
    await expect(page).toHaveURL(`${app.origin}/login`);
  });

  test('keys walk the menu and Enter opens the highlighted submenu entry', async ({ page }) => {
    await openProgram(page);
    await quickFind(page).fill('stock');
    for (let i = 0; i < 5; i += 1) await quickFind(page).press('ArrowDown');
    await expect(page.locator('.tv-submenu-line.is-active')).toHaveText('Current Stock');
    await quickFind(page).press('Enter');
    // The stock summary is behind the login.
    await expect(page).toHaveURL(`${app.origin}/login`);
  });

  test('every submenu entry opens its path, as a click by the mouse', async ({ page }) => {
    const tree: [string, [string, string][]][] = [
      [
        'Business Setting',
        // The stock-row editor, the backups, the head office and the receipt
        // printer are behind the login.
        [
          ['Company Info', '/company'],
          ['Branches', '/branch'],
          ['change table', '/login'],
          ['Backups', '/login'],
          ['Head Office', '/login'],
          ['Receipt Printer', '/login'],
        ],
      ],
      // The rental screens are behind the login.
      ['Rent Setting', [['Rental Assets', '/login'], ['Deals', '/login'], ['Rental Report', '/login']]],
      // The accounting book is behind the login.
      [
        'Accounts',
        [
          ['Account Architect', '/login'],
          ['Voucher Entry', '/login'],
          ['Cash & Bank Entry', '/login'],
          ['Reports', '/login'],
          ['Closing Balance', '/login'],
        ],
      ],
      // The stock screens are behind the login.
      [
        'Stock Management',
        [
          ['Add Stock', '/login'],
          ['Stock Transfers', '/login'],
          ['Stock Adjustments', '/login'],
          ['Stock Audit', '/login'],
          ['Movement History', '/login'],
          ['Current Stock', '/login'],
        ],
      ],
      // The purchase order screens are behind the login.
      ['Purchasing', [['Purchase Orders', '/login'], ['Purchase History', '/login']]],
      [
        'Product / Packages',
        [
          // The product pages and the packages are behind the login.
          ['Product Variant', '/login'],
          ['Product Barcode', '/login'],
          ['Product Attribute', '/login'],
          ['Packages', '/login'],
        ],
      ],
      // The point of sale and the invoice screens are behind the login.
      ['Invoicing', [['Point Of Sale', '/login'], ['Invoice History', '/login'], ['Running Services', '/login']]],
      // The party directory and the party search are behind the login.
      ['Users Management', [['Parties', '/login'], ['Users Records', '/login'], ['Sign-in Accounts', '/login']]],
    ];
    await openProgram(page);
    for (const [entry, submenu] of tree) {
      for (const [label, target] of submenu) {
        await page.getByRole('button', { name: 'Start' }).click();
        await startMenu(page).getByRole('menuitem').filter({ hasText: entry }).first().hover();
        await page.getByRole('menu', { name: entry }).getByRole('menuitem', { name: label, exact: true }).click();
        // Screens still to come show the not-found text; the point of sale asks for a login first.
        await expect(page).toHaveURL(`${app.origin}${target}`);
        await page.goto(`${app.origin}/login`);
      }
    }
  });

  test('"product /" lists the entry alone and Enter shows "Product Management Opened"', async ({ page }) => {
    await openProgram(page);
    await quickFind(page).fill('product /');
    await expect(startMenu(page).locator('.tv-menu-label')).toHaveText(['Product / Packages']);
    await quickFind(page).press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Product Management Opened' });
    await expect(dialog).toBeVisible();
    await page.keyboard.press('Enter');
    await expect(dialog).toBeHidden();
  });

  test('Escape and a press outside close the menu and clear the search', async ({ page }) => {
    await openProgram(page);
    await quickFind(page).fill('acc');
    await expect(startMenu(page)).toBeVisible();
    await quickFind(page).press('Escape');
    await expect(startMenu(page)).toBeHidden();
    await expect(quickFind(page)).toHaveValue('');

    await page.getByRole('button', { name: 'Start' }).click();
    await expect(startMenu(page)).toBeVisible();
    await expect(quickFind(page)).toBeFocused();
    await page.mouse.click(400, 100);
    await expect(startMenu(page)).toBeHidden();
  });

  test('the Accounts entry on its own writes its log line', async ({ page }) => {
    const lines: string[] = [];
    page.on('console', (message) => lines.push(message.text()));
    await openProgram(page);
    await quickFind(page).fill('accounts');
    await startMenu(page).getByRole('menuitem').filter({ hasText: 'Accounts' }).click();
    await expect.poll(() => lines).toContain('Accounting Module Accessed');
    await expect(startMenu(page)).toBeHidden();
  });
});

test.describe('quick buttons', () => {
  test('Back on the first screen does nothing; after a move it goes back', async ({ page }) => {
    // Something before the program in the browser's history, which Back must not reach.
    await page.goto('data:text/html,<title>before</title>');
    await openProgram(page);
    const routerIndex = () => page.evaluate(() => (window.history.state as { idx?: number } | null)?.idx);
    expect(await routerIndex()).toBe(0);
    await page.getByRole('button', { name: 'Back' }).click();
    await page.waitForTimeout(500);
    await expect(page).toHaveURL(`${app.origin}/login`);
    await expect(page.getByTestId('status-bar')).toBeVisible();

    // Tech Support opens "/", which sends a logged-out user on to the login screen.
    await quickFind(page).fill('tech');
    await quickFind(page).press('Enter');
    await expect.poll(routerIndex).toBe(1);
    await expect(page).toHaveURL(`${app.origin}/login`);
    await page.getByRole('button', { name: 'Back' }).click();
    await expect.poll(routerIndex).toBe(0);
    await page.getByRole('button', { name: 'Back' }).click();
    await page.waitForTimeout(500);
    await expect(page).toHaveURL(`${app.origin}/login`);
    expect(await routerIndex()).toBe(0);
    await page.getByRole('button', { name: 'Forward' }).click();
    await expect.poll(routerIndex).toBe(1);
  });

  test('New Invoice, Payments / Receipts, Users and Refresh', async ({ page }) => {
    await openProgram(page);
    // The cash desk asks for a login first.
    await page.getByRole('button', { name: 'Payments / Receipts' }).click();
    await expect(page).toHaveURL(`${app.origin}/login`);
    await page.goBack();
    // The party directory asks for a login first.
    await page.getByRole('button', { name: 'Users', exact: true }).click();
    await expect(page).toHaveURL(`${app.origin}/login`);
    await page.goBack();

    // The point of sale is behind the login.
    await page.getByRole('button', { name: 'New Invoice' }).click();
    await expect.poll(() => page.evaluate(() => (window.history.state as { idx?: number } | null)?.idx)).toBe(1);
    await expect(page).toHaveURL(`${app.origin}/login`);

    // Refresh loads the whole page again.
    await page.evaluate(() => ((window as unknown as { before: boolean }).before = true));
    await page.getByRole('button', { name: 'Refresh' }).click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { before?: boolean }).before)).toBeUndefined();
    await expect(page.getByTestId('status-bar')).toBeVisible();
  });

  test('the calculator computes 2+3×4=14 with the mouse and the keyboard', async ({ page }) => {
    await openProgram(page);
    await page.getByRole('button', { name: 'Calculator' }).click();
    const calculator = page.getByRole('dialog', { name: 'Calculator' });
    await expect(calculator).toBeVisible();
    const display = calculator.getByTestId('calculator-display');
    for (const key of ['2', '+', '3', '×', '4', '=']) await calculator.getByRole('button', { name: key, exact: true }).click();
    await expect(display).toHaveText('14');

    await page.keyboard.press('Escape');
    await expect(display).toHaveText('0');
    await page.keyboard.type('7/0');
    await page.keyboard.press('Enter');
    await expect(display).toHaveText('Error');
    await page.keyboard.press('Delete');
    await page.keyboard.type('2+3*4');
    await page.keyboard.press('Enter');
    await expect(display).toHaveText('14');

    // Keys typed on another tab leave the expression alone.
    await calculator.getByRole('tab', { name: 'Tax' }).click();
    await page.keyboard.type('99');
    await calculator.getByRole('tab', { name: 'Standard' }).click();
    await expect(display).toHaveText('14');

    await calculator.getByRole('button', { name: 'Close' }).click();
    await expect(calculator).toBeHidden();
  });
});

test.describe('tiles', () => {
  test.use({ timezoneId: 'America/New_York' });

  test('the clock shows Karachi time whatever the computer zone', async ({ page }) => {
    // 20:05:09 UTC: still Saturday afternoon in New York, already Sunday in Karachi.
    await page.clock.setFixedTime(new Date('2026-03-07T20:05:09Z'));
    await openProgram(page);
    expect(await page.evaluate(() => new Date().getHours())).toBe(15);
    const clock = page.getByTestId('clock-tile');
    await expect(clock).toContainText('📅 Sun, Mar 08, 2026');
    await expect(clock).toContainText('🕒 1:05:09 AM');
    await expect(clock).toContainText('Tradevane V1.0.0');
    // The support number is a build setting, reported by the program itself.
    const info = await page.evaluate(async () => (await fetch('/ipc/app.info', { method: 'POST', body: '{}' })).json());
    expect(info.supportPhone).not.toBe('');
    await expect(clock).toContainText(`Call: ${info.supportPhone}`);
  });

  test('the sync tile runs a manual pass: 50 %, 100 % 800 ms later, then SYNCED for 5 s', async ({ page }) => {
    await openProgram(page);
    const tile = page.getByTestId('sync-tile');
    await expect(tile.getByTestId('sync-state')).toHaveText('IDLE');
    await expect(tile.getByTestId('sync-age')).toHaveText('Never');
    // Every text the state line shows, with the moment it appeared.
    await page.evaluate(() => {
      const target = document.querySelector('[data-testid="sync-state"]')!;
      const seen: [string, number][] = [];
      (window as unknown as { syncStates: [string, number][] }).syncStates = seen;
      new MutationObserver(() => {
        const text = target.textContent ?? '';
        if (seen.length === 0 || seen[seen.length - 1][0] !== text) seen.push([text, performance.now()]);
      }).observe(target, { childList: true, characterData: true, subtree: true });
    });
    await tile.getByRole('button', { name: '↻ SYNC' }).click();
    await expect(tile.getByTestId('sync-age')).toHaveText('UPLOADING...');
    await expect(tile.getByTestId('sync-state')).toHaveText('SYNCED');
    await expect(tile.getByTestId('sync-age')).toHaveText('Just now');
    await expect(tile.getByTestId('sync-state')).toHaveText('IDLE', { timeout: 8000 });
    const states = await page.evaluate(() => (window as unknown as { syncStates: [string, number][] }).syncStates);
    // The 0 % of the very start may or may not get drawn before the first table is done.
    const texts = states.map(([text]) => text).filter((text) => text !== 'SYNCING 0%');
    expect(texts).toEqual(['SYNCING 50%', 'SYNCING 100%', 'SYNCED', 'IDLE']);
    const at = Object.fromEntries(states);
    expect(at['SYNCING 100%'] - at['SYNCING 50%']).toBeGreaterThanOrEqual(750);
    expect(at['IDLE'] - at['SYNCED']).toBeGreaterThanOrEqual(4900);
  });

  test('AUTO starts a pass at once and hides the manual button; MAN stops the repetition', async ({ page }) => {
    const lines: string[] = [];
    page.on('console', (message) => lines.push(message.text()));
    await openProgram(page);
    const tile = page.getByTestId('sync-tile');
    await tile.getByRole('combobox', { name: 'Sync mode' }).selectOption('auto');
    await expect(tile.getByTestId('sync-state')).toHaveText(/SYNCING/);
    await expect(tile.getByRole('button', { name: '↻ SYNC' })).toHaveCount(0);
    await expect(tile.getByTestId('sync-state')).toHaveText('SYNCED');
    expect(lines).toContain('Auto-sync triggering now...');
    await tile.getByRole('combobox', { name: 'Sync mode' }).selectOption('manual');
    await expect.poll(() => lines).toContain('Auto-sync interval cleared.');
    await expect(tile.getByRole('button', { name: '↻ SYNC' })).toBeVisible();
  });

  test('offline: the tile says so and a manual sync only logs', async ({ page, context }) => {
    const lines: string[] = [];
    page.on('console', (message) => lines.push(message.text()));
    await openProgram(page);
    await context.setOffline(true);
    const tile = page.getByTestId('sync-tile');
    await expect(tile.getByText('Offline')).toBeAttached();
    await tile.getByRole('button', { name: '↻ SYNC' }).click();
    await expect.poll(() => lines).toContain('Sync Aborted: Device is Offline');
    await expect(tile.getByTestId('sync-state')).toHaveText('IDLE');
    await context.setOffline(false);
    await expect(tile.getByText('Online')).toBeAttached();
  });
});

test('a path not in the table shows the plain not-found text without the status bar', async ({ page }) => {
  await openProgram(page);
  await page.goto(`${app.origin}/nowhere`);
  await expect(page.locator('#root')).toHaveText('404 Page Not Found');
  await expect(page.getByTestId('status-bar')).toHaveCount(0);
});

test('Logout in the start menu ends the session and shows the login screen', async ({ page }) => {
  const dataDir = cloudSession.dataFolder('tradevane-e2e-shell-');
  const program = await cloudSession.program(dataDir, await cloudSession.cloud());
  await page.goto(program.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${program.origin}/pos`);
  await expect(page.getByTestId('status-bar')).toBeVisible();

  await page.getByRole('button', { name: 'Start' }).click();
  await startMenu(page).getByRole('menuitem').filter({ hasText: 'Logout' }).click();
  await expect(page).toHaveURL(`${program.origin}/login`);
  await expect(page.getByRole('button', { name: 'Login' })).toBeVisible();
  expect(JSON.parse(readFileSync(path.join(dataDir, 'auth.json'), 'utf8')).authToken).toBeUndefined();

  // The session is over: the protected point of sale leads back to the login.
  await page.goto(`${program.origin}/pos`);
  await expect(page).toHaveURL(`${program.origin}/login`);
});
