import {
  call,
  type DraftReceiptArgs,
  type ReceiptPrinterSettings,
  type ReceiptPrinterStatus,
  type StoredReceipt,
} from '../../lib/commands';
import { canPrintWithoutDialog } from '../../lib/printFrame';
import { printReceipt, printReceiptTo, type PrintTarget, type ReceiptInput } from './receipt';

// How this computer prints receipts: the setting kept per computer, and the
// one entry the counter and the invoice history print through. A receipt
// that does not print never undoes the sale; the caller shows the returned
// text instead.

export const DEFAULT_RECEIPT_PRINTER: ReceiptPrinterSettings = {
  kind: 'ask',
  printer: '',
  paper: 80,
  connection: 'network',
  host: '',
  port: 9100,
  device: '/dev/usb/lp0',
  columns: 48,
  codePage: 'PC437',
  cut: true,
  openDrawer: false,
};

export function notPrintedMessage(reason: string): string {
  const why = reason.trim().replace(/\.+$/, '') || 'the printer did not answer';
  return `Receipt not printed: ${why}. Print it again from the invoice history.`;
}

let kept: Promise<ReceiptPrinterStatus> | null = null;

// The kept setting, asked once; a failed ask is not remembered and prints
// through the dialog meanwhile.
export function receiptPrinterStatus(): Promise<ReceiptPrinterStatus> {
  if (!kept) {
    const asking = call('receiptPrinter.settings');
    kept = asking;
    asking.catch(() => {
      if (kept === asking) kept = null;
    });
  }
  return kept.catch(() => ({ settings: DEFAULT_RECEIPT_PRINTER, systemAvailable: false }));
}

export async function saveReceiptPrinter(settings: ReceiptPrinterSettings): Promise<ReceiptPrinterStatus> {
  const status = await call('receiptPrinter.save', { settings });
  kept = Promise.resolve(status);
  return status;
}

export function listSystemPrinters(): Promise<string[]> {
  return call('receiptPrinter.printers');
}

export function printEscPosTest(settings: ReceiptPrinterSettings): Promise<{ printed: true }> {
  return call('receiptPrinter.test', { settings });
}

export type PrintRoute = { kind: 'dialog' } | { kind: 'system'; target: PrintTarget } | { kind: 'escpos' };

// A desktop printer needs the program's own window (the core says one runs,
// and this page is in it); in a browser the dialog stays.
export function routeOf(status: ReceiptPrinterStatus): PrintRoute {
  const s = status.settings;
  if (s.kind === 'escpos') return { kind: 'escpos' };
  if (s.kind === 'system' && status.systemAvailable && canPrintWithoutDialog() && s.printer.trim() !== '') {
    return { kind: 'system', target: { printer: s.printer, paper: s.paper === 58 ? 58 : 80 } };
  }
  return { kind: 'dialog' };
}

const reasonOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

// The page's document, to the dialog or to the chosen desktop printer. null
// when it went out, else the toast text (only a desktop printer fails
// unseen: the dialog shows itself).
async function printDocument(route: PrintRoute, receipt: ReceiptInput): Promise<string | null> {
  if (route.kind !== 'system') {
    await printReceipt(receipt);
    return null;
  }
  try {
    await printReceiptTo(receipt, route.target);
    return null;
  } catch (error) {
    return notPrintedMessage(reasonOf(error));
  }
}

// A stored invoice's receipt right after its sale. null when it went to the
// printer (or to the dialog), else the toast text.
export async function printStoredReceipt(receipt: ReceiptInput, invoiceId: number, cashSale: boolean): Promise<string | null> {
  const route = routeOf(await receiptPrinterStatus());
  if (route.kind !== 'escpos') return printDocument(route, receipt);
  try {
    await call('receiptPrinter.print', { invoiceId, cashSale });
    return null;
  } catch (error) {
    return notPrintedMessage(reasonOf(error));
  }
}

// "Print" of a cart not stored.
export async function printDraftReceipt(receipt: ReceiptInput, draft: DraftReceiptArgs): Promise<string | null> {
  const route = routeOf(await receiptPrinterStatus());
  if (route.kind !== 'escpos') return printDocument(route, receipt);
  try {
    await call('receiptPrinter.printDraft', draft);
    return null;
  } catch (error) {
    return notPrintedMessage(reasonOf(error));
  }
}

// The page's receipt of a stored invoice, as the core reads it back.
export function receiptFromStored(r: StoredReceipt): ReceiptInput {
  const at = new Date(r.takenAt);
  return {
    invoiceNumber: r.invoiceNumber,
    at: Number.isNaN(at.getTime()) ? new Date() : at,
    customerName: r.customerName,
    lines: r.lines.map((l) => ({ ...l })),
    figures: r.figures,
    paid: r.paid,
    balance: r.balance,
    change: r.change,
    refund: r.refund,
    quotation: r.quotation,
    deliverDate: r.deliverDate,
    company: r.company,
    branch: r.branch,
  };
}

// A reprint (the invoice history, the counter's last sale): never opens the
// drawer. null when printed, else the text to show.
export async function reprintInvoice(invoiceId: number): Promise<string | null> {
  try {
    const route = routeOf(await receiptPrinterStatus());
    if (route.kind === 'escpos') {
      await call('receiptPrinter.print', { invoiceId, cashSale: false });
      return null;
    }
    const receipt = receiptFromStored(await call('invoice.receipt', { id: invoiceId }));
    if (route.kind === 'system') await printReceiptTo(receipt, route.target);
    else await printReceipt(receipt);
    return null;
  } catch (error) {
    return `Receipt not printed: ${reasonOf(error).trim().replace(/\.+$/, '')}.`;
  }
}
