// The point of sale in a browser on a shop of demo size (100,000 SKUs): how
// long the counter waits. Not a test; scripts/bench runs it after the C++
// benchmarks and prints its markdown table on standard output (progress on
// standard error).
//   node e2e/bench/pos_browser_bench.mjs [--runs N] [--skus N] [--shop DIR]
// --shop reuses a data folder made by `tradevane demo-data` (a few sales are
// added to it); without it a shop of --skus SKUs (default 100,000, the other
// sizes the generator's defaults) is generated in a temporary folder first.
// The cashier's session is restored from auth.json as after an earlier login;
// the cloud is not involved in what is measured.
// TRADEVANE_BIN names the program (built with its pages); CHROMIUM_PATH the browser.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '@playwright/test';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.TRADEVANE_BIN ?? path.resolve(here, '../../build/host/tradevane');
const log = (...parts) => console.error(...parts);

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const runs = Number(option('--runs', '7'));
const skus = Number(option('--skus', '100000'));
let shop = option('--shop', '');

const cleanups = [];
async function cleanUp() {
  while (cleanups.length) {
    try {
      await cleanups.pop()();
    } catch (error) {
      log('clean-up:', error);
    }
  }
}

function makeShop() {
  const dir = mkdtempSync(path.join(tmpdir(), 'tradevane-pos-bench-'));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  log(`building a demo shop of ${skus} SKUs in ${dir} ...`);
  const made = spawnSync(binary, ['demo-data', '--data-dir', dir, '--skus', String(skus)], { stdio: ['ignore', 'inherit', 'inherit'] });
  if (made.status !== 0) throw new Error(`tradevane demo-data failed (${made.status})`);
  return dir;
}

async function startProgram(dataDir) {
  const token = `bench-${randomBytes(32).toString('hex')}`;
  const child = spawn(binary, ['--serve', '--port', '0', '--data-dir', dataDir], {
    // Nothing goes out to the cloud while measuring.
    env: { ...process.env, TRADEVANE_TOKEN: token, TRADEVANE_CLOUD_URL: 'https://127.0.0.1:1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const launchUrl = await new Promise((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => reject(new Error(`tradevane did not start in time\n${stderr}`)), 60_000);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = /^Tradevane is serving at (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)$/m.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`tradevane exited with ${code}\n${stderr}`)));
  });
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill('SIGTERM');
    });
  cleanups.push(stop);
  const origin = new URL(launchUrl).origin;
  const command = async (name, args = {}) => {
    const res = await fetch(`${origin}/ipc/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify(args),
    });
    const body = await res.json();
    if (!res.ok) throw new Error(`${name}: ${res.status} ${JSON.stringify(body)}`);
    return body;
  };
  return { launchUrl, origin, command, stop };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Nearest rank: the value at or below which 90 % of the runs fall.
const percentile90 = (values) => [...values].sort((a, b) => a - b)[Math.ceil(values.length * 0.9) - 1];

function format(ms) {
  if (ms >= 1000) return `${(ms / 1000).toFixed(2)} s`;
  return ms >= 10 ? `${Math.round(ms)} ms` : `${ms.toFixed(1)} ms`;
}

// In the page: stamps the moment `condition` first holds after the DOM
// changed, at the next animation frame (the change is then laid out and
// about to be painted).
async function armWatch(page, conditionSource) {
  await page.evaluate((source) => {
    const condition = new Function(`return (${source});`);
    window.__bench = { start: null, end: null };
    window.__searchAnswered = new Set();
    const check = () => {
      if (window.__bench.end === null && window.__bench.start !== null && condition()) {
        requestAnimationFrame(() => {
          if (window.__bench.end === null) window.__bench.end = performance.now();
        });
      }
    };
    window.__benchObserver?.disconnect();
    window.__benchObserver = new MutationObserver(check);
    window.__benchObserver.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    window.__benchCheck = check;
  }, conditionSource);
}

async function markStart(page) {
  await page.evaluate(() => {
    window.__bench.start = performance.now();
    window.__benchCheck();
  });
}

async function elapsed(page, what) {
  await page.waitForFunction(() => window.__bench.end !== null, null, { timeout: 30_000 }).catch(async () => {
    const seen = await page.evaluate(() => ({
      search: document.querySelector('input[aria-label="Product search"]')?.value,
      lines: document.querySelectorAll('[data-testid="cart-line"]').length,
      dialog: document.querySelector('[role="alertdialog"], .tv-dialog')?.textContent ?? null,
      results: document.querySelector('[aria-label="Search results"]')?.textContent?.slice(0, 200) ?? null,
    }));
    throw new Error(`${what}: never happened (${JSON.stringify(seen)})`);
  });
  return page.evaluate(() => window.__bench.end - window.__bench.start);
}

const CART_LINES = `document.querySelectorAll('[data-testid="cart-line"]').length`;

async function main() {
  if (!existsSync(binary)) throw new Error(`no program at ${binary} (build it with its pages, or set TRADEVANE_BIN)`);
  if (!shop) shop = makeShop();

  // A cashier who logged in on an earlier run: the program restores the session.
  const auth = path.join(shop, 'auth.json');
  if (!existsSync(auth)) {
    writeFileSync(auth, JSON.stringify({ authToken: 'bench', userData: { name: 'Bench Cashier', email: 'bench@shop.pk' } }));
    chmodSync(auth, 0o600);
  }
  const app = await startProgram(shop);
  const org = await app.command('company.load');
  const branchId = org.branches?.[0]?.id;
  if (!branchId) throw new Error('the demo shop has no branch');
  await app.command('company.setActiveBranch', { id: branchId });
  const select = (query, values = []) => app.command('sql.select', { db: 'sqlite:pos.db', query, values });
  // SKUs with stock at the branch, for scans that always add a new line.
  const codes = (
    await select(
      `SELECT s.sku FROM product_skus s
        WHERE (SELECT COALESCE(SUM(t.quantity), 0) FROM stock_transactions t WHERE t.sku_id = s.id AND t.branch_id = ?) > 5
        ORDER BY s.id DESC LIMIT ?`,
      [branchId, runs * 3 + 5],
    )
  ).map((row) => String(row.sku));
  // Three-letter searches that each find something.
  const words = (await select('SELECT name FROM products ORDER BY id LIMIT 200'))
    .map((row) => String(row.name).trim().slice(0, 3))
    .filter((word) => /^[A-Za-z]{3}$/.test(word));
  const searches = [...new Set(words)];
  if (codes.length < runs * 2 || searches.length === 0) throw new Error('the demo shop has too few SKUs in stock');

  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  cleanups.push(() => browser.close());
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  page.on('pageerror', (error) => log('page error:', error.message));
  // Notes which search texts the product search has answered, so a search is
  // timed to the rows of its own answer (the two-letter rows before it may
  // already look alike, and answers may come back out of order).
  await page.addInitScript(() => {
    const original = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const response = await original(input, init);
      const url = typeof input === 'string' ? input : input.url;
      if (url.includes('/ipc/pos.search')) {
        await response.clone().text();
        try {
          window.__searchAnswered?.add(JSON.parse(init?.body ?? '{}').text);
        } catch {
          // not a search we time
        }
        setTimeout(() => window.__benchCheck?.(), 0);
      }
      return response;
    };
  });
  await page.goto(app.launchUrl);
  await page.waitForURL((url) => !url.searchParams.has('token'));

  const search = page.getByLabel('Product search');
  const results = { open: [], scan: [], search: [], sale: [] };

  // Open /pos → ready to scan: the search field usable, the products counted
  // and the branch's invoice number shown; measured from navigation start.
  for (let i = 0; i < runs; i++) {
    await page.goto(`${app.origin}/pos`);
    const readyAt = await page.waitForFunction(
      () => {
        const input = document.querySelector('input[aria-label="Product search"]');
        const count = document.querySelector('[data-testid="pos-count"]');
        const number = document.querySelector('[data-testid="pos-invoice-number"]');
        const ready = input && !input.disabled && count && /\d/.test(count.textContent) && number && number.textContent !== 'NO-Branch';
        return ready ? performance.now() : null;
      },
      null,
      { polling: 'raf', timeout: 60_000 },
    );
    results.open.push(await readyAt.jsonValue());
    log(`open /pos: ${format(results.open.at(-1))}`);
  }

  // A scan: the code typed as fast as the keyboard goes, then the scanner's
  // Enter; from the code's last key to the new line in the cart.
  let code = 0;
  const scan = async () => {
    const text = codes[code++];
    const before = await page.evaluate(`${CART_LINES}`);
    await armWatch(page, `${CART_LINES} > ${before}`);
    await search.click();
    await page.keyboard.type(text.slice(0, -1));
    await page.evaluate(() => document.addEventListener('keydown', () => {
      if (window.__bench.start === null) window.__bench.start = performance.now();
    }, { capture: true, once: true }));
    await page.keyboard.type(text.slice(-1));
    await page.keyboard.press('Enter');
    return elapsed(page, `the line of ${text}`);
  };
  for (let i = 0; i < runs; i++) {
    results.scan.push(await scan());
    log(`scan: ${format(results.scan.at(-1))}`);
  }

  // A three-letter search: from the third key to the rows of its answer drawn.
  for (let i = 0; i < runs; i++) {
    const word = searches[i % searches.length];
    await search.fill('');
    await page.waitForFunction(() => document.querySelectorAll('[role="option"]').length === 0, null, { timeout: 10_000 }).catch(() => {});
    await search.click();
    await page.keyboard.type(word.slice(0, 2));
    await armWatch(page, `window.__searchAnswered.has(${JSON.stringify(word)}) && document.querySelectorAll('[role="option"]').length > 0`);
    await page.evaluate(() => document.addEventListener('keydown', () => {
      window.__bench.start = performance.now();
    }, { capture: true, once: true }));
    await page.keyboard.type(word.slice(2));
    results.search.push(await elapsed(page, `rows for "${word}"`));
    log(`search "${word}": ${format(results.search.at(-1))}`);
  }
  await search.fill('');

  // A cash sale: from "Yes, Walk-in" (the sale is stored from here on) to an
  // empty cart with the buttons back and the search field usable.
  for (let i = 0; i < runs; i++) {
    if ((await page.evaluate(`${CART_LINES}`)) === 0) await scan();
    await page.getByRole('button', { name: 'Cash', exact: true }).click();
    const question = page.getByRole('alertdialog', { name: 'No Customer Selected' });
    const yes = question.getByRole('button', { name: 'Yes, Walk-in' });
    await yes.waitFor();
    await armWatch(
      page,
      `${CART_LINES} === 0 && [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Cash' && !b.disabled) && !document.querySelector('input[aria-label="Product search"]').disabled`,
    );
    await page.evaluate(() => document.addEventListener('click', () => {
      window.__bench.start = performance.now();
    }, { capture: true, once: true }));
    await yes.click();
    results.sale.push(await elapsed(page, 'the counter ready after a cash sale'));
    log(`cash sale: ${format(results.sale.at(-1))}`);
    // The receipt's print frame takes the focus while it prints (a print
    // dialog holds the counter then); the next scan waits until it is gone.
    await page.waitForFunction(() => document.querySelector('iframe') === null, null, { timeout: 10_000 });
  }

  const rows = [
    ['Open /pos → ready to scan', results.open, 1500],
    ['Scan a code (typed fast, then Enter) → line in the cart', results.scan, 30],
    ['Three-letter search → rows drawn', results.search, 50],
    ['After a cash sale → ready for the next scan', results.sale, 100],
  ];
  const [{ n: skuCount }] = await select('SELECT COUNT(*) AS n FROM product_skus');
  const database = `${Math.round(Number(skuCount) / 1000)}k SKUs, Chromium`;
  const lines = ['| Point of sale in the browser | Database | Median of ' + runs + ' (90th percentile; min–max) | Goal |', '|---|---|---|---|'];
  rows.forEach(([what, values, goal], i) => {
    const m = median(values);
    const range = `${format(Math.min(...values))}–${format(Math.max(...values))}`;
    lines.push(
      `| ${what} | ${i === 0 ? database : 'same'} | ${format(m)} (${format(percentile90(values))}; ${range}) | ≤ ${format(goal)}${m <= goal ? '' : ' (missed)'} |`,
    );
  });
  console.log(lines.join('\n'));
}

try {
  await main();
  await cleanUp();
} catch (error) {
  log(`pos_browser_bench: ${error instanceof Error ? error.message : error}`);
  await cleanUp();
  process.exit(1);
}
