import type { PurchaseOrderLineInput, PurchaseSku } from '../lib/commands';
import { toNumber } from '../sales/cart';
import { cleanDecimal, roundCent } from '../sales/figures';

// The order basket of the entry screen: lines keep the quantity and unit
// cost as typed; each subtotal is quantity x cost rounded to the cent
// (halves away from zero) and the payable is the sum of the rounded
// subtotals, as the core computes the total it stores.

export interface BasketLine {
  sku_id: number;
  sku: string;
  product_name: string;
  qty: string; // as typed
  cost: string; // as typed
  total: string; // two decimals
}

export interface BasketFigures {
  totalQty: number;
  payable: string; // two decimals
}

// A typed field read as a number: empty or not a number counts 0.
function typed(value: string): number {
  const n = toNumber(value);
  return Number.isNaN(n) ? 0 : n;
}

function lineCents(qty: string, cost: string): number {
  return Math.round(roundCent(typed(qty) * typed(cost)) * 100);
}

function centsText(cents: number): string {
  return (cents / 100).toFixed(2);
}

export function lineTotal(qty: string, cost: string): string {
  return centsText(lineCents(qty, cost));
}

// Choosing an item: a SKU already in the basket gets one more (from the
// whole part of its quantity); a new one comes in once at its cost price.
export function addToBasket(basket: readonly BasketLine[], item: PurchaseSku): BasketLine[] {
  const at = basket.findIndex((line) => line.sku_id === item.sku_id);
  if (at >= 0) {
    return basket.map((line, i) => {
      if (i !== at) return line;
      const qty = String(Math.trunc(typed(line.qty)) + 1);
      return { ...line, qty, total: lineTotal(qty, line.cost) };
    });
  }
  const cost = String(item.base_price ?? 0);
  return [
    ...basket,
    { sku_id: item.sku_id, sku: item.sku, product_name: item.product_name, qty: '1', cost, total: lineTotal('1', cost) },
  ];
}

export function editLine(basket: readonly BasketLine[], index: number, field: 'qty' | 'cost', value: string): BasketLine[] {
  return basket.map((line, i) => {
    if (i !== index) return line;
    const next = { ...line, [field]: value };
    return { ...next, total: lineTotal(next.qty, next.cost) };
  });
}

export function removeLine(basket: readonly BasketLine[], index: number): BasketLine[] {
  return basket.filter((_, i) => i !== index);
}

export function basketFigures(basket: readonly BasketLine[]): BasketFigures {
  let qty = 0;
  let cents = 0;
  for (const line of basket) {
    qty += typed(line.qty);
    cents += lineCents(line.qty, line.cost);
  }
  return { totalQty: cleanDecimal(qty), payable: centsText(cents) };
}

// The lines as the core takes them: the typed texts, read there by decimal rules.
export function wireLines(basket: readonly BasketLine[]): PurchaseOrderLineInput[] {
  return basket.map((line) => ({ skuId: line.sku_id, qty: line.qty, cost: line.cost }));
}

// A money figure with two decimals, the cent decided halves away from zero.
export function money(value: number): string {
  return roundCent(Number.isFinite(value) ? value : 0).toFixed(2);
}
