import { readFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';

const { dataFolder, cloud, program } = useCloudSession();

const card = (page: Page, label: string) => page.getByRole('region', { name: label, exact: true });

test('roles: a saved role and its permissions are still there after a restart; unsaved edits are not', async ({
  page,
}) => {
  const standIn = await cloud();
  const dataDir = dataFolder('tradevane-e2e-roles-');
  const first = await program(dataDir, standIn);
  await page.goto(first.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${first.origin}/pos`);

  await page.goto(`${first.origin}/role`);
  await expect(page.getByText('not yet enforced at sign-in')).toBeVisible();
  await expect(page.locator('.tv-roles-card-title')).toHaveText(['Role #1', 'Role #2']);
  await expect(card(page, 'Role #1').getByText('SYSTEM')).toBeVisible();
  await expect(card(page, 'Role #1').getByLabel('Role Name')).toHaveValue('Admin');
  await expect(card(page, 'Role #2').getByLabel('Company ID')).toHaveValue('1');

  // An unsaved role is gone once the screen is left.
  await page.getByRole('button', { name: '+ Add Role' }).click();
  await card(page, 'Role #3').getByLabel('Role Name').fill('Drifter');
  await page.goto(`${first.origin}/permissions`);
  await page.goto(`${first.origin}/role`);
  await expect(page.locator('.tv-roles-card-title')).toHaveCount(2);

  // A nameless role is not saved.
  await page.getByRole('button', { name: '+ Add Role' }).click();
  await page.getByRole('button', { name: 'Save Roles' }).click();
  await expect(page.getByRole('status')).toHaveText('Role #3 needs a name.');

  const added = card(page, 'Role #3');
  await expect(added.getByLabel('Scope')).toHaveValue('company');
  await expect(added.getByLabel('Active')).toBeChecked();
  await added.getByLabel('Role Name').fill('Cashier Lead');
  await added.getByLabel('Slug').fill('cashier-lead');
  await added.getByLabel('Scope').selectOption({ label: 'Branch' });
  await added.getByLabel('Description').fill('Runs the evening till');
  await page.getByRole('button', { name: 'Save Roles' }).click();
  await expect(page.getByRole('status')).toHaveText('Roles saved.');

  // The permission matrix works on the saved list.
  await page.goto(`${first.origin}/permissions`);
  await expect(page.getByText('Permissions Management')).toBeVisible();
  const lead = card(page, 'Cashier Lead');
  await expect(lead.getByRole('checkbox', { checked: true })).toHaveCount(0);
  await lead.getByLabel('report.view').check();
  await lead.getByRole('button', { name: 'Grant All' }).click();
  await expect(lead.getByText('FULL ACCESS')).toBeVisible();
  await expect(lead.getByLabel('pos.delete')).toBeChecked();
  await expect(lead.getByLabel('pos.delete')).toBeDisabled();
  await lead.getByRole('button', { name: 'Remove All' }).click();
  await expect(lead.getByRole('checkbox', { checked: true })).toHaveCount(0);
  await lead.getByLabel('pos.view').check();
  await lead.getByLabel('report.export').check();
  await page.getByRole('button', { name: 'Save Permissions' }).click();
  await expect(page.getByRole('status')).toHaveText('Permissions saved.');

  // Kept beside the settings, not in the database.
  const stored = JSON.parse(readFileSync(path.join(dataDir, 'roles.json'), 'utf8')) as {
    roles: { name: string; scope: string; permissions: string[] }[];
  };
  expect(stored.roles.map((r) => [r.name, r.scope, r.permissions])).toEqual([
    ['Admin', 'global', ['*']],
    ['Manager', 'company', ['pos.view', 'user.view']],
    ['Cashier Lead', 'branch', ['pos.view', 'report.export']],
  ]);

  await first.stop();
  const second = await program(dataDir, standIn);
  await page.goto(second.launchUrl);
  await page.goto(`${second.origin}/role`);
  await expect(page.locator('.tv-roles-card-title')).toHaveText(['Role #1', 'Role #2', 'Role #3']);
  await expect(card(page, 'Role #3').getByLabel('Role Name')).toHaveValue('Cashier Lead');
  await expect(card(page, 'Role #3').getByLabel('Description')).toHaveValue('Runs the evening till');
  await expect(card(page, 'Role #3').getByLabel('Scope')).toHaveValue('branch');

  await page.goto(`${second.origin}/permissions`);
  const after = card(page, 'Cashier Lead');
  await expect(after.getByLabel('pos.view')).toBeChecked();
  await expect(after.getByLabel('report.export')).toBeChecked();
  await expect(after.getByRole('checkbox', { checked: true })).toHaveCount(2);
});
