import { createServer, type Server, type Socket } from 'node:net';
import { expect, test, type Page } from '@playwright/test';
import { logIn, NAME, PASSWORD, useCloudSession } from '../support/cloud_session';
import { seedBranch, seedProduct, select } from '../support/pos_seed';
import type { Program } from '../support/session_app';

const { dataFolder, cloud, program } = useCloudSession();

const DRAWER = Buffer.from([0x1b, 0x70, 0x00, 0x19, 0xfa]);
const CUT = Buffer.from([0x1d, 0x56, 0x42]);

// A receipt printer's raw port on the loopback interface: the bytes of each
// connection, once its sender has closed it. A connection that sends nothing
// (the check of a setting before it is kept) is counted apart.
class FakePrinter {
  readonly received: Buffer[] = [];
  probes = 0;
  private readonly server: Server;
  private readonly sockets = new Set<Socket>();

  private constructor(server: Server) {
    this.server = server;
    server.on('connection', (socket) => {
      this.sockets.add(socket);
      const chunks: Buffer[] = [];
      socket.on('data', (chunk) => chunks.push(chunk));
      socket.on('close', () => {
        this.sockets.delete(socket);
        const bytes = Buffer.concat(chunks);
        if (bytes.length === 0) this.probes++;
        else this.received.push(bytes);
      });
    });
  }

  static async start(): Promise<FakePrinter> {
    const server = createServer();
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    return new FakePrinter(server);
  }

  get port(): number {
    const address = this.server.address();
    return typeof address === 'object' && address ? address.port : 0;
  }

  async stop(): Promise<void> {
    for (const socket of this.sockets) socket.destroy();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}

async function openPos(page: Page): Promise<Program> {
  const standIn = await cloud();
  const app = await program(dataFolder('tradevane-e2e-printer-'), standIn);
  await page.goto(app.launchUrl);
  await logIn(page, NAME, PASSWORD);
  await expect(page).toHaveURL(`${app.origin}/pos`);
  const branchId = await seedBranch(app);
  await seedProduct(app, branchId, { name: 'Shirt', code: '12345', price: 150, stock: 10 });
  await page.reload();
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');
  return app;
}

async function setEscPos(page: Page, app: Program, port: string, drawer: boolean) {
  await page.goto(`${app.origin}/receipt-printer`);
  await page.getByLabel('ESC/POS printer').check();
  await page.getByLabel('Host').fill('127.0.0.1');
  await page.getByLabel('Port').fill(port);
  await page.getByLabel('Open the cash drawer on cash sales').setChecked(drawer);
  await page.getByRole('button', { name: 'Save' }).click();
}

// toast: the sale's own toast (a receipt that fails replaces it at once).
async function cashSale(page: Page, toast = true) {
  await page.getByLabel('Product search').click();
  await page.keyboard.type('12345');
  await page.keyboard.press('Enter');
  await expect(page.getByTestId('cart-line')).toHaveCount(1);
  await page.getByRole('button', { name: 'Cash', exact: true }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Yes, Walk-in' }).click();
  if (toast) await expect(page.getByText('Invoice saved successfully!')).toBeVisible();
}

test('the settings screen checks a printer before keeping it, and prints a test receipt', async ({ page }) => {
  const printer = await FakePrinter.start();
  try {
    const app = await openPos(page);
    await page.goto(`${app.origin}/receipt-printer`);
    // A browser cannot print without its dialog.
    await expect(page.getByLabel('Ask each time (the print dialog)')).toBeChecked();
    await expect(page.getByLabel('System printer, no dialog')).toBeDisabled();
    await expect(page.getByText("A system printer can only be chosen in Tradevane's own window")).toBeVisible();

    await setEscPos(page, app, '70000', true);
    await expect(page.getByRole('alert')).toHaveText('The port must be a whole number from 1 to 65535.');
    await page.getByLabel('Host').fill('bad host');
    await page.getByLabel('Port').fill(String(printer.port));
    await page.getByRole('button', { name: 'Save' }).click();
    await expect(page.getByRole('alert')).toContainText('bad host is not an IP address or a host name.');
    // Nothing that cannot work was kept.
    await page.reload();
    await expect(page.getByLabel('Ask each time (the print dialog)')).toBeChecked();

    await page.getByLabel('ESC/POS printer').check();
    await page.getByLabel('Host').fill('127.0.0.1');
    await page.getByLabel('Port').fill(String(printer.port));
    await page.getByRole('button', { name: 'Print a test receipt' }).click();
    await expect(page.getByRole('status')).toHaveText('Test receipt sent to the printer.');
    await expect.poll(() => printer.received.length).toBe(1);
    expect(printer.received[0].toString('latin1')).toContain('TEST RECEIPT');
    expect(printer.received[0].includes(CUT)).toBe(true);
    expect(printer.received[0].includes(DRAWER)).toBe(false);

    await page.getByRole('button', { name: 'Save' }).click();
    await expect(page.getByRole('status')).toHaveText('Receipt printer saved.');
    // The printer was asked whether it answers before the setting was kept.
    expect(printer.probes).toBe(1);
    await page.reload();
    await expect(page.getByLabel('ESC/POS printer')).toBeChecked();
    await expect(page.getByLabel('Port')).toHaveValue(String(printer.port));
  } finally {
    await printer.stop();
  }
});

test('a cash sale prints to the ESC/POS printer with no dialog and opens the drawer; a printer that is off loses no sale', async ({
  page,
}) => {
  const printer = await FakePrinter.start();
  try {
    const app = await openPos(page);
    await setEscPos(page, app, String(printer.port), true);
    await expect(page.getByRole('status')).toHaveText('Receipt printer saved.');
    await page.goto(`${app.origin}/pos`);
    await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');
    let frames = 0;
    page.on('frameattached', () => frames++);

    await cashSale(page);
    await expect.poll(() => printer.received.length).toBe(1);
    const [stored] = await select(app, 'SELECT invoice_no FROM invoices ORDER BY id DESC LIMIT 1');
    const bytes = printer.received[0];
    const text = bytes.toString('latin1');
    expect(text).toContain(`#${stored.invoice_no}`);
    expect(text).toMatch(/NET TOTAL +Rs 150\.00/);
    expect(bytes.includes(CUT)).toBe(true);
    expect(bytes.subarray(bytes.length - DRAWER.length).equals(DRAWER)).toBe(true);
    expect(frames).toBe(0);

    // The last sale again from the counter: no drawer.
    await page.getByRole('button', { name: `Reprint #${stored.invoice_no}` }).click();
    await expect.poll(() => printer.received.length).toBe(2);
    expect(printer.received[1].includes(DRAWER)).toBe(false);

    // The printer is switched off: the sale is kept, the cashier is told,
    // and the next scan goes to the cart.
    await printer.stop();
    await cashSale(page, false);
    await expect(page.getByText(/^Receipt not printed: the printer at 127\.0\.0\.1:\d+ refused the connection \(is it on\?\)\. Print it again from the invoice history\.$/)).toBeVisible();
    expect((await select(app, "SELECT COUNT(*) AS n FROM invoices WHERE status = 'paid'"))[0].n).toBe(2);
    await page.getByLabel('Product search').click();
    await page.keyboard.type('12345');
    await page.keyboard.press('Enter');
    await expect(page.getByTestId('cart-line')).toHaveCount(1);
  } finally {
    await printer.stop().catch(() => undefined);
  }
});

// A desktop printer kept by the program's own window on this computer: a
// browser cannot print without its dialog, so its receipts keep the dialog
// (the print frame) and nothing is reported as failed.
test('a desktop printer kept by the window leaves a browser on its print dialog', async ({ page }) => {
  const app = await openPos(page);
  await page.evaluate(async () => {
    const ask = async (name: string, args: unknown) => {
      const r = await fetch(`/ipc/${name}`, { method: 'POST', credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
      if (!r.ok) throw new Error(`${name}: ${r.status} ${await r.text()}`);
    };
    await ask('store.set', { path: 'settings.json', key: 'receipt_printer', value: { kind: 'system', printer: 'TM-T20',
      paper: 58, connection: 'network', host: '', port: 9100, device: '/dev/usb/lp0', columns: 32, codePage: 'PC437',
      cut: true, openDrawer: false } });
    await ask('store.save', { path: 'settings.json' });
  });
  await page.goto(`${app.origin}/receipt-printer`);
  await expect(page.getByLabel('System printer TM-T20, no dialog')).toBeChecked();
  await expect(page.getByLabel('System printer TM-T20, no dialog')).toBeDisabled();
  await page.goto(`${app.origin}/pos`);
  await expect(page.getByTestId('pos-invoice-number')).not.toHaveText('NO-Branch');
  let frames = 0;
  page.on('frameattached', () => frames++);
  await cashSale(page);
  await expect.poll(() => frames).toBe(1);
  await expect(page.getByText(/^Receipt not printed/)).toHaveCount(0);
  expect((await select(app, "SELECT COUNT(*) AS n FROM invoices WHERE status = 'paid'"))[0].n).toBe(1);
});

// The next number of a sale just stored can come after the cashier began to
// type another invoice's number: what was typed is what opens.
test('a late next number does not replace an invoice number being typed', async ({ page }) => {
  const app = await openPos(page);
  await cashSale(page);
  const [sold] = await select(app, 'SELECT invoice_no FROM invoices ORDER BY id DESC LIMIT 1');

  let release: () => void = () => undefined;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/ipc/invoice.previewNumber', async (route) => {
    await held;
    await route.continue();
  });
  await page.getByLabel('Product search').click();
  await page.keyboard.type('12345');
  await page.keyboard.press('Enter');
  await page.getByRole('button', { name: 'Hold', exact: true }).click();
  await page.getByRole('alertdialog', { name: 'No Customer Selected' }).getByRole('button', { name: 'Yes, Walk-in' }).click();
  await expect(page.getByText('Invoice placed on Hold')).toBeVisible();

  const open = page.getByLabel('Open invoice');
  await open.fill(String(sold.invoice_no));
  const answered = page.waitForResponse('**/ipc/invoice.previewNumber');
  release();
  await answered;
  // The answer has landed (a frame later, on screen): the typed number stays.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  await expect(open).toHaveValue(String(sold.invoice_no));
  await open.press('Enter');
  await expect(page.getByTestId('pos-status')).toHaveText('paid');
});
