import { describe, expect, it } from 'vitest';
import {
  addReturnItem,
  addToCart,
  cartFromStored,
  INVOICE_LOCKED,
  LINE_OVER_LIMIT,
  NEGATIVE_SALE_QTY,
  NO_STOCK,
  PRICE_OVER_LIMIT,
  removeItem,
  SELECT_VARIANT,
  STOCK_LIMIT_EXCEEDED,
  toNumber,
  toWireLines,
  updateItemDiscount,
  updatePrice,
  updateQty,
  updateTax,
  type CartContext,
  type CartLine,
  type CartResult,
  type ReturnStage,
  type StoredLine,
} from './cart';

const shirt = { id: 1, name: 'Shirt', type: 'stockable', unit_name: 'Pcs' };
const shirtSku = { id: 11, sku: 'SH-M', sale_price: '250.50', cost_price: 100, tax_percent: 5, discount_percent: '0', current_stock: 2 };
const repair = { id: 2, name: 'Repair', type: 'service' };
const repairSku = { id: 21, sku: 'RP', sale_price: 300, current_stock: 0 };

const ctx = (returnStage: ReturnStage = 'normal', status = 'Draft'): CartContext => ({
  status,
  returnStage,
  invoiceNumber: 'BR00007',
});

function cartOf(result: CartResult): CartLine[] {
  if (!result.ok) throw new Error(`refused: ${result.popup ?? result.log ?? '(silently)'}`);
  return result.cart;
}

// Adds the same SKU n times, stopping at the first refusal.
function addTimes(start: CartLine[], n: number, product: object, sku: object, c: CartContext) {
  let cart = start;
  let last: CartResult = { ok: true, cart };
  for (let i = 0; i < n && last.ok; i++) {
    last = addToCart(cart, product as Record<string, unknown>, sku as Record<string, unknown>, 1, c);
    if (last.ok) cart = last.cart;
  }
  return { cart, last };
}

const storedShirt: StoredLine = {
  productId: 1,
  skuId: 11,
  name: 'Shirt',
  qty: 1,
  price: 250.5,
  tax: 0,
  discount: 0,
  costPrice: 100,
  total: 250.5,
  custom: false,
  maxStock: 1,
};

describe('addToCart', () => {
  it('makes a line from the product and SKU records', () => {
    const [line] = cartOf(addToCart([], shirt, shirtSku, 1, ctx()));
    expect(line).toMatchObject({
      id: 1,
      variant_id: 11,
      name: 'Shirt',
      displayName: 'Shirt',
      type: 'stockable',
      unit_name: 'Pcs',
      cost_price: 100,
      qty: 1,
      price: 250.5,
      total: 250.5,
      tax: 5,
      discount: 0,
      sku: 'SH-M',
      max_stock: 2,
      isReturn: false,
      isReplace: false,
      referenceInvoice: null,
      sold_qty: 1,
      returned_qty: 0,
    });
  });

  it.each([
    ['sale_price not a number', { id: 5, sale_price: 'abc' }, { price: 0, sku: 'N/A', max_stock: 0 }],
    ['stock from stock_qty', { id: 5, sale_price: 10, stock_qty: 4 }, { max_stock: 4 }],
    ['current_stock before stock_qty', { id: 5, current_stock: 3, stock_qty: 9 }, { max_stock: 3 }],
    ['purchase price before cost', { id: 5, purchase_price: 0, cost_price: 7 }, { cost_price: 7 }],
  ])('%s', (_name, sku, expected) => {
    const [line] = cartOf(addToCart([], { id: 9, name: 'X' }, sku, 1, ctx()));
    expect(line).toMatchObject(expected);
  });

  it('merges the same stockable SKU and refuses beyond its stock, keeping the old quantity', () => {
    const twice = addTimes([], 2, shirt, shirtSku, ctx());
    expect(twice.cart).toHaveLength(1);
    expect(twice.cart[0]).toMatchObject({ qty: 2, total: 501, sold_qty: 2 });

    const third = addToCart(twice.cart, shirt, shirtSku, 1, ctx());
    expect(third).toEqual({ ok: false, popup: STOCK_LIMIT_EXCEEDED });
    expect(twice.cart[0].qty).toBe(2);
  });

  it('merges a service SKU with no stock limit', () => {
    const { cart, last } = addTimes([], 2, repair, repairSku, ctx());
    expect(last.ok).toBe(true);
    expect(cart).toHaveLength(1);
    expect(cart[0].qty).toBe(2);
  });

  it('in return mode adds -1 then -2 with no limit', () => {
    const { cart, last } = addTimes([], 5, shirt, shirtSku, ctx('return', 'paid'));
    expect(last.ok).toBe(true);
    expect(cart).toHaveLength(1);
    expect(cart[0]).toMatchObject({ qty: -5, isReturn: true, referenceInvoice: 'BR00007', returned_qty: 1 });
  });

  it('in replacement mode never raises the line already on the opened invoice', () => {
    const opened = cartFromStored([storedShirt]);
    const once = cartOf(addToCart(opened, shirt, shirtSku, 1, ctx('replace', 'paid')));
    expect(once).toHaveLength(2);
    expect(once[1]).toMatchObject({ qty: 1, isReplace: true, isReturn: false });

    const twice = cartOf(addToCart(once, shirt, shirtSku, 1, ctx('replace', 'paid')));
    expect(twice).toHaveLength(2);
    expect(twice[0].qty).toBe(1);
    expect(twice[1].qty).toBe(2);
  });

  it('keeps sale, return and replacement lines of one SKU apart', () => {
    let cart = cartOf(addToCart([], shirt, shirtSku, 1, ctx('normal')));
    cart = cartOf(addToCart(cart, shirt, shirtSku, 1, ctx('return')));
    cart = cartOf(addToCart(cart, shirt, shirtSku, 1, ctx('replace')));
    expect(cart.map((l) => [l.qty, l.isReturn, l.isReplace])).toEqual([
      [1, false, false],
      [-1, true, false],
      [1, false, true],
    ]);
  });

  it.each([
    ['paid', 'normal', { ok: false, log: INVOICE_LOCKED }],
    ['PARTIAL', 'normal', { ok: false, log: INVOICE_LOCKED }],
    ['Processing', 'normal', { ok: false, log: INVOICE_LOCKED }],
    ['paid', 'return', 'added'],
    ['hold', 'normal', 'added'],
    ['Draft', 'normal', 'added'],
  ] as const)('status %s in %s mode', (status, stage, expected) => {
    const result = addToCart([], shirt, shirtSku, 1, ctx(stage, status));
    if (expected === 'added') expect(cartOf(result)).toHaveLength(1);
    else expect(result).toEqual(expected);
  });

  it('asks for a variant when no SKU is given', () => {
    expect(addToCart([], shirt, null, 1, ctx())).toEqual({ ok: false, popup: SELECT_VARIANT });
  });

  it.each([[0], ['abc'], [Number.NaN]])('refuses the quantity %s', (quantity) => {
    expect(addToCart([], shirt, shirtSku, quantity, ctx()).ok).toBe(false);
  });

  it('marks a custom entry so it needs no ids', () => {
    const product = { id: 'CUSTOM-1700', name: 'Gift wrap', type: 'service', isCustom: true };
    const sku = { id: 'VAR-1700', sku: 'CUSTOM-ITEM', sale_price: 50, isCustom: true };
    const cart = cartOf(addToCart([], product, sku, 1, ctx()));
    expect(cart[0]).toMatchObject({ id: 'CUSTOM-1700', variant_id: 'VAR-1700', custom: true, type: 'service' });
    expect(toWireLines(cart, 'normal')[0]).toEqual({
      productId: null,
      skuId: null,
      name: 'Gift wrap',
      qty: 1,
      price: 50,
      tax: 0,
      discount: 0,
      isReturn: false,
      isReplace: false,
      custom: true,
    });
  });
});

describe('line edits', () => {
  const sale = cartOf(addToCart([], shirt, shirtSku, 1, ctx()));
  const withReturn = cartOf(addToCart(sale, shirt, shirtSku, 1, ctx('return')));

  it.each([
    ['return line 3 stores -3', withReturn, 1, '3', { qty: -3, total: -751.5 }],
    ['return line -3 stores -3', withReturn, 1, -3, { qty: -3 }],
    ['sale line within stock', sale, 0, '2', { qty: 2, total: 501 }],
    ['empty counts as 0', sale, 0, '', { qty: 0, total: 0 }],
  ])('updateQty: %s', (_name, cart, index, typed, expected) => {
    expect(cartOf(updateQty(cart, index, typed))[index]).toMatchObject(expected);
  });

  it('updateQty beyond max_stock says "No stock!" and changes nothing', () => {
    expect(updateQty(sale, 0, 3)).toEqual({ ok: false, popup: NO_STOCK });
  });

  it('updateQty keeps a line returned earlier on an opened invoice negative', () => {
    const opened = cartFromStored([{ ...storedShirt, qty: -1, total: -250.5, maxStock: 0 }]);
    expect(cartOf(updateQty(opened, 0, '2'))[0]).toMatchObject({ qty: -2, total: -501 });
  });

  it('updateQty on a service line has no limit', () => {
    const cart = cartOf(addToCart([], repair, repairSku, 1, ctx()));
    expect(cartOf(updateQty(cart, 0, 40))[0].qty).toBe(40);
  });

  it('an opened line may keep its own quantity on top of what is left in stock', () => {
    const opened = cartFromStored([{ ...storedShirt, qty: 3, maxStock: 0 }]);
    expect(cartOf(updateQty(opened, 0, 3))[0].qty).toBe(3);
    expect(updateQty(opened, 0, 4)).toEqual({ ok: false, popup: NO_STOCK });
    const unlimited = cartFromStored([{ ...storedShirt, maxStock: null }]);
    expect(cartOf(updateQty(unlimited, 0, 1000))[0].qty).toBe(1000);
  });

  it.each([
    ['price', updatePrice, '99.90', { price: 99.9, total: 99.9 }],
    ['tax', updateTax, '17', { tax: 17 }],
    ['discount', updateItemDiscount, 12.5, { discount: 12.5 }],
  ] as const)('sets the %s', (_name, edit, typed, expected) => {
    expect(cartOf(edit(sale, 0, typed))[0]).toMatchObject(expected);
  });

  // Refusals the cashier must see, with the reason: a minus typed on a sale
  // line (it used to turn silently positive) and amounts past the limit.
  it.each([
    ['a negative quantity on a sale line', updateQty, sale, '-5', NEGATIVE_SALE_QTY],
    ['a price past the limit', updatePrice, sale, '99999999999999', PRICE_OVER_LIMIT],
    ['a price at the limit on a line of 2', updatePrice, cartOf(updateQty(sale, 0, 2)), '1000000000000', LINE_OVER_LIMIT],
  ] as const)('refuses %s with its reason', (_name, edit, cart, typed, popup) => {
    expect(edit(cart, 0, typed)).toEqual({ ok: false, popup });
  });

  it.each([
    ['negative price', updatePrice, '-1'],
    ['price as text', updatePrice, '12abc'],
    ['tax above 100', updateTax, 101],
    ['negative discount', updateItemDiscount, -5],
    ['quantity as text', updateQty, 'two'],
  ] as const)('refuses a %s', (_name, edit, typed) => {
    expect(edit(sale, 0, typed).ok).toBe(false);
  });

  it.each([
    ['updateQty', (c: CartLine[]) => updateQty(c, 5, 1)],
    ['updatePrice', (c: CartLine[]) => updatePrice(c, -1, 1)],
    ['updateTax', (c: CartLine[]) => updateTax(c, 9, 1)],
    ['removeItem', (c: CartLine[]) => removeItem(c, 3)],
  ])('%s on an index with no line leaves the cart as it was', (_name, edit) => {
    expect(cartOf(edit(withReturn))).toEqual(withReturn);
  });

  it('removeItem drops only that line', () => {
    expect(cartOf(removeItem(withReturn, 0))).toEqual([withReturn[1]]);
  });

  it('addReturnItem appends a negative return line with its reference', () => {
    const cart = cartOf(addReturnItem(sale, sale[0], 2, 'BR00003'));
    expect(cart[1]).toMatchObject({ qty: -2, total: -501, isReturn: true, referenceInvoice: 'BR00003' });
    expect(cart[0]).toBe(sale[0]);
  });
});

describe('the wire', () => {
  it('writes an earlier return of an opened invoice as a return line only in normal mode', () => {
    const opened = cartFromStored([storedShirt, { ...storedShirt, qty: -1, total: -250.5 }]);
    expect(toWireLines(opened, 'normal').map((l) => l.isReturn)).toEqual([false, true]);
    expect(toWireLines(opened, 'return').map((l) => l.isReturn)).toEqual([false, false]);
  });

  it('sends ids only when they are whole positive numbers', () => {
    const odd = cartFromStored([{ ...storedShirt, productId: 'CUSTOM-5', skuId: 'VAR-5' }]);
    expect(toWireLines(odd, 'normal')[0]).toMatchObject({ productId: null, skuId: null });
  });
});

describe('toNumber', () => {
  it.each([
    [3, 3],
    ['12.5', 12.5],
    [' 7 ', 7],
    ['.5', 0.5],
    ['1e3', 1000],
  ])('%j -> %s', (value, expected) => expect(toNumber(value)).toBe(expected));
  it.each([['0x10'], ['12abc'], ['Infinity'], [''], [null], [Number.POSITIVE_INFINITY]])('%j is no number', (value) =>
    expect(toNumber(value)).toBeNaN(),
  );
});
