import { describe, expect, it } from 'vitest';
import { checkCustom, customRecords, customTotal, EMPTY_FIELDS, formulaPreview, INVALID_AMOUNT } from './customEntry';

const glass = { ...EMPTY_FIELDS, name: ' Glass Cutting ', length: '2.5', width: '4', unit: 'ft²', rate: '100' };

describe('the area service', () => {
  it('names the line with its formula and prices it length × width × rate', () => {
    expect(checkCustom('area', glass)).toEqual({
      ok: true,
      name: 'Glass Cutting (2.5 × 4 = 10.00 ft² @ Rs 100/ft²)',
      price: 1000,
      unit: 'ft²',
      sku: 'AREA-SRV',
    });
  });

  it.each([
    ['length and width set', glass, 'Formula Preview:  Glass Cutting  (2.5 × 4 = 10.00 ft² @ Rs 100)'],
    ['no name, no rate', { ...glass, name: '', rate: '' }, 'Formula Preview: Service (2.5 × 4 = 10.00 ft² @ Rs 0)'],
    ['area rounded to the cent', { ...glass, length: '1.005', width: '1' }, 'Formula Preview:  Glass Cutting  (1.005 × 1 = 1.01 ft² @ Rs 100)'],
    ['width 0', { ...glass, width: '0' }, null],
    ['length missing', { ...glass, length: '' }, null],
  ])('preview: %s', (_name, fields, expected) => {
    expect(formulaPreview(fields)).toBe(expected);
  });

  it('total is exact to the cent', () => {
    expect(customTotal('area', { ...glass, length: '0.1', width: '0.2', rate: '3' })).toBe(0.06);
    expect(customTotal('area', { ...glass, length: 'x' })).toBe(0);
  });
});

describe('checkCustom refuses', () => {
  it.each([
    ['simple without unit', 'simple', { ...EMPTY_FIELDS, name: 'Fix', price: '10' }, { ok: false, missing: true }],
    ['simple with a blank name', 'simple', { ...EMPTY_FIELDS, name: '  ', price: '10', unit: 'pcs' }, { ok: false, missing: true }],
    ['area without rate', 'area', { ...glass, rate: '' }, { ok: false, missing: true }],
    ['a negative price', 'simple', { ...EMPTY_FIELDS, name: 'Fix', price: '-5', unit: 'pcs' }, { ok: false, missing: false, message: INVALID_AMOUNT }],
    ['a price typed as words', 'simple', { ...EMPTY_FIELDS, name: 'Fix', price: 'ten', unit: 'pcs' }, { ok: false, missing: false, message: INVALID_AMOUNT }],
    ['a width of 0', 'area', { ...glass, width: '0' }, { ok: false, missing: false, message: INVALID_AMOUNT }],
    ['a negative rate', 'area', { ...glass, rate: '-1' }, { ok: false, missing: false, message: INVALID_AMOUNT }],
  ] as const)('%s', (_name, tab, fields, expected) => {
    expect(checkCustom(tab, fields)).toEqual(expected);
  });

  it('takes a simple item with price 0 and a unit not among the suggestions', () => {
    expect(checkCustom('simple', { ...EMPTY_FIELDS, name: 'Gift wrap', price: '0', unit: 'roll' })).toEqual({
      ok: true,
      name: 'Gift wrap',
      price: 0,
      unit: 'roll',
      sku: 'CUSTOM-ITEM',
    });
  });
});

describe('customRecords', () => {
  it('makes service records with ids of their own, even within one millisecond', () => {
    const entry = { ok: true, name: 'Fix', price: 10, unit: 'pcs', sku: 'CUSTOM-ITEM' } as const;
    const first = customRecords(entry, 5_000_000);
    const second = customRecords(entry, 5_000_000);
    expect(first.product).toMatchObject({ id: 'CUSTOM-5000000', type: 'service', isCustom: true, name: 'Fix' });
    expect(first.sku).toMatchObject({ id: 'VAR-5000000', sku: 'CUSTOM-ITEM', sale_price: 10, qty: 1, unit_name: 'pcs', isCustom: true });
    expect(second.sku.id).not.toBe(first.sku.id);
  });
});

