import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DraftReceiptArgs, ReceiptPrinterSettings, ReceiptPrinterStatus, StoredReceipt } from '../../lib/commands';

const calls: { name: string; args: unknown }[] = [];
const answers = new Map<string, () => unknown>();
vi.mock('../../lib/commands', () => ({
  call: vi.fn(async (name: string, args?: unknown) => {
    calls.push({ name, args });
    const answer = answers.get(name);
    if (!answer) throw new Error(`unexpected ${name}`);
    return answer();
  }),
}));
const printed: { invoiceNumber: string; target: unknown }[] = [];
// What the window answers a print with no dialog: nothing (printed) or its reason.
let windowFailure: string | null = null;
let inWindow = true;
vi.mock('./receipt', () => ({
  printReceipt: vi.fn(async (input: { invoiceNumber: string }) => {
    printed.push({ invoiceNumber: input.invoiceNumber, target: 'dialog' });
  }),
  printReceiptTo: vi.fn(async (input: { invoiceNumber: string }, target: unknown) => {
    if (windowFailure !== null) throw new Error(windowFailure);
    printed.push({ invoiceNumber: input.invoiceNumber, target });
  }),
}));
vi.mock('../../lib/printFrame', () => ({ canPrintWithoutDialog: () => inWindow }));

const printer = await import('./printer');

const setting = (over: Partial<ReceiptPrinterSettings>): ReceiptPrinterSettings => ({
  ...printer.DEFAULT_RECEIPT_PRINTER,
  ...over,
});
const status = (over: Partial<ReceiptPrinterSettings>, systemAvailable = true): ReceiptPrinterStatus => ({
  settings: setting(over),
  systemAvailable,
});

const stored: StoredReceipt = {
  invoiceId: 7,
  invoiceNumber: 'MB00007',
  invoiceStatus: 'paid',
  takenAt: '2026-03-01T10:00:00Z',
  date: '01/03/2026',
  time: '15:00',
  customerName: null,
  lines: [{ name: 'Tea', qty: 2, price: 150, tax: 0, discount: 0, isReturn: false, isReplace: false }],
  figures: {
    salesAmount: 300, returnedAmount: 0, subTotal: 300, discountAmount: 0, taxAmount: 0, grossTotal: 300,
    billDiscount: 30, billTax: 0, netTotal: 270, balance: 0, change: 0, refund: 0,
  },
  paid: 270,
  balance: 0,
  change: 0,
  refund: 0,
  quotation: false,
  status: 'PAID',
  deliverDate: '',
  company: { name: 'Shop', address: '', phone: '' },
  branch: { name: 'Main', address: '', phone: '' },
};
const input = printer.receiptFromStored(stored);

describe('receipt printer route', () => {
  it.each([
    ['ask', status({ kind: 'ask' }), 'dialog'],
    ['a desktop printer in the window', status({ kind: 'system', printer: 'TM-T20' }), 'system'],
    ['a desktop printer in a browser', status({ kind: 'system', printer: 'TM-T20' }, false), 'dialog'],
    ['a desktop printer without a name', status({ kind: 'system', printer: ' ' }), 'dialog'],
    ['ESC/POS', status({ kind: 'escpos', host: '10.0.0.9' }, false), 'escpos'],
  ])('%s', (_what, s, kind) => {
    expect(printer.routeOf(s).kind).toBe(kind);
  });

  it('keeps the dialog for a page outside the window, even while a window runs', () => {
    inWindow = false;
    try {
      expect(printer.routeOf(status({ kind: 'system', printer: 'TM-T20' })).kind).toBe('dialog');
    } finally {
      inWindow = true;
    }
  });

  it('names the reason once, with one full stop', () => {
    expect(printer.notPrintedMessage('the printer at 10.0.0.9:9100 did not answer within 3 s')).toBe(
      'Receipt not printed: the printer at 10.0.0.9:9100 did not answer within 3 s. Print it again from the invoice history.',
    );
    expect(printer.notPrintedMessage('refused.')).toBe('Receipt not printed: refused. Print it again from the invoice history.');
    expect(printer.notPrintedMessage('  ')).toBe(
      'Receipt not printed: the printer did not answer. Print it again from the invoice history.',
    );
  });
});

describe('printing a sale', () => {
  beforeEach(async () => {
    calls.length = 0;
    printed.length = 0;
    answers.clear();
    windowFailure = null;
  });

  it('sends a stored sale to the ESC/POS printer and turns a failure into the toast text', async () => {
    answers.set('receiptPrinter.save', () => status({ kind: 'escpos', host: '127.0.0.1' }));
    await printer.saveReceiptPrinter(setting({ kind: 'escpos', host: '127.0.0.1' }));
    answers.set('receiptPrinter.print', () => ({ printed: true }));
    expect(await printer.printStoredReceipt(input, 7, true)).toBeNull();
    expect(calls.at(-1)).toEqual({ name: 'receiptPrinter.print', args: { invoiceId: 7, cashSale: true } });
    expect(printed).toEqual([]);

    answers.set('receiptPrinter.print', () => {
      throw new Error('the printer at 127.0.0.1:9100 refused the connection (is it on?)');
    });
    expect(await printer.printStoredReceipt(input, 7, true)).toBe(
      'Receipt not printed: the printer at 127.0.0.1:9100 refused the connection (is it on?). Print it again from the invoice history.',
    );
    // A reprint never opens the drawer.
    answers.set('receiptPrinter.print', () => ({ printed: true }));
    expect(await printer.reprintInvoice(7)).toBeNull();
    expect(calls.at(-1)).toEqual({ name: 'receiptPrinter.print', args: { invoiceId: 7, cashSale: false } });
  });

  it('prints the page document to the chosen desktop printer, and reprints from the stored receipt', async () => {
    answers.set('receiptPrinter.save', () => status({ kind: 'system', printer: 'TM-T20', paper: 58 }));
    await printer.saveReceiptPrinter(setting({ kind: 'system', printer: 'TM-T20', paper: 58 }));
    expect(await printer.printStoredReceipt(input, 7, true)).toBeNull();
    answers.set('invoice.receipt', () => stored);
    expect(await printer.reprintInvoice(7)).toBeNull();
    expect(printed).toEqual([
      { invoiceNumber: 'MB00007', target: { printer: 'TM-T20', paper: 58 } },
      { invoiceNumber: 'MB00007', target: { printer: 'TM-T20', paper: 58 } },
    ]);
    expect(calls.map((c) => c.name)).toEqual(['receiptPrinter.save', 'invoice.receipt']);
  });

  it('turns a desktop printer that failed into the toast text, the sale untouched', async () => {
    answers.set('receiptPrinter.save', () => status({ kind: 'system', printer: 'TM-T20', paper: 80 }));
    await printer.saveReceiptPrinter(setting({ kind: 'system', printer: 'TM-T20', paper: 80 }));
    windowFailure = 'the printer TM-T20 was not found';
    expect(await printer.printStoredReceipt(input, 7, true)).toBe(
      'Receipt not printed: the printer TM-T20 was not found. Print it again from the invoice history.',
    );
    const draft: DraftReceiptArgs = {
      cart: [], customerId: null, editingInvoiceId: null, invoiceNumber: 'MB00008', payment: 0, discount: 0,
      discountType: 'Rs', finalTax: 0, isDelivery: false, deliveryDate: '',
    };
    expect(await printer.printDraftReceipt(input, draft)).toBe('Receipt not printed: the printer TM-T20 was not found. Print it again from the invoice history.');
    answers.set('invoice.receipt', () => stored);
    windowFailure = 'the printer TM-T20 did not finish within 10 s';
    expect(await printer.reprintInvoice(7)).toBe('Receipt not printed: the printer TM-T20 did not finish within 10 s.');
    // Nothing went to the dialog instead, and no command stored or changed anything.
    expect(printed).toEqual([]);
    expect(calls.map((c) => c.name)).toEqual(['receiptPrinter.save', 'invoice.receipt']);
  });

  it('says why a reprint failed', async () => {
    answers.set('receiptPrinter.save', () => status({ kind: 'ask' }));
    await printer.saveReceiptPrinter(setting({ kind: 'ask' }));
    answers.set('invoice.receipt', () => {
      throw new Error('Invoice not found.');
    });
    expect(await printer.reprintInvoice(99)).toBe('Receipt not printed: Invoice not found.');
    expect(printed).toEqual([]);
  });
});

describe('a stored receipt as the page prints it', () => {
  it('keeps the stored figures and moment', () => {
    expect(input.invoiceNumber).toBe('MB00007');
    expect(input.at.toISOString()).toBe('2026-03-01T10:00:00.000Z');
    expect(input.figures.netTotal).toBe(270);
    expect(input.customerName).toBeNull();
    expect(printer.receiptFromStored({ ...stored, takenAt: 'garbage' }).at.getTime()).not.toBeNaN();
  });
});
