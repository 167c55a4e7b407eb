import { describe, expect, it } from 'vitest';
import type { PosEntry } from '../posApi';
import { entryRefusal, isLineLocked, lineDisplayTotal, packageLineRecords, patchStock, placeLine, returnTotal, STOCK_IS_ZERO } from './panel';

function entry(over: Partial<PosEntry> = {}): PosEntry {
  return {
    id: 7,
    product_id: 3,
    sku: 'ABC',
    variant_label: '',
    displayName: 'Shirt',
    sale_price: 150,
    cost_price: 90,
    purchase_price: 90,
    tax_percent: 0,
    discount_percent: 0,
    unit_name: '',
    stock_qty: 0,
    cleanSku: 'abc',
    isPackage: false,
    parentProduct: { id: 3, name: 'Shirt', type: 'stockable', unit_name: '' },
    ...over,
  };
}

describe('entryRefusal', () => {
  const service = { id: 4, name: 'Fitting', type: 'service', unit_name: '' };
  it.each([
    ['stockable with nothing on hand', entry(), 'normal', STOCK_IS_ZERO],
    ['stockable with a negative on-hand', entry({ stock_qty: -2 }), 'normal', STOCK_IS_ZERO],
    ['stockable as a replacement with nothing on hand', entry(), 'replace', STOCK_IS_ZERO],
    ['stockable with stock', entry({ stock_qty: 0.5 }), 'normal', null],
    ['service with nothing on hand', entry({ parentProduct: service }), 'normal', null],
    ['package', entry({ isPackage: true, parentProduct: null }), 'normal', null],
    ['an item coming back on a return', entry(), 'return', null],
  ] as const)('%s', (_name, e, stage, expected) => {
    expect(entryRefusal(e, stage)).toBe(expected);
  });
});

describe('packageLineRecords', () => {
  it('a stored SKU line: cost equals price, its on-hand is the limit, quantity as stored', () => {
    const { product, sku, quantity } = packageLineRecords(
      { productId: 3, skuId: 7, name: 'Shirt', qty: 2, price: 150, tax: 5, discount: 10, total: 300, custom: false, maxStock: 4 },
      9,
      0,
    );
    expect(product).toEqual({ id: 3, name: 'Shirt', type: 'stockable', isCustom: false });
    expect(sku).toEqual({ id: 7, sale_price: 150, cost_price: 150, tax_percent: 5, discount_percent: 10, sku: 'PKG-ITEM', isCustom: false, stock_qty: 4 });
    expect(quantity).toBe(2);
  });

  it('custom lines of one package get distinct ids and no stock limit', () => {
    const item = { productId: null, skuId: null, name: 'Wrap', qty: 1, price: 20, tax: 0, discount: 0, total: 20, custom: true, maxStock: null };
    const a = packageLineRecords(item, 9, 0);
    const b = packageLineRecords(item, 9, 1);
    expect(a.sku.id).not.toBe(b.sku.id);
    expect(a.product.type).toBe('service');
    expect(a.sku).not.toHaveProperty('stock_qty');
  });
});

it.each([
  [{ qty: 2, price: 150, discount: 0, tax: 0 }, 300],
  [{ qty: 2, price: 150, discount: 10, tax: 0 }, 270],
  [{ qty: 2, price: 150, discount: 10, tax: 5 }, 283.5],
  [{ qty: -1, price: 99.99, discount: 0, tax: 0 }, -99.99],
  [{ qty: 3, price: 0.1, discount: 0, tax: 0 }, 0.3],
])('lineDisplayTotal %o = %d', (line, expected) => {
  expect(lineDisplayTotal(line)).toBe(expected);
});

describe('isLineLocked', () => {
  it.each([
    ['a sold line of a paid invoice', {}, 'Paid', true],
    ['a sold line of a partial invoice', {}, 'partial', true],
    ['a sold line of a processing invoice', {}, 'processing', true],
    ['a return line of a paid invoice', { isReturn: true }, 'paid', false],
    ['a replacement line of a paid invoice', { isReplace: true }, 'paid', false],
    ['a line of a held invoice', {}, 'hold', false],
    ['a line of a new invoice', {}, 'Draft', false],
  ])('%s', (_name, line, status, expected) => {
    expect(isLineLocked(line, status)).toBe(expected);
  });
});

it('returnTotal sums the negative lines only, null without any', () => {
  expect(returnTotal([{ qty: 2, price: 10 }])).toBeNull();
  expect(returnTotal([{ qty: 2, price: 10 }, { qty: -1, price: 0.1 }, { qty: -2, price: 0.1 }])).toBe(0.3);
});

it('patchStock takes the on-hand of the active branch for the SKUs a save moved', () => {
  const rows = [entry({ id: 7, stock_qty: 5 }), entry({ id: 8, stock_qty: 5 }), entry({ id: 7, isPackage: true, stock_qty: 0 })];
  const patched = patchStock(rows, [{ skuId: 7, branchId: 1, onHand: 3 }, { skuId: 8, branchId: 2, onHand: 0 }], 1);
  expect(patched.map((e) => e.stock_qty)).toEqual([3, 5, 0]);
});

describe('placeLine', () => {
  it.each([
    ['Shop 1 Mall Road', 'Lahore', 'Shop 1 Mall Road, Lahore'],
    ['Shop 1 Mall Road', '', 'Shop 1 Mall Road'],
    ['Shop 1 Mall Road', '  ', 'Shop 1 Mall Road'],
    ['Shop 1 Mall Road', null, 'Shop 1 Mall Road'],
  ])('%s + %j', (address, city, shown) => {
    expect(placeLine(address, city)).toBe(shown);
  });
});
