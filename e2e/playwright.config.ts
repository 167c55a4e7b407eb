import { defineConfig } from '@playwright/test';

// Debian's Chromium, started the way this machine allows: no sandbox as root,
// no GPU, and no background traffic to the outside.
export default defineConfig({
  testDir: './tests',
  timeout: 60_000,
  workers: 1,
  // A second try for a test that failed once; the list still reports it as
  // flaky, and one that fails both times fails the run.
  retries: 1,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    headless: true,
    trace: 'retain-on-first-failure',
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
