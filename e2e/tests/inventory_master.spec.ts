import { expect, test } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { seedBranch, seedProduct, select } from '../support/pos_seed';

const { dataFolder, cloud, program } = useCloudSession();

test('quick stock entry records on the active branch and says what it did; transfers are not offered there', async ({ page }) => {
  const standIn = await cloud();
  const app = await program(dataFolder('tradevane-e2e-inventory-master-'), standIn);
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  const skuId = await seedProduct(app, branchId, { name: 'Shirt', code: 'SH-01', price: 150, stock: 5 });
  await seedProduct(app, branchId, { name: 'Cap', code: 'CAP-1', price: 80 });
  await page.goto(`${app.origin}/stock-list`);

  // The list shows the stock at the active branch.
  const shirtRow = page.getByRole('row').filter({ hasText: 'Shirt' });
  await expect(shirtRow.getByTestId('variant-stock')).toHaveText('Default5 IN STOCK');
  await expect(page.getByRole('row').filter({ hasText: 'Cap' }).getByTestId('variant-stock')).toHaveText('Default0 IN STOCK');

  await page.getByRole('tab', { name: '🔄 STOCK MGMT' }).click();
  const movement = page.getByLabel('MOVEMENT TYPE');
  await expect(movement.locator('option')).toHaveText(['Purchase (In)', 'Adjustment (Fixed)', 'Customer Return (In)']);
  await expect(page.getByRole('link', { name: 'Stock Transfers' })).toHaveAttribute('href', '/stock-transfer');

  const picker = page.getByPlaceholder('Choose Variant...');
  const quantity = page.getByLabel('QUANTITY');
  const ledger = () =>
    select(app, 'SELECT branch_id, type, quantity FROM stock_transactions WHERE sku_id = ? ORDER BY id', [skuId]);
  const choose = async (text: string) => {
    await picker.fill(text);
    await page.getByRole('option', { name: /Shirt - Default \(SH-01\)/ }).click();
    await expect(picker).toHaveValue('Shirt - Default (SH-01)');
  };

  // Nothing happens without a quantity.
  await choose('sh-0');
  await page.getByRole('button', { name: 'UPDATE STOCK' }).click();
  expect(await ledger()).toHaveLength(1);

  await quantity.fill('3');
  await page.getByRole('button', { name: 'UPDATE STOCK' }).click();
  await expect(page.getByRole('status')).toContainText('Recorded 3 in for SH-01 at Main Branch');
  await expect(picker).toHaveValue('');
  await expect(quantity).toHaveValue('0');

  await choose('Shirt');
  await quantity.fill('-2');
  await movement.selectOption({ label: 'Adjustment (Fixed)' });
  await page.getByRole('button', { name: 'UPDATE STOCK' }).click();
  await expect(page.getByRole('status')).toContainText('on hand 6');
  await expect(movement).toHaveValue('purchase');

  await choose('SH-01');
  await quantity.fill('1');
  await movement.selectOption({ label: 'Customer Return (In)' });
  await page.getByRole('button', { name: 'UPDATE STOCK' }).click();
  await expect(page.getByRole('status')).toContainText('on hand 7');

  expect(await ledger()).toEqual([
    { branch_id: branchId, type: 'in', quantity: 5 },
    { branch_id: branchId, type: 'in', quantity: 3 },
    { branch_id: branchId, type: 'adjustment', quantity: -2 },
    { branch_id: branchId, type: 'in', quantity: 1 },
  ]);
  await page.getByRole('tab', { name: '📦 LIST' }).click();
  await expect(shirtRow.getByTestId('variant-stock')).toHaveText('Default7 IN STOCK');
});
