import sharedTable from '../../../tests/fixtures/purchase_totals.json';
import { describe, expect, it } from 'vitest';
import type { PurchaseSku } from '../lib/commands';
import { addToBasket, basketFigures, editLine, removeLine, wireLines, type BasketLine } from './basket';

// The table both suites read; the core's stored totals must agree with these.
interface FixtureCase {
  name: string;
  lines: { qty: string; cost: string }[];
  lineTotals: string[];
  total: string;
  totalQty: number;
}
const fixture = sharedTable as unknown as { cases: FixtureCase[] };

const rice: PurchaseSku = { sku_id: 1, sku: 'RICE-5KG', product_name: 'Basmati Rice', base_price: 10.5 };
const tea: PurchaseSku = { sku_id: 2, sku: 'TEA-100', product_name: 'Green Tea', base_price: 4.125 };

function basketOf(lines: { qty: string; cost: string }[]): BasketLine[] {
  let basket: BasketLine[] = [];
  lines.forEach((line, i) => {
    basket = addToBasket(basket, { sku_id: i + 1, sku: `S-${i}`, product_name: `P ${i}`, base_price: 0 });
    basket = editLine(basket, i, 'qty', line.qty);
    basket = editLine(basket, i, 'cost', line.cost);
  });
  return basket;
}

describe('order totals from the shared table', () => {
  it.each(fixture.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const basket = basketOf(c.lines);
    expect(basket.map((line) => line.total)).toEqual(c.lineTotals);
    expect(basketFigures(basket)).toEqual({ totalQty: c.totalQty, payable: c.total });
  });
});

describe('the basket', () => {
  it('choosing the same item again adds one to the whole part of its quantity', () => {
    let basket = addToBasket([], rice);
    expect(basket).toEqual([{ sku_id: 1, sku: 'RICE-5KG', product_name: 'Basmati Rice', qty: '1', cost: '10.5', total: '10.50' }]);
    basket = addToBasket(addToBasket(basket, rice), rice);
    expect(basket).toHaveLength(1);
    expect(basket[0]).toMatchObject({ qty: '3', total: '31.50' });
    basket = addToBasket(editLine(basket, 0, 'qty', '2.5'), rice);
    expect(basket[0]).toMatchObject({ qty: '3', total: '31.50' });
    basket = addToBasket(editLine(basket, 0, 'qty', 'abc'), rice);
    expect(basket[0].qty).toBe('1');
  });

  it.each([
    ['an empty quantity', '', '4.125', '0.00'],
    ['a quantity that is not a number', '2x', '4.125', '0.00'],
    ['an empty cost', '5', '', '0.00'],
    ['a typed cost with blanks', '5', ' 4.125 ', '20.63'],
  ])('%s counts 0 in the subtotal but is kept as typed', (_what, qty, cost, total) => {
    const basket = editLine(editLine(addToBasket([], tea), 0, 'qty', qty), 0, 'cost', cost);
    expect(basket[0]).toMatchObject({ qty, cost, total });
    expect(wireLines(basket)).toEqual([{ skuId: 2, qty, cost }]);
  });

  it('removing a line leaves the others and their figures', () => {
    const basket = editLine(addToBasket(addToBasket([], rice), tea), 1, 'qty', '5');
    expect(basketFigures(basket)).toEqual({ totalQty: 6, payable: '31.13' });
    const left = removeLine(basket, 0);
    expect(left.map((line) => line.sku)).toEqual(['TEA-100']);
    expect(basketFigures(left)).toEqual({ totalQty: 5, payable: '20.63' });
    expect(basketFigures([])).toEqual({ totalQty: 0, payable: '0.00' });
  });
});
