import type { AttributeOption, Category, ProductDetail, ProductForm, SkuDetail, SkuInput, SkuSegment } from '../../lib/commands';

// What the product designer decides on its own: its title, the rows it
// edits, which codes the core's composition answer may change, one option
// per attribute type, and what a save sends. Codes, figures and every check
// of a save are the core's.

export type ProductType = 'stockable' | 'service' | 'digital';

export const TYPE_CHOICES: readonly { value: ProductType; label: string }[] = [
  { value: 'stockable', label: '📦 Physical' },
  { value: 'service', label: '🛠️ Service' },
  { value: 'digital', label: '🌐 Digital' },
];

// The form as typed: choices hold an id as text, '' for none.
export interface DesignForm {
  name: string;
  product_code: string;
  type: ProductType;
  category_id: string;
  brand_id: string;
  unit_id: string;
}

export const PRICE_FIELDS = [
  { key: 'cost_price', label: 'Cost' },
  { key: 'overhead_cost', label: 'Overhead' },
  { key: 'sale_price', label: 'Counter Sale' },
  { key: 'wholesale_price', label: 'Wholesale' },
  { key: 'online_price', label: 'Online' },
  { key: 'tax_percent', label: 'Tax %' },
  { key: 'discount_percent', label: 'Disc %' },
] as const;

export type PriceKey = (typeof PRICE_FIELDS)[number]['key'];

export interface DesignRow {
  key: number; // the row's own identity in the dialog, new rows too
  id: number | null; // the stored SKU: it is updated in place and keeps its history
  sku: string;
  isManual: boolean;
  option_ids: number[];
  prices: Record<PriceKey, string>; // as typed
  stored: Record<PriceKey, number | null> | null; // as loaded, for a kept SKU
  digital_file_url: string;
  storedFileUrl: string | null | undefined;
  hasImage: boolean; // the stored SKU has a picture (loaded on its own)
  picture: string; // the data URL shown, '' for none
  pictureChanged: boolean; // a picture chosen in this dialog, to be sent
}

let nextKey = 1;
const newKey = () => nextKey++;

const ZERO_PRICES: Record<PriceKey, string> = {
  cost_price: '0',
  overhead_cost: '0',
  sale_price: '0',
  wholesale_price: '0',
  online_price: '0',
  tax_percent: '0',
  discount_percent: '0',
};

// A new row: no code yet (composed at once), every price 0, no options.
export function blankRow(): DesignRow {
  return {
    key: newKey(),
    id: null,
    sku: '',
    isManual: false,
    option_ids: [],
    prices: { ...ZERO_PRICES },
    stored: null,
    digital_file_url: '',
    storedFileUrl: undefined,
    hasImage: false,
    picture: '',
    pictureChanged: false,
  };
}

const asText = (value: number | null) => (value === null ? '' : String(value));

// A stored SKU as a row: manual mode, so its code stays unless the user
// switches the row to composed codes.
export function rowOf(sku: SkuDetail): DesignRow {
  const stored = {} as Record<PriceKey, number | null>;
  const prices = {} as Record<PriceKey, string>;
  for (const { key } of PRICE_FIELDS) {
    stored[key] = sku[key];
    prices[key] = asText(sku[key]);
  }
  return {
    key: newKey(),
    id: sku.id,
    sku: sku.sku ?? '',
    isManual: true,
    option_ids: [...sku.option_ids],
    prices,
    stored,
    digital_file_url: sku.digital_file_url ?? '',
    storedFileUrl: sku.digital_file_url,
    hasImage: sku.has_image,
    picture: '',
    pictureChanged: false,
  };
}

export const emptyForm = (): DesignForm => ({
  name: '',
  product_code: '',
  type: 'stockable',
  category_id: '',
  brand_id: '',
  unit_id: '',
});

const idText = (id: number | null) => (id === null ? '' : String(id));

function productType(type: string | null): ProductType {
  const value = (type ?? '').trim().toLowerCase();
  return value === 'service' || value === 'digital' ? value : 'stockable';
}

export function formOf(product: ProductDetail): DesignForm {
  return {
    name: product.name ?? '',
    product_code: product.code ?? '',
    type: productType(product.type),
    category_id: idText(product.category_id),
    brand_id: idText(product.brand_id),
    unit_id: idText(product.unit_id),
  };
}

// "PRODUCTION ENGINE (5-2-2)": the lengths of the enabled segments in the
// order of the list; "(DEFAULT)" without segments, "()" when none is on.
export function designerTitle(segments: readonly SkuSegment[]): string {
  if (segments.length === 0) return 'PRODUCTION ENGINE (DEFAULT)';
  const lengths = segments.filter((segment) => segment.enabled).map((segment) => segment.len);
  return `PRODUCTION ENGINE (${lengths.join('-')})`;
}

export const modeLabel = (row: Pick<DesignRow, 'isManual'>) => (row.isManual ? '(M)' : '(A)');

// A category under another is marked once, whatever its depth.
export function categoryLabel(category: Pick<Category, 'name' | 'parent_id'>): string {
  return `${category.parent_id !== null ? '— ' : ''}${category.name}`;
}

// Clicking an option: a chosen one is taken off; another replaces whatever
// option of its type the row had (one option per attribute type).
export function toggleOption(chosen: readonly number[], option: AttributeOption, options: readonly AttributeOption[]): number[] {
  if (chosen.includes(option.id)) return chosen.filter((id) => id !== option.id);
  const sameType = new Set(options.filter((o) => o.attribute_id === option.attribute_id).map((o) => o.id));
  return [...chosen.filter((id) => !sameType.has(id)), option.id];
}

// Clicking an attribute type: on at the end of the active list, or off.
export function toggleType(active: readonly number[], attributeId: number): number[] {
  return active.includes(attributeId) ? active.filter((id) => id !== attributeId) : [...active, attributeId];
}

// The types a stored product's rows use, in the order of the type list.
export function activeTypesOf(attributeIds: readonly number[], attributes: readonly { id: number }[]): number[] {
  const used = new Set(attributeIds);
  return attributes.filter((attribute) => used.has(attribute.id)).map((attribute) => attribute.id);
}

// ---- composed codes ------------------------------------------------------------

// What a composition request was asked for: which rows, with which options.
export interface ComposeRequest {
  keys: number[];
  options: string[]; // each row's option ids as sent, in a comparable form
  rows: number[][];
}

const optionsSig = (ids: readonly number[]) => ids.join(',');

// The rows in composed mode and their options, in order.
export function composeRequest(rows: readonly DesignRow[]): ComposeRequest {
  const composed = rows.filter((row) => !row.isManual);
  return {
    keys: composed.map((row) => row.key),
    options: composed.map((row) => optionsSig(row.option_ids)),
    rows: composed.map((row) => [...row.option_ids]),
  };
}

// The core's codes go to the rows they were composed for, provided a row is
// still in composed mode with the same options (the user may have changed
// it while the answer was on its way); other rows are left alone.
export function applyComposed(rows: readonly DesignRow[], request: ComposeRequest, codes: readonly string[]): DesignRow[] {
  const byKey = new Map<number, { options: string; code: string }>();
  request.keys.forEach((key, i) => {
    if (i < codes.length) byKey.set(key, { options: request.options[i], code: codes[i] });
  });
  let changed = false;
  const next = rows.map((row) => {
    const answer = byKey.get(row.key);
    if (!answer || row.isManual || answer.options !== optionsSig(row.option_ids) || row.sku === answer.code) return row;
    changed = true;
    return { ...row, sku: answer.code };
  });
  return changed ? next : (rows as DesignRow[]);
}

// ---- the save ------------------------------------------------------------------

const choice = (text: string): number | null => (text === '' ? null : Number(text));

export function productForm(form: DesignForm): ProductForm {
  return {
    name: form.name,
    product_code: form.product_code,
    type: form.type,
    category_id: choice(form.category_id),
    brand_id: choice(form.brand_id),
    unit_id: choice(form.unit_id),
  };
}

// The rows as a save sends them. A kept SKU carries its id (updated in place)
// and leaves out what the user did not change, so stored values round-trip
// exactly (a stored NULL stays NULL); typed figures go as text for the core to
// read by decimal rules ("" is 0). A picture goes only when one was chosen.
export function skuInputs(rows: readonly DesignRow[]): SkuInput[] {
  return rows.map((row) => {
    const input: SkuInput = { sku: row.sku, option_ids: [...row.option_ids] };
    if (row.id !== null) input.id = row.id;
    for (const { key } of PRICE_FIELDS) {
      const typed = row.prices[key].trim();
      const stored = row.stored?.[key];
      if (row.stored && typed === asText(stored ?? null)) continue;
      input[key] = typed;
    }
    if (row.id === null || row.digital_file_url !== (row.storedFileUrl ?? '')) input.digital_file_url = row.digital_file_url;
    if (row.id === null) input.image = row.pictureChanged ? row.picture : '';
    else if (row.pictureChanged) input.image = row.picture;
    return input;
  });
}

// A typed figure as catalog.profit reads it: "" is 0, anything that is not
// a number leaves the figure unknown.
export function figureOf(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}
