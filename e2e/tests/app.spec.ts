import { existsSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { startApp, type RunningApp } from '../support/app';

let app: RunningApp;

test.beforeAll(async () => {
  app = await startApp();
});

test.afterAll(async () => {
  await app?.stop();
});

// Calls a command from inside the page, the way the UI's invoke() does.
const callFromPage = async ({ command, args }: { command: string; args: object }) => {
  const res = await fetch(`/ipc/${command}`, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  return { status: res.status, body: await res.json() };
};

test('the launch address opens the app, and /pos asked for directly is served the app too', async ({ page }) => {
  const response = await page.goto(app.launchUrl);
  expect(response?.status()).toBe(200);
  // The token is traded for the session cookie and leaves the address bar.
  expect(response?.url()).toBe(`${app.origin}/`);
  await expect(page).toHaveTitle('NK-SOFTWARE');
  await expect(page.locator('#root')).not.toBeEmpty();

  // A deep address is served the app too; /pos needs a login, so the app itself
  // (not the server) then moves a logged-out visitor on to /login.
  const deep = await page.goto(`${app.origin}/pos`);
  expect(deep?.status()).toBe(200);
  expect(deep?.url()).toBe(`${app.origin}/pos`);
  expect(await deep?.text()).toContain('<title>NK-SOFTWARE</title>');
  await expect(page).toHaveURL(`${app.origin}/login`);
  await expect(page).toHaveTitle('NK-SOFTWARE');
  await expect(page.locator('#root')).not.toBeEmpty();
  const cookies = await page.context().cookies();
  expect(cookies.some((c) => c.httpOnly && c.sameSite === 'Strict' && c.value !== app.token)).toBe(true);
});

test('an unknown path shows the not-found text', async ({ page }) => {
  await page.goto(app.launchUrl);
  await page.goto(`${app.origin}/no-such-screen/at/all`);
  await expect(page.locator('#root')).toHaveText('404 Page Not Found');
});

test('commands from the page: the database loads, get_users does not exist', async ({ page }) => {
  await page.goto(app.launchUrl);
  const missing = await page.evaluate(callFromPage, { command: 'get_users', args: { branchId: 1 } });
  expect(missing).toEqual({ status: 404, body: { error: 'command get_users not found' } });

  const loaded = await page.evaluate(callFromPage, { command: 'sql.load', args: { db: 'sqlite:pos.db' } });
  expect(loaded).toEqual({ status: 200, body: 'sqlite:pos.db' });
  expect(existsSync(path.join(app.dataDir, 'pos.db'))).toBe(true);

  // The page is still alive after the failed call.
  await expect(page.locator('#root')).not.toBeEmpty();
});

test('a page that never traded the token cannot call commands', async ({ browser }) => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${app.origin}/`);
  const refused = await page.evaluate(callFromPage, { command: 'sql.load', args: { db: 'sqlite:pos.db' } });
  expect(refused.status).toBe(403);
  await context.close();
});
