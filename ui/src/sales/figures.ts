import type { InvoiceFigures } from '../lib/commands';
import { cleanDecimal, roundCent } from '../lib/money';

export { cleanDecimal, roundCent };

// The invoice figures, computed the same way as the core computes what it
// stores: every figure from the unrounded amounts, then rounded to the cent;
// balance, change and refund from the net total as rounded, so what the
// customer is told agrees to the cent with what is stored. Screens show
// these; the core recomputes them on save from the same lines.

export interface FigureLine {
  qty: number; // signed: negative on return lines
  price: number;
  tax: number; // percent
  discount: number; // percent
  isReturn?: boolean;
  isReplace?: boolean;
}

export type DiscountType = '%' | 'Rs';

export interface BillFields {
  payment: number;
  discount: number; // percent or rupees, after discountType
  discountType: DiscountType;
  finalTax: number; // percent of the amount after the bill discount
  // What an opened invoice had received before (0 for a new one): what it
  // no longer comes to is handed back.
  paidBefore?: number;
}

export type Figures = InvoiceFigures;

const num = (value: number): number => (Number.isFinite(value) ? value : 0);

export function computeFigures(lines: readonly FigureLine[], bill: BillFields): Figures {
  let sales = 0;
  let returned = 0;
  let discountAmount = 0;
  let taxAmount = 0;
  for (const line of lines) {
    const amount = num(line.price) * num(line.qty);
    const lineDiscount = (amount * num(line.discount)) / 100;
    const lineTax = ((amount - lineDiscount) * num(line.tax)) / 100;
    if (line.isReturn === true) returned += amount;
    else sales += amount;
    discountAmount += lineDiscount;
    taxAmount += lineTax;
  }
  const returnedAmount = Math.abs(returned);
  const subTotal = sales - returnedAmount;
  const grossTotal = subTotal - discountAmount + taxAmount;
  const billDiscount = bill.discountType === '%' ? (grossTotal * num(bill.discount)) / 100 : num(bill.discount);
  const billTax = ((grossTotal - billDiscount) * num(bill.finalTax)) / 100;
  const netTotal = roundCent(grossTotal - billDiscount + billTax);
  const payment = num(bill.payment);
  // Paid never goes below nothing: past that, what the shop owes is change.
  const covered = netTotal > 0 ? netTotal : 0;
  const paidBefore = num(bill.paidBefore ?? 0);
  return {
    salesAmount: roundCent(sales),
    returnedAmount: roundCent(returnedAmount),
    subTotal: roundCent(subTotal),
    discountAmount: roundCent(discountAmount),
    taxAmount: roundCent(taxAmount),
    grossTotal: roundCent(grossTotal),
    billDiscount: roundCent(billDiscount),
    billTax: roundCent(billTax),
    netTotal,
    balance: roundCent(netTotal - payment > 0 ? netTotal - payment : 0),
    change: roundCent(payment - netTotal > 0 ? payment - netTotal : 0),
    refund: roundCent(paidBefore - covered > 0 ? paidBefore - covered : 0),
  };
}
