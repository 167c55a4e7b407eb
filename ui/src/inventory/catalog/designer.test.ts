import { describe, expect, it } from 'vitest';
import type { AttributeOption, SkuDetail, SkuSegment } from '../../lib/commands';
import {
  applyComposed,
  blankRow,
  categoryLabel,
  composeRequest,
  designerTitle,
  figureOf,
  modeLabel,
  productForm,
  rowOf,
  skuInputs,
  toggleOption,
  type DesignRow,
} from './designer';

const segment = (id: string, len: number, enabled = true): SkuSegment => ({ id, label: id, len, pos: 0, enabled });

describe('designer title', () => {
  it.each([
    [[], 'PRODUCTION ENGINE (DEFAULT)'],
    [[segment('product', 5), segment('brand', 2), segment('category', 2)], 'PRODUCTION ENGINE (5-2-2)'],
    [[segment('product', 5), segment('brand', 2, false), segment('attr_1', 0)], 'PRODUCTION ENGINE (5-0)'],
    [[segment('product', 5, false)], 'PRODUCTION ENGINE ()'],
  ])('%j', (segments, title) => {
    expect(designerTitle(segments)).toBe(title);
  });

  it('marks composed and manual rows', () => {
    expect(modeLabel({ isManual: false })).toBe('(A)');
    expect(modeLabel({ isManual: true })).toBe('(M)');
  });

  it('marks a category under another once, whatever its depth', () => {
    expect(categoryLabel({ name: 'Shoes', parent_id: null })).toBe('Shoes');
    expect(categoryLabel({ name: 'Boots', parent_id: 9 })).toBe('— Boots');
  });
});

const option = (id: number, attribute_id: number): AttributeOption => ({ id, attribute_id, value: `v${id}`, code: null });
const OPTIONS = [option(1, 10), option(2, 10), option(3, 20)];

describe('toggleOption', () => {
  it.each([
    [[], 1, [1]],
    [[1], 1, []],
    // A second option of the same type replaces the first; other types stay.
    [[1, 3], 2, [3, 2]],
    [[2], 3, [2, 3]],
  ])('%j + %i', (chosen, clicked, result) => {
    expect(toggleOption(chosen, OPTIONS.find((o) => o.id === clicked)!, OPTIONS)).toEqual(result);
  });
});

describe('composed codes', () => {
  const rows = (): DesignRow[] => {
    const a = { ...blankRow(), option_ids: [1] };
    const b = { ...blankRow(), isManual: true, sku: 'HAND-1' };
    const c = { ...blankRow(), option_ids: [2, 3] };
    return [a, b, c];
  };

  it('asks for the composed rows only, and fills exactly those', () => {
    const before = rows();
    const request = composeRequest(before);
    expect(request.rows).toEqual([[1], [2, 3]]);
    const after = applyComposed(before, request, ['0000101', '0000102']);
    expect(after.map((row) => row.sku)).toEqual(['0000101', 'HAND-1', '0000102']);
  });

  it('leaves a row that changed while the answer was on its way', () => {
    const before = rows();
    const request = composeRequest(before);
    const changed = before.map((row, i) => (i === 0 ? { ...row, option_ids: [2] } : i === 2 ? { ...row, isManual: true } : row));
    const after = applyComposed(changed, request, ['0000101', '0000102']);
    expect(after.map((row) => row.sku)).toEqual(['', 'HAND-1', '']);
  });

  it('leaves the rows alone when nothing changes, and ignores removed rows', () => {
    const before = rows();
    const request = composeRequest(before);
    const filled = applyComposed(before, request, ['A', 'B']);
    expect(applyComposed(filled, request, ['A', 'B'])).toBe(filled);
    const shorter = filled.slice(1);
    expect(applyComposed(shorter, request, ['X', 'Y']).map((row) => row.sku)).toEqual(['HAND-1', 'Y']);
  });
});

const stored = (over: Partial<SkuDetail> = {}): SkuDetail => ({
  id: 41,
  sku: 'KET-1',
  cost_price: 150,
  sale_price: 250.5,
  wholesale_price: null,
  online_price: 240,
  tax_percent: 0,
  discount_percent: 0,
  overhead_cost: 0,
  tax_type: 'percent',
  discount_type: 'percent',
  overhead_type: 'fixed',
  digital_file_url: null,
  has_image: true,
  option_ids: [1],
  variant_label: 'v1',
  net: '100.50',
  profit: '100.50',
  ...over,
});

describe('what a save sends', () => {
  it('keeps a stored SKU by id and leaves out what was not changed', () => {
    const row = rowOf(stored());
    expect(row.isManual).toBe(true);
    expect(row.prices.wholesale_price).toBe('');
    expect(skuInputs([row])).toEqual([{ id: 41, sku: 'KET-1', option_ids: [1] }]);
  });

  it('sends changed figures as typed, a cleared one as "", and a chosen picture', () => {
    const row = rowOf(stored());
    row.prices.sale_price = '260.10';
    row.prices.online_price = '';
    row.picture = 'data:image/png;base64,AAAA';
    row.pictureChanged = true;
    expect(skuInputs([row])).toEqual([
      { id: 41, sku: 'KET-1', option_ids: [1], sale_price: '260.10', online_price: '', image: 'data:image/png;base64,AAAA' },
    ]);
  });

  it('sends a new row whole, without id and with no picture unless one was chosen', () => {
    const row = { ...blankRow(), sku: '000010101', option_ids: [1, 3] };
    expect(skuInputs([row])).toEqual([
      {
        sku: '000010101',
        option_ids: [1, 3],
        cost_price: '0',
        overhead_cost: '0',
        sale_price: '0',
        wholesale_price: '0',
        online_price: '0',
        tax_percent: '0',
        discount_percent: '0',
        digital_file_url: '',
        image: '',
      },
    ]);
  });

  it('sends choices as ids, none as null', () => {
    expect(
      productForm({ name: 'Kettle', product_code: '00010', type: 'service', category_id: '4', brand_id: '', unit_id: '2' }),
    ).toEqual({ name: 'Kettle', product_code: '00010', type: 'service', category_id: 4, brand_id: null, unit_id: 2 });
  });

  it('reads typed figures for the net figure', () => {
    expect(figureOf('')).toBe(0);
    expect(figureOf(' 12.50 ')).toBe(12.5);
    expect(figureOf('-3')).toBe(-3);
    expect(figureOf('12a')).toBeNull();
  });
});
