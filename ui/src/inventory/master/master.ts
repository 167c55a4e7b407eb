import type { ProductDetail, SkuInput } from '../../lib/commands';

// The inventory master's editor rows and figures, kept apart from the screen.

// One SKU row as typed: figures stay text until the core reads them.
export interface EditorRow {
  key: number; // stable while the editor is open
  id: number | null; // a stored SKU: saved in place by id
  sku: string;
  cost_price: string;
  sale_price: string;
  tax_percent: string;
  discount_percent: string;
  overhead_cost: string;
  // Types the editor does not show: used for the row's profit figure only,
  // never sent back (the core keeps a stored SKU's own).
  discount_type: string;
  overhead_type: string;
  option_ids: number[];
}

export function newRow(key: number): EditorRow {
  return {
    key,
    id: null,
    sku: '',
    cost_price: '0',
    sale_price: '0',
    tax_percent: '0',
    discount_percent: '0',
    overhead_cost: '0',
    discount_type: 'percent',
    overhead_type: 'fixed',
    option_ids: [],
  };
}

const typed = (value: number | null | undefined): string => (value === null || value === undefined ? '0' : String(value));

// Every SKU of a stored product, as the editor opens it.
export function rowsOf(product: ProductDetail, firstKey: number): EditorRow[] {
  return product.skus.map((sku, i) => ({
    key: firstKey + i,
    id: sku.id,
    sku: sku.sku ?? '',
    cost_price: typed(sku.cost_price),
    sale_price: typed(sku.sale_price),
    tax_percent: typed(sku.tax_percent),
    discount_percent: typed(sku.discount_percent),
    overhead_cost: typed(sku.overhead_cost),
    discount_type: sku.discount_type ?? 'percent',
    overhead_type: sku.overhead_type ?? 'fixed',
    option_ids: [...sku.option_ids],
  }));
}

// What a save sends for a row: the fields the editor shows. A new row also
// takes the editor's types; a stored one keeps its own.
export function skuInputOf(row: EditorRow): SkuInput {
  const input: SkuInput = {
    sku: row.sku,
    cost_price: row.cost_price.trim(),
    sale_price: row.sale_price.trim(),
    tax_percent: row.tax_percent.trim(),
    discount_percent: row.discount_percent.trim(),
    overhead_cost: row.overhead_cost.trim(),
    option_ids: row.option_ids,
  };
  if (row.id !== null) input.id = row.id;
  else Object.assign(input, { tax_type: 'percent', discount_type: 'percent', overhead_type: 'fixed' });
  return input;
}

// Cents of a typed figure by decimal rules ("" and text that is no number
// are 0): digits, an optional sign and point, rounded half up at the cent.
export function cents(text: string): number {
  const match = /^\s*([+-]?)(\d*)(?:\.(\d*))?\s*$/.exec(text);
  if (!match || (match[2] === '' && (match[3] ?? '') === '')) return 0;
  const [, sign, whole, part = ''] = match;
  const digits = (part + '000').slice(0, 3);
  let value = Number(whole || '0') * 100 + Number(digits.slice(0, 2));
  if (Number(digits[2]) >= 5) value += 1;
  return sign === '-' ? -value : value;
}

const centsText = (value: number): string => {
  const sign = value < 0 ? '-' : '';
  const abs = Math.abs(value);
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, '0')}`;
};

// The profit figure of a row: sale less discount (percent of the sale, or a
// fixed amount) less cost and overhead (percent of the sale, or fixed), two
// decimals. Percentages are rounded to the cent.
export function rowProfit(row: Pick<EditorRow, 'sale_price' | 'cost_price' | 'discount_percent' | 'discount_type' | 'overhead_cost' | 'overhead_type'>): string {
  const sale = cents(row.sale_price);
  const share = (of: number, percentText: string) => Math.round((of * cents(percentText)) / 10000);
  const discount = row.discount_type === 'percent' ? share(sale, row.discount_percent) : cents(row.discount_percent);
  const overhead = row.overhead_type === 'percent' ? share(sale, row.overhead_cost) : cents(row.overhead_cost);
  const profit = sale - discount - (cents(row.cost_price) + overhead);
  return centsText(profit === 0 ? 0 : profit);
}

// Choosing an option on a row: chosen again, it goes; otherwise it replaces
// any other option of its attribute type.
export function toggleOption(
  chosen: readonly number[],
  optionId: number,
  options: readonly { id: number; attribute_id: number | null }[],
): number[] {
  if (chosen.includes(optionId)) return chosen.filter((id) => id !== optionId);
  const type = options.find((o) => o.id === optionId)?.attribute_id ?? null;
  const sameType = new Set(options.filter((o) => o.attribute_id === type).map((o) => o.id));
  return [...chosen.filter((id) => !sameType.has(id)), optionId];
}

// A SKU in the quick stock entry's picker: "<product> - <label> (<code>)".
export function skuChoiceLabel(hit: { product_name: string | null; variant_label: string | null; sku: string | null }): string {
  return `${hit.product_name ?? ''} - ${hit.variant_label ?? 'Default'} (${hit.sku ?? ''})`;
}

export type Movement = 'purchase' | 'adjustment' | 'return';

export const MOVEMENTS: readonly { value: Movement; label: string }[] = [
  { value: 'purchase', label: 'Purchase (In)' },
  { value: 'adjustment', label: 'Adjustment (Fixed)' },
  { value: 'return', label: 'Customer Return (In)' },
];

// The quick entry's quantity: a whole or decimal number typed, not 0.
export function entryQuantity(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value === 0 ? null : value;
}
