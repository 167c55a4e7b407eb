import type { PackageItem } from '../../lib/commands';
import { isLocked, type CartLine, type ReturnStage } from '../cart';
import { roundCent } from '../figures';
import type { PosEntry, PosTab } from '../posApi';

// The product panel and the cart table without React.

export interface TabLook {
  tab: PosTab;
  button: string; // the tab button
  counter: string; // before the colon of the counter
  placeholder: string;
}

export const TABS: readonly TabLook[] = [
  { tab: 'product', button: 'Product', counter: 'Products', placeholder: 'Search stockable...' },
  { tab: 'service', button: 'Services', counter: 'Services', placeholder: 'Search service...' },
  { tab: 'package', button: 'Packages', counter: 'Packages', placeholder: 'Search Packages...' },
];

export const NO_ITEMS_IN_PACKAGE = '⚠️ This package has no items recorded.';
export const STOCK_IS_ZERO = '⚠️ Cannot add item: Stock is 0.';

// A service's code scanned on the product tab adds nothing; the cashier is
// told where it is instead of the scan being lost.
export function serviceOnProductTab(code: string): string {
  return `${code} is a service: use the Services tab`;
}

// Why an entry may not go into the cart; null when it may. A stockable SKU
// with nothing on hand cannot be sold, but an item coming back on a return
// is exactly when the shelf may be empty, so returns are not refused.
export function entryRefusal(entry: PosEntry, returnStage: ReturnStage): string | null {
  if (entry.isPackage || returnStage === 'return') return null;
  if (entry.parentProduct?.type === 'stockable' && !(entry.stock_qty > 0)) return STOCK_IS_ZERO;
  return null;
}

// The records addToCart takes for one line of a stored package. Packages
// keep no cost, so the line's cost is its price; its limit is the on-hand
// the core answered for the active branch. Custom lines get ids of their
// own so two of them never merge.
export function packageLineRecords(item: PackageItem, packageId: number, index: number) {
  const custom = item.custom === true;
  const skuId = custom ? `PKG-${packageId}-${index}` : item.skuId;
  const product = {
    id: custom ? `PKG-${packageId}-${index}` : item.productId,
    name: item.name,
    type: custom ? 'service' : 'stockable',
    isCustom: custom,
  };
  const sku: Record<string, unknown> = {
    id: skuId,
    sale_price: item.price,
    cost_price: item.price,
    tax_percent: item.tax,
    discount_percent: item.discount,
    sku: 'PKG-ITEM',
    isCustom: custom,
  };
  if (!custom) sku.stock_qty = item.maxStock ?? 0;
  return { product, sku, quantity: item.qty };
}

// A line's total as the table shows it: after its discount, with its tax.
export function lineDisplayTotal(line: Pick<CartLine, 'qty' | 'price' | 'discount' | 'tax'>): number {
  const gross = line.qty * line.price;
  const afterDiscount = gross - (gross * line.discount) / 100;
  return roundCent(afterDiscount + (afterDiscount * line.tax) / 100);
}

// A line of an opened paid or running invoice cannot be edited or removed;
// the return and replacement lines being made on it can.
export function isLineLocked(line: Pick<CartLine, 'isReturn' | 'isReplace'>, status: string): boolean {
  if (line.isReturn === true || line.isReplace === true) return false;
  return isLocked({ status, returnStage: 'normal' });
}

// |Σ price × qty| over the lines with a negative quantity; null when none.
export function returnTotal(cart: readonly Pick<CartLine, 'qty' | 'price'>[]): number | null {
  const negatives = cart.filter((line) => line.qty < 0);
  if (negatives.length === 0) return null;
  return roundCent(Math.abs(negatives.reduce((sum, line) => sum + line.price * line.qty, 0)));
}

// Patches the shown rows with the on-hand a save answered, so the list is
// right without asking again.
export function patchStock(entries: readonly PosEntry[], onHand: readonly { skuId: number; branchId: number; onHand: number }[], branchId: number): PosEntry[] {
  const fresh = new Map(onHand.filter((p) => p.branchId === branchId).map((p) => [p.skuId, p.onHand]));
  if (fresh.size === 0) return entries as PosEntry[];
  return entries.map((e) => (!e.isPackage && fresh.has(e.id) ? { ...e, stock_qty: fresh.get(e.id)! } : e));
}

// "Shop 1 Mall Road, Lahore": the city after a comma only when there is one.
export function placeLine(address: string, city: string | null | undefined): string {
  const town = (city ?? '').trim();
  return town === '' ? address.trim() : `${address.trim()}, ${town}`;
}
