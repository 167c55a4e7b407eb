import type { InvoiceFigures } from '../lib/commands';

// The invoice figures, computed the same way as the core computes what it
// stores: every figure from the unrounded amounts, then rounded to the cent.
// Screens show these; the core recomputes them on save from the same lines.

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
}

export type Figures = InvoiceFigures;

// Decimal places that carry meaning in a double: nine, fewer for large
// values so no more than 15 significant digits are trusted.
function meaningfulDecimals(magnitude: number): number {
  let integerDigits = 1;
  for (let limit = 10; magnitude >= limit && integerDigits < 400; limit *= 10) integerDigits++;
  return Math.min(Math.max(15 - integerDigits, 0), 9);
}

// Math.round sends halves up (towards +∞); money rounds them away from zero.
function roundHalfAway(value: number): number {
  return value < 0 ? -Math.round(-value) : Math.round(value);
}

// A sum of decimal amounts without the binary noise of its additions:
// 0.1 + 0.2 gives 0.3. Never -0.
export function cleanDecimal(value: number): number {
  if (!Number.isFinite(value)) return value;
  const decimals = meaningfulDecimals(Math.abs(value));
  if (decimals === 0) return value === 0 ? 0 : value;
  const scale = 10 ** decimals;
  const rounded = roundHalfAway(value * scale) / scale;
  return rounded === 0 ? 0 : rounded;
}

// The amount to the cent, halves away from zero. Noise far below a cent
// (1.005 is stored as 1.00499999...) does not decide a half cent: the value
// is first written with its meaningful decimals, and the cent is taken from
// that text, so no multiplication brings the noise back. Never -0.
export function roundCent(value: number): number {
  if (!Number.isFinite(value)) return value;
  const magnitude = Math.abs(value);
  // Beyond 15 integer digits a double holds no cents to round.
  if (magnitude >= 1e15) return value;
  const decimals = Math.max(meaningfulDecimals(magnitude), 2);
  // toFixed rounds the exact binary value, so this is the decimal the
  // figure stands for.
  const text = magnitude.toFixed(decimals);
  const dot = text.indexOf('.');
  let cents = BigInt(text.slice(0, dot) + text.slice(dot + 1, dot + 3));
  if (decimals > 2 && text.charCodeAt(dot + 3) >= 53 /* '5' */) cents += 1n;
  if (cents === 0n) return 0;
  const rounded = Number(cents) / 100;
  return value < 0 ? -rounded : rounded;
}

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
  const netTotal = grossTotal - billDiscount + billTax;
  const payment = num(bill.payment);
  return {
    salesAmount: roundCent(sales),
    returnedAmount: roundCent(returnedAmount),
    subTotal: roundCent(subTotal),
    discountAmount: roundCent(discountAmount),
    taxAmount: roundCent(taxAmount),
    grossTotal: roundCent(grossTotal),
    billDiscount: roundCent(billDiscount),
    billTax: roundCent(billTax),
    netTotal: roundCent(netTotal),
    balance: roundCent(netTotal - payment > 0 ? netTotal - payment : 0),
    change: roundCent(payment - netTotal > 0 ? payment - netTotal : 0),
  };
}
