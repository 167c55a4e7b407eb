import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import type { CloudStandIn, Responder } from '../support/cloud';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import type { Program } from '../support/session_app';

const session = useCloudSession();
const dataFolder = () => session.dataFolder('tradevane-e2e-auth-');
const cloud = (respond?: Responder) => session.cloud(respond);

// Neither the password nor the cloud's token ever reaches the log.
function program(dataDir: string, standIn: CloudStandIn): Promise<Program> {
  return session.program(dataDir, standIn, (stopped) => {
    expect(stopped.output()).not.toContain(PASSWORD);
    expect(stopped.output()).not.toContain('cloud-token-');
  });
}

async function open(page: Page, app: Program) {
  await page.goto(app.launchUrl);
}

const toast = (page: Page) => page.locator('.tv-toast');

test('a logged-out user sees the login screen; /pos leads there and Back does not return to it', async ({ page }) => {
  const standIn = await cloud();
  const app = await program(dataFolder(), standIn);
  await open(page, app);
  await expect(page).toHaveURL(`${app.origin}/login`);

  await expect(page.locator('img.tv-login-logo')).toHaveAttribute('src', '/nk_logo.png');
  await expect(page.getByPlaceholder('Email')).toHaveAttribute('type', 'email');
  await expect(page.getByRole('button', { name: 'Login' })).toBeEnabled();
  await expect(page.getByText('NK - Tradevane V1.0.0')).toBeVisible();

  // The eye shows and hides the password.
  const password = page.getByPlaceholder('Password');
  await expect(password).toHaveAttribute('type', 'password');
  await page.getByRole('button', { name: 'Show password' }).click();
  await expect(password).toHaveAttribute('type', 'text');
  await page.getByRole('button', { name: 'Hide password' }).click();
  await expect(password).toHaveAttribute('type', 'password');

  // Both fields are required: an empty form sends nothing.
  await page.getByRole('button', { name: 'Login' }).click();
  await page.getByPlaceholder('Email').fill(NAME);
  await page.getByRole('button', { name: 'Login' }).click();
  expect(await password.evaluate((input: HTMLInputElement) => input.validity.valueMissing)).toBe(true);
  await page.waitForTimeout(300);
  expect(standIn.requests).toHaveLength(0);
  await expect(toast(page)).toHaveCount(0);

  // The visit to /pos is replaced, not followed by a new entry for /login.
  const entries = await page.evaluate(() => window.history.length);
  await page.goto(`${app.origin}/pos`);
  await expect(page).toHaveURL(`${app.origin}/login`);
  await expect(page.getByRole('button', { name: 'Login' })).toBeVisible();
  expect(await page.evaluate(() => window.history.length)).toBe(entries + 1);
  await page.goBack();
  expect(new URL(page.url()).pathname).not.toBe('/pos');
  await expect(page.getByText('404 Page Not Found')).toHaveCount(0);
});

test('a wrong password shows the error toast; the right one logs in online and lands on /pos', async ({ page }) => {
  const standIn = await cloud();
  const dataDir = dataFolder();
  const app = await program(dataDir, standIn);
  await open(page, app);

  await logIn(page, NAME, 'not it');
  await expect(toast(page)).toHaveText('Invalid password. Please try again.');
  await expect(toast(page)).toHaveClass(/tv-toast-error/);
  await expect(toast(page).locator('.fa-circle-exclamation')).toHaveCount(1);
  // Gone by itself after 3 s.
  await expect(toast(page)).toHaveCount(0, { timeout: 5000 });

  // The same failure again shows again; the close button hides it at once for good.
  await page.getByRole('button', { name: 'Login' }).click();
  await expect(toast(page)).toHaveText('Invalid password. Please try again.');
  await toast(page).getByRole('button', { name: 'Close' }).click();
  await expect(toast(page)).toHaveCount(0, { timeout: 1000 });
  await page.waitForTimeout(3200);
  await expect(toast(page)).toHaveCount(0);

  // Capitals in the name and a trailing blank in the password are normalised.
  await logIn(page, 'ANA@Shop.PK', `${PASSWORD} `);
  await expect(toast(page)).toHaveText('Login successful! Syncing data...');
  await expect(toast(page)).toHaveClass(/tv-toast-success/);
  await expect(page.getByRole('button', { name: 'Logging in...' })).toBeDisabled();
  await expect(page).toHaveURL(`${app.origin}/pos`);
  await expect(page.getByLabel('Product search')).toBeVisible(); // the counter itself

  const sent = standIn.requests.at(-1)!;
  expect(sent).toMatchObject({ method: 'POST', path: '/public/api/login', contentType: 'application/json', accept: 'application/json' });
  expect(sent.body).toEqual({ login: NAME, password: PASSWORD });

  const file = path.join(dataDir, 'auth.json');
  expect(statSync(file).mode & 0o777).toBe(0o600);
  const stored = JSON.parse(readFileSync(file, 'utf8'));
  expect(stored.authToken).toBe(`cloud-token-${NAME}`);
  expect(stored.userData).toEqual({ id: 7, name: 'Ana', email: NAME });
  expect(stored.offline_creds.u).toBe(NAME);
  expect(JSON.stringify(stored)).not.toContain(PASSWORD);
});

test('a restart restores the session; after log-out the offline record lets the user in without the cloud', async ({ page }) => {
  const standIn = await cloud();
  const dataDir = dataFolder();
  const first = await program(dataDir, standIn);
  await open(page, first);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${first.origin}/pos`);
  await first.stop();

  // Same folder, new process: logged in without asking the cloud.
  const asked = standIn.requests.length;
  const second = await program(dataDir, standIn);
  await open(page, second);
  await expect(page).toHaveURL(`${second.origin}/erp-dashboard`);
  await page.goto(`${second.origin}/pos`);
  await expect(page).toHaveURL(`${second.origin}/pos`);
  expect(standIn.requests.length).toBe(asked);

  await page.goto(`${second.origin}/logout`);
  await expect(page).toHaveURL(`${second.origin}/login`);
  await page.goto(`${second.origin}/pos`);
  await expect(page).toHaveURL(`${second.origin}/login`);

  // The cloud is gone: the record of the last online login decides.
  await standIn.stop();
  await logIn(page, NAME, 'not it');
  await expect(toast(page)).toHaveText('Invalid password. Please try again.');
  await logIn(page, NAME, PASSWORD);
  await expect(toast(page)).toHaveText('Logged in via Offline Mode (No Internet).');
  await expect(toast(page)).toHaveClass(/tv-toast-info/);
  await expect(page).toHaveURL(`${second.origin}/pos`);
  await expect(page.getByLabel('Product search')).toBeVisible();
  const session = await page.evaluate(async () => (await fetch('/ipc/auth.session', { method: 'POST', body: '{}' })).json());
  expect(session).toEqual({
    authToken: 'offline_session',
    userData: { name: 'Offline User', email: NAME },
    isAuthenticated: true,
    isOfflineMode: true,
    mode: 'cloud',
    needsSetup: false,
  });

  // The offline login stored no token, so the next start is logged out.
  await second.stop();
  const third = await program(dataDir, standIn);
  await open(page, third);
  await expect(page).toHaveURL(`${third.origin}/login`);
});

test('without the cloud and without a record, or with a cloud that answers too late, the offline check says so', async ({ page }) => {
  const slow = await cloud(() => ({ status: 200, body: { token: 'late', user: {} }, delayMs: 5000 }));
  const app = await program(dataFolder(), slow);
  await open(page, app);
  const began = Date.now();
  await logIn(page, NAME, PASSWORD);
  await expect(page.getByRole('button', { name: 'Logging in...' })).toBeDisabled();
  await expect(toast(page)).toHaveText('No internet and no offline record found on this PC.', { timeout: 8000 });
  // The cloud would have accepted at 5 s: this answer came from the time limit.
  expect(Date.now() - began).toBeGreaterThan(3900);
  await expect(page.getByRole('button', { name: 'Login' })).toBeEnabled();

  await slow.stop();
  await logIn(page, NAME, PASSWORD);
  await expect(toast(page)).toHaveText('No internet and no offline record found on this PC.');
  await expect(page).toHaveURL(`${app.origin}/login`);
});

test('a server error without a body is shown as Invalid Credentials', async ({ page }) => {
  const failing = await cloud(() => ({ status: 500 }));
  const app = await program(dataFolder(), failing);
  await open(page, app);
  await logIn(page, NAME, PASSWORD);
  await expect(toast(page)).toHaveText('Invalid Credentials');
  await expect(page).toHaveURL(`${app.origin}/login`);
});
