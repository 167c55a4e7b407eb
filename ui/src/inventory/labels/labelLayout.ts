// The label layout of the barcode label designer: what a template stores, and
// how its values are read. Values edited in the designer are kept as typed
// (text) and stored that way; every reader takes them as numbers.

export const NUMBER_KEYS = [
  'rollWidthMm',
  'stickersHorizontal',
  'widthMm',
  'heightMm',
  'horizontalGapMm',
  'verticalGapMm',
  'marginTop',
  'marginBottom',
  'marginLeft',
  'marginRight',
  'padTop',
  'padBottom',
  'padLeft',
  'padRight',
  'bcPadY',
  'barcodeScale',
  'barcodeHeightMm',
  'compSize',
  'orderComp',
  'nameSize',
  'orderName',
  'attrSize',
  'orderAttr',
  'skuSize',
  'orderSku',
  'orderBarcode',
  'priceSize',
  'orderPrice',
] as const;

export const SHOW_KEYS = ['showCompany', 'showName', 'showAttr', 'showSku', 'showBarcode', 'showPrice'] as const;

export type NumberKey = (typeof NUMBER_KEYS)[number];
export type ShowKey = (typeof SHOW_KEYS)[number];

// As edited and stored: every key present, numbers as typed.
export type LabelLayout = { companyName: string } & Record<NumberKey, number | string> & Record<ShowKey, boolean>;

// As read for drawing: every number a finite number.
export type LabelMeasures = { companyName: string } & Record<NumberKey, number> & Record<ShowKey, boolean>;

const DEFAULT_NUMBERS: Record<NumberKey, number> = {
  rollWidthMm: 80,
  stickersHorizontal: 2,
  widthMm: 38,
  heightMm: 28,
  horizontalGapMm: 4,
  verticalGapMm: 0,
  marginTop: 0,
  marginBottom: 0,
  marginLeft: 0,
  marginRight: 0,
  padTop: 2,
  padBottom: 2,
  padLeft: 3,
  padRight: 3,
  bcPadY: 1,
  barcodeScale: 1.2,
  barcodeHeightMm: 8,
  compSize: 10,
  orderComp: 1,
  nameSize: 11,
  orderName: 2,
  attrSize: 9,
  orderAttr: 3,
  skuSize: 8,
  orderSku: 4,
  orderBarcode: 5,
  priceSize: 14,
  orderPrice: 6,
};

export const DEFAULT_STORE_NAME = 'MY STORE NAME';

// The layout a new template starts from: the active company's name as the
// store name ("MY STORE NAME" when it has none).
export function defaultLayout(companyName?: string | null): LabelLayout {
  const name = (companyName ?? '').trim();
  const layout = { companyName: name === '' ? DEFAULT_STORE_NAME : name, ...DEFAULT_NUMBERS } as LabelLayout;
  for (const key of SHOW_KEYS) layout[key] = true;
  return layout;
}

// A stored template's layout (its config_json), every key present: keys a
// template lacks, or holds in a type no reader takes, come from the default.
export function layoutFromStored(config: unknown, companyName?: string | null): LabelLayout {
  let stored: unknown = config;
  if (typeof config === 'string') {
    try {
      stored = JSON.parse(config);
    } catch {
      stored = null;
    }
  }
  const layout = defaultLayout(companyName);
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return layout;
  const values = stored as Record<string, unknown>;
  if (typeof values.companyName === 'string') layout.companyName = values.companyName;
  for (const key of NUMBER_KEYS) {
    const value = values[key];
    if (typeof value === 'number' || typeof value === 'string') layout[key] = value;
  }
  for (const key of SHOW_KEYS) {
    if (typeof values[key] === 'boolean') layout[key] = values[key] as boolean;
  }
  return layout;
}

// A typed value as a number: "" is 0 (an emptied field); text that is no
// number at all keeps the default, so nothing is drawn at NaN.
export function layoutNumber(value: number | string, fallback: number): number {
  const number = typeof value === 'number' ? value : Number(value.trim());
  return Number.isFinite(number) ? number : fallback;
}

export function measuresOf(layout: LabelLayout): LabelMeasures {
  const measures = { companyName: layout.companyName } as LabelMeasures;
  for (const key of NUMBER_KEYS) measures[key] = layoutNumber(layout[key], DEFAULT_NUMBERS[key]);
  for (const key of SHOW_KEYS) measures[key] = layout[key];
  return measures;
}

// ---- the six elements of a sticker -------------------------------------------

export type ElementKind = 'company' | 'name' | 'attr' | 'sku' | 'barcode' | 'price';

interface ElementKeys {
  kind: ElementKind;
  label: string;
  size: NumberKey;
  order: NumberKey;
  show: ShowKey;
}

// The designer's table, top to bottom.
export const ELEMENTS: readonly ElementKeys[] = [
  { kind: 'company', label: 'Store Name', size: 'compSize', order: 'orderComp', show: 'showCompany' },
  { kind: 'name', label: 'Product Name', size: 'nameSize', order: 'orderName', show: 'showName' },
  { kind: 'attr', label: 'Variant Specs', size: 'attrSize', order: 'orderAttr', show: 'showAttr' },
  { kind: 'sku', label: 'SKU Text', size: 'skuSize', order: 'orderSku', show: 'showSku' },
  { kind: 'barcode', label: 'Barcode', size: 'barcodeHeightMm', order: 'orderBarcode', show: 'showBarcode' },
  { kind: 'price', label: 'Price Tag', size: 'priceSize', order: 'orderPrice', show: 'showPrice' },
];

// The shown elements, smallest order number first (equal numbers keep the
// table's order).
export function shownElements(measures: LabelMeasures): ElementKind[] {
  return ELEMENTS.filter((element) => measures[element.show])
    .map((element, index) => ({ kind: element.kind, order: measures[element.order], index }))
    .sort((a, b) => a.order - b.order || a.index - b.index)
    .map((element) => element.kind);
}

// ---- variant specs -------------------------------------------------------------

export interface OptionValue {
  id: number;
  value: string | null;
}

// The values of a SKU's options in the order of the options list, joined
// with " | "; "" when it has none. Ids compare as text, as stored lists may
// hold them either way.
export function variantSpecs(optionIds: readonly (number | string)[] | null | undefined, options: readonly OptionValue[]): string {
  const chosen = new Set((optionIds ?? []).map((id) => String(id)));
  return options
    .filter((option) => chosen.has(String(option.id)))
    .map((option) => option.value ?? '')
    .join(' | ');
}
