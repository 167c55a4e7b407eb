import { cleanDecimal, type FigureLine } from './figures';
import { MAX_AMOUNT, MAX_AMOUNT_TEXT } from '../lib/money';
import type { InvoiceLine } from '../lib/commands';

// Editing the cart of the invoice being built, without React: each operation
// takes the cart and answers the new cart or a refusal, so the provider only
// applies results and shows what a refusal carries.

export type ReturnStage = 'normal' | 'return' | 'replace';

// A line of the cart. A line made by addToCart also carries every field of
// the SKU record it was made from.
export interface CartLine {
  [field: string]: unknown;
  id: number | string | null; // product id; "CUSTOM-<ms>" for a custom entry
  variant_id: number | string | null; // SKU id; "VAR-<ms>" for a custom entry
  name: string;
  displayName: string;
  type: string; // "stockable", "service"
  unit_name: string;
  cost_price: number;
  qty: number; // negative on a return line
  price: number;
  total: number;
  tax: number; // percent
  discount: number; // percent
  sku: string;
  max_stock?: number; // none: no limit
  isReturn?: boolean; // absent on lines opened from storage, so they never merge
  isReplace?: boolean;
  referenceInvoice?: string | null;
  sold_qty: number;
  returned_qty: number;
  custom?: boolean;
  stored?: boolean; // opened from a stored invoice
}

// What the cart operations need to know of the invoice around the cart.
export interface CartContext {
  status: string;
  returnStage: ReturnStage;
  invoiceNumber: string;
}

// popup: a message the user must see; log: a line only for the console.
export type CartRefusal = { ok: false; popup?: string; log?: string };
export type CartResult = { ok: true; cart: CartLine[] } | CartRefusal;

export const SELECT_VARIANT = 'Select variant!';
export const STOCK_LIMIT_EXCEEDED = 'Stock limit exceeded!';
export const NO_STOCK = 'No stock!';
export const INVOICE_LOCKED = '⛔ Invoice locked';
export const NEGATIVE_SALE_QTY = 'A sale line cannot have a negative quantity: use RETURN for items coming back.';
export const PRICE_OVER_LIMIT = `Price must be between 0 and ${MAX_AMOUNT_TEXT}.`;
export const LINE_OVER_LIMIT = `A line total must be at most ${MAX_AMOUNT_TEXT}.`;

type Fields = Record<string, unknown>;

const DECIMAL_TEXT = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

// A number handed in or typed: numbers as they are, decimal text read as a
// decimal; anything else (hex, "12abc", "Infinity") is NaN.
export function toNumber(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : NaN;
  if (typeof value === 'string' && DECIMAL_TEXT.test(value)) {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : NaN;
  }
  return NaN;
}

// A typed field: empty counts as 0.
function typedNumber(value: unknown): number {
  if (value === '' || value === null || value === undefined) return 0;
  return toNumber(value);
}

function numberOr(value: unknown, fallback: number): number {
  const n = toNumber(value);
  return Number.isNaN(n) ? fallback : n;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

const present = (value: unknown) => value !== undefined && value !== null;

const LOCKED_STATUSES = new Set(['paid', 'partial', 'processing']);

// An opened invoice that is paid or under way takes no new lines unless a
// return or replacement is being made.
export function isLocked(ctx: Pick<CartContext, 'status' | 'returnStage'>): boolean {
  return ctx.returnStage === 'normal' && LOCKED_STATUSES.has(ctx.status.toLowerCase());
}

export function isServiceLine(line: Pick<CartLine, 'type'>): boolean {
  return line.type === 'service';
}

// The on-hand the SKU record was offered with; 0 when it carries none.
export function stockLimit(sku: Fields): number {
  if (present(sku.current_stock)) return numberOr(sku.current_stock, 0);
  if (present(sku.stock_qty)) return numberOr(sku.stock_qty, 0);
  return 0;
}

function firstNonZero(...values: unknown[]): number {
  for (const value of values) {
    const n = toNumber(value);
    if (!Number.isNaN(n) && n !== 0) return n;
  }
  return 0;
}

function ok(cart: CartLine[]): CartResult {
  return { ok: true, cart };
}

function replaceAt(cart: readonly CartLine[], index: number, line: CartLine): CartLine[] {
  const next = cart.slice();
  next[index] = line;
  return next;
}

export function addToCart(
  cart: readonly CartLine[],
  product: Fields | null | undefined,
  sku: Fields | null | undefined,
  quantity: unknown,
  ctx: CartContext,
): CartResult {
  if (isLocked(ctx)) return { ok: false, log: INVOICE_LOCKED };
  if (!sku) return { ok: false, popup: SELECT_VARIANT };
  const amount = Math.abs(toNumber(quantity ?? 1));
  // A quantity that is no number or nothing would make a line the core refuses.
  if (!Number.isFinite(amount) || amount === 0) return { ok: false };

  const isReturn = ctx.returnStage === 'return';
  const isReplace = ctx.returnStage === 'replace';
  const q = isReturn ? -amount : amount;

  const matchIndex = cart.findIndex(
    (line) => line.variant_id === sku.id && line.isReturn === isReturn && line.isReplace === isReplace,
  );
  if (matchIndex >= 0) {
    const match = cart[matchIndex];
    const newQty = cleanDecimal(match.qty + q);
    if (!isServiceLine(match) && newQty > 0 && newQty > stockLimit(sku)) {
      return { ok: false, popup: STOCK_LIMIT_EXCEEDED };
    }
    return ok(
      replaceAt(cart, matchIndex, {
        ...match,
        qty: newQty,
        total: cleanDecimal(newQty * match.price),
        sold_qty: Math.abs(newQty),
      }),
    );
  }

  const p = product ?? {};
  const price = numberOr(sku.sale_price, 0);
  const line: CartLine = {
    ...sku,
    id: (p.id as number | string | null | undefined) ?? null,
    variant_id: (sku.id as number | string | null | undefined) ?? null,
    name: text(p.name) || text(sku.displayName) || text(sku.product_name),
    displayName: text(p.name),
    type: text(p.type) || 'stockable',
    unit_name: text(sku.unit_name) || text(p.unit_name) || 'Pcs',
    cost_price: firstNonZero(sku.purchase_price, p.purchase_price, sku.cost_price),
    qty: q,
    price,
    total: cleanDecimal(q * price),
    tax: numberOr(sku.tax_percent, 0),
    discount: numberOr(sku.discount_percent, 0),
    sku: text(sku.sku) || 'N/A',
    max_stock: stockLimit(sku),
    isReturn,
    isReplace,
    referenceInvoice: ctx.returnStage === 'normal' ? null : ctx.invoiceNumber,
    sold_qty: amount,
    returned_qty: isReturn ? amount : 0,
    custom: p.isCustom === true || sku.isCustom === true,
  };
  return ok([...cart, line]);
}

export function updateQty(cart: readonly CartLine[], index: number, typed: unknown): CartResult {
  const line = cart[index];
  if (!line) return ok(cart.slice());
  const n = typedNumber(typed);
  if (Number.isNaN(n)) return { ok: false };
  // A stored line with a negative quantity was returned earlier: it keeps its sign.
  const returned = line.isReturn === true || (line.stored === true && line.qty < 0);
  // A minus typed on a sale line is a slip, not a return: said, not flipped.
  if (!returned && n < 0) return { ok: false, popup: NEGATIVE_SALE_QTY };
  const qty = returned ? -Math.abs(n) : Math.abs(n);
  if (Math.abs(qty * line.price) > MAX_AMOUNT) return { ok: false, popup: LINE_OVER_LIMIT };
  if (!returned && !isServiceLine(line) && line.max_stock !== undefined && qty > line.max_stock) {
    return { ok: false, popup: NO_STOCK };
  }
  return ok(replaceAt(cart, index, { ...line, qty, total: cleanDecimal(qty * line.price) }));
}

export function updatePrice(cart: readonly CartLine[], index: number, typed: unknown): CartResult {
  const line = cart[index];
  if (!line) return ok(cart.slice());
  const price = typedNumber(typed);
  // A negative price would turn a sale into a refund without a return line.
  if (Number.isNaN(price) || price < 0) return { ok: false };
  if (price > MAX_AMOUNT) return { ok: false, popup: PRICE_OVER_LIMIT };
  if (Math.abs(line.qty * price) > MAX_AMOUNT) return { ok: false, popup: LINE_OVER_LIMIT };
  return ok(replaceAt(cart, index, { ...line, price, total: cleanDecimal(line.qty * price) }));
}

function updatePercent(cart: readonly CartLine[], index: number, typed: unknown, field: 'tax' | 'discount'): CartResult {
  const line = cart[index];
  if (!line) return ok(cart.slice());
  const value = typedNumber(typed);
  if (Number.isNaN(value) || value < 0 || value > 100) return { ok: false };
  return ok(replaceAt(cart, index, { ...line, [field]: value }));
}

export function updateTax(cart: readonly CartLine[], index: number, typed: unknown): CartResult {
  return updatePercent(cart, index, typed, 'tax');
}

export function updateItemDiscount(cart: readonly CartLine[], index: number, typed: unknown): CartResult {
  return updatePercent(cart, index, typed, 'discount');
}

export function removeItem(cart: readonly CartLine[], index: number): CartResult {
  if (!cart[index]) return ok(cart.slice());
  return ok(cart.filter((_, i) => i !== index));
}

// A copy of the item as a return line. The quantity is made negative, as on
// every return line, whatever sign it was handed in with.
export function addReturnItem(cart: readonly CartLine[], item: CartLine, quantity: unknown, reference: string | null): CartResult {
  const amount = Math.abs(toNumber(quantity));
  if (!Number.isFinite(amount) || amount === 0) return { ok: false };
  const qty = -amount;
  return ok([
    ...cart,
    {
      ...item,
      qty,
      total: cleanDecimal(qty * item.price),
      isReturn: true,
      referenceInvoice: reference,
      sold_qty: amount,
      returned_qty: amount,
    },
  ]);
}

// ---- stored invoices and the wire --------------------------------------------

// A line of a stored invoice as the core opens it.
export type StoredLine = InvoiceLine;

// Lines opened from storage carry no return or replacement mark, so new
// lines never merge into them.
export function cartFromStored(lines: readonly StoredLine[]): CartLine[] {
  return lines.map((line) => {
    const qty = numberOr(line.qty, 0);
    const line_: CartLine = {
      id: line.productId,
      variant_id: line.skuId,
      name: line.name || 'Product',
      displayName: line.name || 'Product',
      type: line.custom ? 'service' : 'stockable',
      unit_name: 'Pcs',
      cost_price: numberOr(line.costPrice, 0),
      qty,
      price: numberOr(line.price, 0),
      total: numberOr(line.total, 0),
      tax: numberOr(line.tax, 0),
      discount: numberOr(line.discount, 0),
      sku: '',
      sold_qty: Math.abs(qty),
      returned_qty: 0,
      custom: line.custom,
      stored: true,
    };
    // The on-hand at the invoice's branch already has this line taken out;
    // an edit puts it back before writing the line again, so the line may
    // keep its own quantity on top of what is left.
    if (line.maxStock !== null && line.maxStock !== undefined) {
      line_.max_stock = cleanDecimal(numberOr(line.maxStock, 0) + Math.max(qty, 0));
    }
    return line_;
  });
}

// The line as the core takes it.
export interface WireLine {
  productId: number | null;
  skuId: number | null;
  name: string;
  qty: number;
  price: number;
  tax: number;
  discount: number;
  isReturn: boolean;
  isReplace: boolean;
  custom?: boolean;
}

const wireId = (value: unknown): number | null =>
  typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : null;

// In normal mode a stored line with a negative quantity is one returned
// earlier, and is written again as a return line. In return mode stored
// lines go unmarked, so the core keeps them out of what it writes.
export function toWireLines(cart: readonly CartLine[], returnStage: ReturnStage): WireLine[] {
  return cart.map((line) => {
    const custom = line.custom === true;
    const wire: WireLine = {
      productId: custom ? null : wireId(line.id),
      skuId: custom ? null : wireId(line.variant_id),
      name: line.name,
      qty: line.qty,
      price: line.price,
      tax: line.tax,
      discount: line.discount,
      isReturn: line.isReturn === true || (line.stored === true && returnStage === 'normal' && line.qty < 0),
      isReplace: line.isReplace === true,
    };
    if (custom) wire.custom = true;
    return wire;
  });
}

// The figures read the marks as they are: stored lines count as sales with
// their own sign.
export function figureLines(cart: readonly CartLine[]): FigureLine[] {
  return cart.map((line) => ({
    qty: line.qty,
    price: line.price,
    tax: line.tax,
    discount: line.discount,
    isReturn: line.isReturn === true,
    isReplace: line.isReplace === true,
  }));
}
