import { describe, expect, it } from 'vitest';
import { cents, entryQuantity, newRow, rowProfit, skuInputOf, toggleOption } from './master';

describe('the profit figure of a row', () => {
  const row = (sale: string, cost: string, discount: string, discountType: string, overhead: string, overheadType: string) => ({
    sale_price: sale,
    cost_price: cost,
    discount_percent: discount,
    discount_type: discountType,
    overhead_cost: overhead,
    overhead_type: overheadType,
  });
  it.each([
    ['10 % discount, 5 fixed overhead', row('100', '60', '10', 'percent', '5', 'fixed'), '25.00'],
    ['fixed discount, percent overhead', row('100', '60', '10', 'fixed', '5', 'percent'), '25.00'],
    ['a loss', row('50', '60', '0', 'percent', '0', 'fixed'), '-10.00'],
    ['exact cents, no float drift', row('0.3', '0.1', '0', 'percent', '0.1', 'fixed'), '0.10'],
    ['a third of a cent rounds', row('10.01', '0', '33.3333', 'percent', '0', 'fixed'), '6.67'],
    ['blank and text count as 0', row('', 'abc', '', 'percent', '', 'fixed'), '0.00'],
  ])('%s', (_what, figures, profit) => {
    expect(rowProfit(figures)).toBe(profit);
  });

  it.each([
    ['12.345', 1235],
    ['-0.005', -1],
    ['.5', 50],
    ['7.', 700],
    ['1e3', 0],
    ['', 0],
  ])('"%s" is %i cents', (text, value) => {
    expect(cents(text)).toBe(value);
  });
});

describe('options on a row', () => {
  const options = [
    { id: 1, attribute_id: 10 }, // Red
    { id: 2, attribute_id: 10 }, // Blue
    { id: 3, attribute_id: 20 }, // XL
  ];
  it.each([
    [[], 1, [1]],
    [[1], 2, [2]], // a second colour replaces the first
    [[1], 3, [1, 3]],
    [[1, 3], 1, [3]], // chosen again: removed
  ])('%j with %i gives %j', (chosen, option, result) => {
    expect(toggleOption(chosen, option, options)).toEqual(result);
  });
});

describe('what a save sends', () => {
  it('sends a stored row by id without the types it does not show, a new row with them', () => {
    const stored = { ...newRow(1), id: 41, sku: 'SH-01', sale_price: ' 150 ' };
    expect(skuInputOf(stored)).toEqual({
      id: 41,
      sku: 'SH-01',
      cost_price: '0',
      sale_price: '150',
      tax_percent: '0',
      discount_percent: '0',
      overhead_cost: '0',
      option_ids: [],
    });
    expect(skuInputOf(newRow(2))).toMatchObject({ tax_type: 'percent', discount_type: 'percent', overhead_type: 'fixed' });
    expect(skuInputOf(newRow(2))).not.toHaveProperty('id');
  });
});

describe('the quick entry quantity', () => {
  it.each([
    ['5', 5],
    ['-3', -3],
    ['2.5', 2.5],
    ['0', null],
    ['0.0', null],
    ['', null],
    ['abc', null],
    ['1e3', null],
  ])('"%s" is %s', (text, value) => {
    expect(entryQuantity(text)).toBe(value);
  });
});
