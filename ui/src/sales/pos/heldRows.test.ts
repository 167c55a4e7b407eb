import { describe, expect, it } from 'vitest';
import type { PosEntry, PosSearchResult } from '../posApi';
import { answerFromHeld, holdable, searchNeedle, type HeldAnswer } from './heldRows';

function entry(id: number, sku: string, name: string, variant = ''): PosEntry {
  return {
    id,
    product_id: id,
    sku,
    variant_label: variant,
    displayName: variant ? `${name} (${variant})` : name,
    sale_price: 100,
    cost_price: 60,
    purchase_price: 60,
    tax_percent: 0,
    discount_percent: 0,
    unit_name: 'pcs',
    stock_qty: 5,
    cleanSku: searchNeedle(sku),
    isPackage: false,
    parentProduct: { id, name, type: 'product', unit_name: 'pcs' },
  };
}

// The core's complete answer for "2499" (panel order kept): a shirt in sizes,
// a second code starting with 24995, and a name that holds "2499" only in
// its variant label.
const rows = [
  entry(1, '24995', 'Cap'),
  entry(2, '24995-1', 'Cap Large'),
  entry(3, '24999-S', 'Shirt', 'S'),
  entry(4, '24999-XL', 'Shirt', 'XL'),
  entry(5, 'MUG-1', 'Mug', 'Batch 24999-S2'),
];
const answer = (entries: PosEntry[], more = false): PosSearchResult => ({ entries, more, exact: null, exactIsPrefix: false, serviceCode: null });
const held = (needle: string, result: PosSearchResult, tab: 'product' | 'service' = 'product', branchId = 1): HeldAnswer => ({
  tab,
  branchId,
  needle,
  result,
});

describe('answerFromHeld', () => {
  const complete = [held('2499', answer(rows))];

  it.each<[string, string, number | null, boolean, number[]]>([
    // text, then: the exact row's id (null: no local answer), whether another code starts with it, the rows kept
    ['a code no other starts with', '24999-XL', 4, false, [4]],
    ['typed in another case and padded, as the core cleans it', '  24999-xl ', 4, false, [4]],
    ['a code that starts a longer one waits as the core says', '24995', 1, true, [1, 2]],
    ['another row holding the code in its label stays among the rows', '24999-S', 3, false, [3, 5]],
    ['a text held only across name and code has no exact code', 'Shirt 24999-S', null, false, []],
    ['a text with no exact code is left to the core', '24999', null, false, []],
    ['a text the held rows do not cover is left to the core', '2', null, false, []],
  ])('%s', (_what, text, exactId, prefix, kept) => {
    const got = answerFromHeld(complete, 'product', 1, text);
    if (exactId === null) {
      expect(got).toBeNull();
      return;
    }
    expect(got?.exact?.id).toBe(exactId);
    expect(got?.exactIsPrefix).toBe(prefix);
    expect(got?.entries.map((e) => e.id)).toEqual(kept);
    expect(got?.more).toBe(false);
  });

  it.each<[string, HeldAnswer[]]>([
    ['an incomplete answer (more rows in the core)', [held('2499', answer(rows, true))]],
    ['another tab', [held('2499', answer(rows), 'service')]],
    ['another branch (other stock figures)', [held('2499', answer(rows), 'product', 2)]],
    ['a held text that is not within the new one', [held('2498', answer(rows))]],
    ['nothing held', []],
  ])('answers nothing from %s', (_what, from) => {
    expect(answerFromHeld(from, 'product', 1, '24999-XL')).toBeNull();
  });

  it('never answers the packages tab or an empty text', () => {
    expect(answerFromHeld([held('2499', answer(rows))], 'package', 1, '24999-XL')).toBeNull();
    expect(answerFromHeld(complete, 'product', 1, '   ')).toBeNull();
    expect(holdable('package', answer(rows))).toBe(false);
    expect(holdable('product', answer(rows, true))).toBe(false);
    expect(holdable('service', answer(rows))).toBe(true);
  });
});
