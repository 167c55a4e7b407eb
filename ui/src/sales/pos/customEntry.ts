import { toNumber } from '../cart';
import { cleanDecimal, roundCent } from '../figures';

// The custom entry dialog without React: the suggestions, the total, the
// formula preview, and the product and SKU records it hands to the cart.

export const SIMPLE_UNITS = ['pcs', 'kg', 'gm', 'ltr', 'ml', 'meter', 'cm', 'mm', 'hour', 'day', 'week', 'month', 'service', 'box', 'pack'];
export const AREA_UNITS = ['mm²', 'cm²', 'dm²', 'in²', 'ft²', 'yd²', 'm²', 'are', 'hectare'];

export type CustomTab = 'simple' | 'area';

export interface CustomFields {
  name: string;
  price: string;
  unit: string;
  length: string;
  width: string;
  rate: string;
}

export const EMPTY_FIELDS: CustomFields = { name: '', price: '', unit: '', length: '', width: '', rate: '' };

// A typed amount; NaN when it is no decimal number. Empty counts as 0 for
// the figures shown while typing.
function typed(value: string): number {
  return value.trim() === '' ? 0 : toNumber(value);
}

const shown = (n: number) => (Number.isFinite(n) ? n : 0);

export function customTotal(tab: CustomTab, f: CustomFields): number {
  if (tab === 'simple') return roundCent(shown(typed(f.price)));
  return roundCent(shown(typed(f.length)) * shown(typed(f.width)) * shown(typed(f.rate)));
}

const area = (length: number, width: number) => roundCent(cleanDecimal(length * width)).toFixed(2);

// Shown once length and width are above 0; null otherwise.
export function formulaPreview(f: CustomFields): string | null {
  const length = typed(f.length);
  const width = typed(f.width);
  if (!(length > 0) || !(width > 0)) return null;
  const rate = Number.isFinite(typed(f.rate)) ? typed(f.rate) : 0;
  return `Formula Preview: ${f.name || 'Service'} (${length} × ${width} = ${area(length, width)} ${f.unit} @ Rs ${rate})`;
}

export type CustomCheck =
  | { ok: true; name: string; price: number; unit: string; sku: 'CUSTOM-ITEM' | 'AREA-SRV' }
  | { ok: false; missing: true }
  | { ok: false; missing: false; message: string };

export const INVALID_AMOUNT = 'Enter amounts as numbers: no negatives, length and width above 0.';

// What "Add to Cart" would add; a missing field adds nothing without a word,
// an amount that is no number or negative says why.
export function checkCustom(tab: CustomTab, f: CustomFields): CustomCheck {
  const name = f.name.trim();
  const unit = f.unit.trim();
  const required = tab === 'simple' ? [f.name, f.price, f.unit] : [f.name, f.length, f.width, f.unit, f.rate];
  if (required.some((v) => v.trim() === '')) return { ok: false, missing: true };
  if (tab === 'simple') {
    const price = toNumber(f.price);
    if (!(price >= 0)) return { ok: false, missing: false, message: INVALID_AMOUNT };
    return { ok: true, name, price: roundCent(price), unit, sku: 'CUSTOM-ITEM' };
  }
  const length = toNumber(f.length);
  const width = toNumber(f.width);
  const rate = toNumber(f.rate);
  if (!(length > 0) || !(width > 0) || !(rate >= 0)) return { ok: false, missing: false, message: INVALID_AMOUNT };
  return {
    ok: true,
    name: `${name} (${length} × ${width} = ${area(length, width)} ${unit} @ Rs ${rate}/${unit})`,
    price: customTotal('area', f),
    unit,
    sku: 'AREA-SRV',
  };
}

// Each entry gets ids of its own even when two are made in one millisecond,
// so two entries never merge into one cart line.
let lastStamp = 0;
function stamp(now: number): number {
  lastStamp = now > lastStamp ? now : lastStamp + 1;
  return lastStamp;
}

export function customRecords(entry: Extract<CustomCheck, { ok: true }>, now = Date.now()) {
  const ms = stamp(now);
  const product = { id: `CUSTOM-${ms}`, name: entry.name, product_name: entry.name, type: 'service', isCustom: true };
  const sku = {
    id: `VAR-${ms}`,
    sku: entry.sku,
    displayName: entry.name,
    name: entry.name,
    product_name: entry.name,
    sale_price: entry.price,
    price: entry.price,
    qty: 1,
    unit_name: entry.unit,
    isCustom: true,
  };
  return { product, sku };
}
