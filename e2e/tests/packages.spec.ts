import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { savePackage, seedShop, select } from '../support/seed';

const { dataFolder, cloud, program } = useCloudSession();

const row = (page: Page, text: string) => page.locator('.tv-hist-table tbody tr').filter({ hasText: text });
const editDialog = (page: Page) => page.getByRole('dialog', { name: 'Edit Deal' });

test('deals: search by name, edit a line with the totals recomputed, the cart takes the new line, delete', async ({ page }) => {
  const app = await program(dataFolder('tradevane-e2e-packages-'), await cloud());
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const shop = await seedShop(app);
  const family = await savePackage(app, shop, 'Family Pack', 2); // 2 × 250
  await savePackage(app, shop, 'Office Pack', 1);

  await page.goto(`${app.origin}/packages`);
  await expect(page.getByRole('heading', { name: 'Deals Manager' })).toBeVisible();
  await expect(row(page, 'Pack')).toHaveCount(2);
  await page.getByPlaceholder('Search Deal...').fill('family');
  await expect(row(page, 'Pack')).toHaveCount(1);
  await expect(row(page, 'Family Pack')).toBeVisible();

  // A quantity of 0 is refused by the core; the refusal is shown and the dialog stays.
  await row(page, 'Family Pack').getByRole('button', { name: 'Edit Family Pack' }).click();
  const dialog = editDialog(page);
  await expect(dialog.getByRole('cell', { name: shop.productName })).toBeVisible();
  await expect(dialog.getByLabel('quantity of line 1')).toHaveValue('2');
  await dialog.getByLabel('quantity of line 1').fill('0');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await expect(page.locator('.tv-dialog-message')).toBeVisible();
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await expect(dialog).toBeVisible();

  // 3 × 250 less 10 %: the new total is shown and stored.
  await dialog.getByLabel('Deal Name').fill('Family Pack XL');
  await dialog.getByLabel('quantity of line 1').fill('3');
  await dialog.getByLabel('discount of line 1').fill('10');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(page.locator('.tv-toast')).toContainText('New total: Rs. 675.00');
  await expect(row(page, 'Family Pack XL')).toBeVisible();
  expect(await select(app, 'SELECT package_name, total_amount FROM packages WHERE id = ?', [family.id])).toEqual([
    { package_name: 'Family Pack XL', total_amount: 675 },
  ]);

  // The point of sale's Packages tab puts the edited line into the cart.
  await page.goto(`${app.origin}/pos`);
  await page.getByRole('tab', { name: 'Packages' }).click();
  await page.getByLabel('Product search').fill('family');
  await page.getByRole('listbox', { name: 'Search results' }).getByRole('option').first().click();
  const cartLine = page.getByTestId('cart-line');
  await expect(cartLine).toHaveCount(1);
  await expect(cartLine).toContainText(shop.productName);
  await expect(cartLine.getByLabel('Qty')).toHaveValue('3');
  await expect(cartLine.getByLabel('Price')).toHaveValue('250');
  await expect(page.getByTestId('pos-gross-total')).toHaveText('Rs 675.00');
  await page.goto(`${app.origin}/packages`);

  // Deleting asks first; Cancel keeps the deal.
  await row(page, 'Family Pack XL').getByRole('button', { name: 'Delete Family Pack XL' }).click();
  await page.locator('.tv-dialog').getByRole('button', { name: 'Cancel' }).click();
  await expect(row(page, 'Family Pack XL')).toBeVisible();
  await row(page, 'Family Pack XL').getByRole('button', { name: 'Delete Family Pack XL' }).click();
  await expect(page.locator('.tv-dialog-message')).toHaveText('Delete this package?');
  await page.locator('.tv-dialog').getByRole('button', { name: 'OK' }).click();
  await expect(row(page, 'Family Pack XL')).toHaveCount(0);
  expect(await select(app, 'SELECT COUNT(*) AS n FROM package_items WHERE package_id = ?', [family.id])).toEqual([{ n: 0 }]);
});
