import type { BillDiscountType, InvoiceCustomer, JsonValue } from '../lib/commands';
import type { CartLine, ReturnStage } from './cart';

// The sale the counter is in the middle of, kept in the per-user store while
// the cashier works, so a reload, a closed window or a crash does not empty
// the cart. A saved, held or cleared sale leaves nothing behind.
//
// Two counters (two windows, or the window and a browser) share the store:
// each keeps its sale under its own key, and says every little while that it
// is still open. A reload takes back its own sale; a new window takes the
// newest sale whose counter has gone quiet (closed or crashed), never the
// sale of a counter still at work.

export const OPEN_SALE_RESTORED = 'Unsaved sale restored.';

// Time after the last change before the sale is written.
export const OPEN_SALE_DELAY_MS = 400;
// An open counter with a sale says so this often ...
export const OPEN_SALE_ALIVE_MS = 10_000;
// ... so a sale not heard of for this long belongs to a counter that is gone.
export const OPEN_SALE_ABANDONED_MS = 30_000;

export const OPEN_SALE_KEY_PREFIX = 'sale:';

// What the store holds per counter.
export interface KeptSale {
  sale: OpenSale;
  aliveAt: number; // ms since 1970: the counter's last word
}

export interface OpenSale {
  cart: CartLine[];
  customer: InvoiceCustomer | null;
  search: string;
  billDate: string;
  isDelivery: boolean;
  deliverDate: string;
  payment: number;
  discount: number;
  discountType: BillDiscountType;
  finalTax: number;
  returnStage: ReturnStage;
  // An invoice opened from storage stays that invoice: saving the restored
  // cart must change it, not store a second one.
  editingInvoiceId: number | null;
  invoiceNumber: string;
  status: string;
  paidBefore: number;
}

// What is worth keeping: nothing while the cart is empty.
export function openSaleToKeep(sale: OpenSale): OpenSale | null {
  return sale.cart.length === 0 ? null : sale;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const finiteOr = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const textOr = (value: unknown, fallback: string): string => (typeof value === 'string' ? value : fallback);

function cartLineOf(value: unknown): CartLine | null {
  if (!isRecord(value)) return null;
  if (typeof value.qty !== 'number' || !Number.isFinite(value.qty)) return null;
  if (typeof value.price !== 'number' || !Number.isFinite(value.price)) return null;
  if (typeof value.name !== 'string') return null;
  return value as unknown as CartLine;
}

function customerOf(value: unknown): InvoiceCustomer | null {
  if (!isRecord(value)) return null;
  const id = typeof value.id === 'number' && Number.isSafeInteger(value.id) && value.id > 0 ? value.id : null;
  return { id, name: textOr(value.name, ''), phone: textOr(value.phone, ''), address: textOr(value.address, '') };
}

// The kept sale as read back from the store; null when there is none or it
// is not a sale (an older or damaged entry is dropped, not half applied).
export function readOpenSale(value: JsonValue | unknown): OpenSale | null {
  if (!isRecord(value) || !Array.isArray(value.cart) || value.cart.length === 0) return null;
  const cart: CartLine[] = [];
  for (const entry of value.cart) {
    const line = cartLineOf(entry);
    if (!line) return null;
    cart.push(line);
  }
  const stage = value.returnStage === 'return' || value.returnStage === 'replace' ? value.returnStage : 'normal';
  const editing =
    typeof value.editingInvoiceId === 'number' && Number.isSafeInteger(value.editingInvoiceId) && value.editingInvoiceId > 0
      ? value.editingInvoiceId
      : null;
  return {
    cart,
    customer: customerOf(value.customer),
    search: textOr(value.search, ''),
    billDate: textOr(value.billDate, ''),
    isDelivery: value.isDelivery === true,
    deliverDate: textOr(value.deliverDate, ''),
    payment: finiteOr(value.payment, 0),
    discount: finiteOr(value.discount, 0),
    discountType: value.discountType === 'Rs' ? 'Rs' : '%',
    finalTax: finiteOr(value.finalTax, 0),
    // A return in progress belongs to its opened invoice only.
    returnStage: editing === null ? 'normal' : stage,
    editingInvoiceId: editing,
    invoiceNumber: textOr(value.invoiceNumber, ''),
    status: textOr(value.status, 'Draft'),
    paidBefore: editing === null ? 0 : finiteOr(value.paidBefore, 0),
  };
}

// The sale a counter starting now takes back: its own (a reload), else the
// newest one left by a counter gone quiet. null when there is none.
export function pickKeptSale(
  entries: readonly (readonly [string, unknown])[],
  ownKey: string,
  now: number,
): { key: string; sale: OpenSale } | null {
  let best: { key: string; sale: OpenSale; aliveAt: number } | null = null;
  for (const [key, value] of entries) {
    if (!key.startsWith(OPEN_SALE_KEY_PREFIX) || typeof value !== 'object' || value === null) continue;
    const kept = value as Partial<KeptSale>;
    const sale = readOpenSale(kept.sale);
    if (!sale) continue;
    if (key === ownKey) return { key, sale };
    const aliveAt = typeof kept.aliveAt === 'number' && Number.isFinite(kept.aliveAt) ? kept.aliveAt : 0;
    if (now - aliveAt < OPEN_SALE_ABANDONED_MS) continue;
    if (!best || aliveAt > best.aliveAt) best = { key, sale, aliveAt };
  }
  return best && { key: best.key, sale: best.sale };
}
