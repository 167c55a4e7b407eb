import type { InvoiceFigures, InvoiceSaveResult, InvoiceStatusLabel } from '../../lib/commands';
import type { CartLine, ReturnStage } from '../cart';
import { roundCent } from '../../lib/money';
import type { ReceiptInput, ReceiptLine } from '../receipt/receipt';

// The checkout panel without React: what each action stores and says, the
// return button's cycle, and the receipt made from what was stored.

export type SaleAction = 'Hold' | 'Processing' | 'Cash' | 'Quotation' | 'Credit' | 'Partial';
export type ToastType = 'success' | 'info' | 'warning' | 'error';

export interface SaleRule {
  label: InvoiceStatusLabel;
  // The payment set before saving: none, the net total, or as typed.
  payment: 'zero' | 'net' | 'typed';
  receipt: boolean;
  quotation: boolean;
  walkIn: string; // the question for a sale without a customer
  toast: string;
  toastType: ToastType;
}

export const SALE_RULES: Record<SaleAction, SaleRule> = {
  Hold: { label: 'HOLD', payment: 'zero', receipt: false, quotation: false, walkIn: 'Proceed as Walk-in sale?', toast: 'Invoice placed on Hold', toastType: 'info' },
  Processing: { label: 'PROCESSING', payment: 'zero', receipt: true, quotation: false, walkIn: 'Proceed as Walk-in sale?', toast: 'Order sent to Processing / Packing', toastType: 'success' },
  Cash: { label: 'PAID', payment: 'net', receipt: true, quotation: false, walkIn: 'Proceed as Walk-in sale?', toast: 'Invoice saved successfully!', toastType: 'success' },
  Quotation: { label: 'QUOTATION', payment: 'zero', receipt: true, quotation: true, walkIn: 'Proceed as Walk-in quotation?', toast: 'Saved as Quotation', toastType: 'info' },
  Credit: { label: 'UNPAID', payment: 'zero', receipt: true, quotation: false, walkIn: 'Proceed as Walk-in unpaid sale?', toast: 'Saved to Customer Ledger (Credit)', toastType: 'info' },
  Partial: { label: 'PARTIAL', payment: 'typed', receipt: true, quotation: false, walkIn: 'Proceed as Walk-in unpaid sale?', toast: 'Partial Payment Saved', toastType: 'success' },
};

export const ACTION_ORDER = ['Hold', 'Processing', 'Cash', 'Quotation', 'RETURN', 'Credit', 'Deal', 'Print', 'Partial'] as const;

export const CART_EMPTY = 'Cart is empty!';
export const DISCOUNT_OVER_BILL = 'The discount is more than the bill.';
export const OPEN_INVOICE_FIRST = 'Open invoice first';

export function paymentBefore(rule: SaleRule, figures: Pick<InvoiceFigures, 'netTotal'>, typed: number): number {
  if (rule.payment === 'zero') return 0;
  if (rule.payment === 'net') return figures.netTotal;
  return typed;
}

// A fixed discount larger than what the bill comes to would store a sale
// with a negative total; the core refuses it with the same words.
export function billRefusal(
  bill: { discount: number; discountType: '%' | 'Rs' },
  figures: Pick<InvoiceFigures, 'grossTotal'>,
): string | null {
  if (bill.discountType !== 'Rs' || !(bill.discount > 0)) return null;
  return roundCent(bill.discount) > Math.max(0, figures.grossTotal) ? DISCOUNT_OVER_BILL : null;
}

// The panel's "Return Amount": in a return or replacement, the money the
// opened invoice no longer covers (what the save hands back); otherwise the
// change of the cash received.
export function returnAmount(stage: ReturnStage, figures: Pick<InvoiceFigures, 'change' | 'refund'>): number {
  return stage === 'normal' ? figures.change : figures.refund;
}

// One step of the return button's cycle.
export type ReturnStep =
  | { kind: 'toast'; stage: ReturnStage; message: string; type: ToastType }
  | { kind: 'save' }
  | { kind: 'reset' };

export function returnStep(stage: ReturnStage, editingInvoiceId: number | null, cartLength: number): ReturnStep {
  if (stage === 'normal') {
    if (editingInvoiceId === null) return { kind: 'toast', stage: 'normal', message: OPEN_INVOICE_FIRST, type: 'warning' };
    return { kind: 'toast', stage: 'return', message: 'Return mode started', type: 'info' };
  }
  if (stage === 'return') return { kind: 'toast', stage: 'replace', message: 'Replacement mode started', type: 'info' };
  return cartLength === 0 ? { kind: 'reset' } : { kind: 'save' };
}

export function returnButtonLabel(stage: ReturnStage): 'RETURN' | 'REPLACE' {
  return stage === 'replace' ? 'REPLACE' : 'RETURN';
}

// What the receipt needs of the invoice as it stood when the action was
// taken: the stored answer changes nothing of it.
export interface ReceiptSnapshot {
  lines: ReceiptLine[];
  customerName: string | null;
  deliverDate: string;
  company: ReceiptInput['company'];
  branch: ReceiptInput['branch'];
}

export function takeSnapshot(
  cart: readonly CartLine[],
  customer: { id: number | null; name: string } | null,
  isDelivery: boolean,
  deliverDate: string,
  company: ReceiptInput['company'],
  firstBranch: ReceiptInput['branch'],
): ReceiptSnapshot {
  return {
    lines: cart.map((line) => ({
      name: line.name,
      qty: line.qty,
      price: line.price,
      tax: line.tax,
      discount: line.discount,
      isReturn: line.isReturn === true || line.qty < 0,
      isReplace: line.isReplace === true,
    })),
    customerName: customer && customer.id !== null ? customer.name : null,
    deliverDate: isDelivery ? deliverDate.trim() : '',
    company,
    branch: firstBranch,
  };
}

// The receipt of a stored invoice: its stored number and figures, so the
// receipt, the panel and the invoice agree.
export function storedReceipt(snapshot: ReceiptSnapshot, saved: InvoiceSaveResult, quotation: boolean, at = new Date()): ReceiptInput {
  return {
    ...snapshot,
    invoiceNumber: saved.invoiceNumber,
    at,
    figures: saved.figures,
    paid: saved.paidAmount,
    balance: saved.balanceAmount,
    change: saved.figures.change,
    refund: saved.refund,
    quotation,
  };
}

// "Print": the invoice as it stands, nothing stored.
export function draftReceipt(snapshot: ReceiptSnapshot, invoiceNumber: string, figures: InvoiceFigures, payment: number, at = new Date()): ReceiptInput {
  return {
    ...snapshot,
    invoiceNumber,
    at,
    figures,
    paid: payment > 0 ? payment : 0,
    balance: figures.balance,
    change: figures.change,
    refund: figures.refund,
    quotation: false,
  };
}
