import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { command, seedShop, select } from '../support/seed';

const { dataFolder, cloud, program } = useCloudSession();

const tableButton = (page: Page, name: string) =>
  page.locator('.tv-db-table-name').filter({ hasText: new RegExp(`^\\S+ ${name}$`) });

test('database tool: behind the login, first 200 rows, NULL marked, secrets masked (in values too), nothing written', async ({ page }) => {
  const app = await program(dataFolder('tradevane-e2e-dbtool-'), await cloud());

  await page.goto(app.launchUrl);
  await expect(page).toHaveURL(`${app.origin}/login`);
  await page.goto(`${app.origin}/db`);
  await expect(page).toHaveURL(`${app.origin}/login`);

  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const shop = await seedShop(app, 'NULL');
  // 250 more stock movements in one statement: the table holds 251 rows.
  await command(app, 'sql.execute', {
    db: 'sqlite:pos.db',
    query:
      'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) ' +
      "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) SELECT ?, ?, 'in', 1 FROM n",
    values: [shop.skuId, shop.branchId],
  });
  await command(app, 'sql.execute', {
    db: 'sqlite:pos.db',
    query: "INSERT INTO users (name, email, password) VALUES ('Support', 'support@shop.pk', 'hunter2-secret')",
    values: [],
  });
  // Secrets inside values: a key/value row named as a secret, and a URL's password and token.
  await command(app, 'sql.execute', {
    db: 'sqlite:pos.db',
    query:
      "INSERT INTO user_attributes (user_id, attribute_name, value) VALUES (1, 'api_token', 'tok-e2e-secret');" +
      'INSERT INTO fbr_settings (company_id, api_base_url) VALUES ' +
      "(1, 'https://svc:pw-e2e-secret@fbr.example/api?access_token=at-e2e-secret&page=2')",
    values: [],
  });
  const before = await select(app, 'SELECT COUNT(*) AS n FROM stock_transactions');

  await page.goto(`${app.origin}/db`);
  await expect(page.getByText('DATABASE_EXPLORER')).toBeVisible();
  await expect(page.locator('.tv-db-tables-head')).toHaveText(/^Tables \(\d+\)$/);
  // The first table is chosen at once.
  await expect(page.locator('.tv-db-chosen')).toHaveCount(1);

  await tableButton(page, 'stock_transactions').click();
  await expect(page.locator('.tv-db-chosen')).toHaveText('📁 stock_transactions');
  // 200 rows take a while to draw on a busy machine.
  await expect(page.getByTestId('row-count')).toHaveText('Total Rows: 200', { timeout: 15_000 });
  await expect(page.locator('.tv-db-grid tbody tr')).toHaveCount(200);

  // A stored NULL is marked; the text "NULL" is ordinary text.
  await tableButton(page, 'products').click();
  await expect(page.getByRole('heading', { name: 'PRODUCTS' })).toBeVisible();
  await expect(page.locator('.tv-db-grid tbody td:not(.tv-db-null)', { hasText: /^NULL$/ })).toHaveCount(1);
  await expect(page.locator('.tv-db-grid tbody td.tv-db-null').first()).toBeVisible();

  await tableButton(page, 'users').click();
  await expect(page.getByRole('heading', { name: 'USERS' })).toBeVisible();
  await expect(page.locator('.tv-db-grid tbody td', { hasText: '••••••' }).first()).toBeVisible();
  await expect(page.locator('body')).not.toContainText('hunter2-secret');

  await tableButton(page, 'user_attributes').click();
  await expect(page.getByRole('heading', { name: 'USER_ATTRIBUTES' })).toBeVisible();
  await expect(page.locator('.tv-db-grid tbody td', { hasText: /^••••••$/ })).toHaveCount(1);
  await tableButton(page, 'fbr_settings').click();
  await expect(
    page.locator('.tv-db-grid tbody td', { hasText: 'https://svc:••••••@fbr.example/api?access_token=••••••&page=2' }),
  ).toHaveCount(1);
  await expect(page.locator('body')).not.toContainText('e2e-secret');

  await tableButton(page, 'suppliers').click();
  await expect(page.getByText('exists but has no data rows.')).toBeVisible();

  // Refreshing keeps the chosen table; the dump goes to the console.
  await page.getByRole('button', { name: '🔄 REFRESH SCHEMA' }).click();
  await expect(page.locator('.tv-db-chosen')).toHaveText('📁 suppliers');
  const logged: string[] = [];
  page.on('console', (message) => logged.push(message.text()));
  await page.getByRole('button', { name: '📜 LOG RAW TO CONSOLE' }).click();
  await expect(page.locator('.tv-toast')).toContainText('tables to the console');
  expect(logged[0]).toBe('--- RAW DATABASE DUMP ---');
  expect(logged).toContain('TABLE: stock_transactions');
  expect(logged.join('\n')).not.toContain('hunter2-secret');
  expect(logged.join('\n')).not.toContain('e2e-secret');

  expect(await select(app, 'SELECT COUNT(*) AS n FROM stock_transactions')).toEqual(before);
});
