import { describe, expect, it } from 'vitest';
import type { ChartRow } from '../../lib/commands';
import { drawnRows, shownBalance, typeClass, type Level } from './chartModel';

const account = (id: number, fields: Partial<ChartRow> = {}): ChartRow => ({
  id,
  parent_id: null,
  code: String(id),
  name: `A${id}`,
  type: 'asset',
  is_group: false,
  user_id: null,
  account_relation_type: null,
  opening_balance_cents: 0,
  balance: 0,
  rollup: 0,
  child_count: 0,
  depth: 0,
  match: false,
  ...fields,
});

const level = (rows: ChartRow[], total = rows.length): Level => ({ rows, total });

describe('drawnRows', () => {
  const roots = level([account(1, { is_group: true, child_count: 2 }), account(2)]);
  const levels = new Map([
    [1, level([account(11, { is_group: true, child_count: 1 }), account(12)], 3)],
    [11, level([account(111)])],
  ]);

  it('draws the children of expanded accounts only, depth first', () => {
    const drawn = drawnRows(roots, levels, new Set([1, 11]));
    expect(drawn.map((d) => [d.row.id, d.depth])).toEqual([
      [1, 0],
      [11, 1],
      [111, 2],
      [12, 1],
      [2, 0],
    ]);
    expect(drawnRows(roots, levels, new Set([11])).map((d) => d.row.id)).toEqual([1, 2]);
  });

  it('marks a level that is not read to its end', () => {
    const drawn = drawnRows(roots, levels, new Set([1]));
    expect(drawn.find((d) => d.row.id === 12)?.moreAfter).toEqual({ parentId: 1, shown: 2, total: 3 });
    expect(drawn.filter((d) => d.moreAfter !== null)).toHaveLength(1);
  });

  it('never walks a level back into itself', () => {
    const looping = new Map([[1, level([account(1, { is_group: true, child_count: 1 })])]]);
    expect(drawnRows(level([account(1, { is_group: true, child_count: 1 })]), looping, new Set([1]))).toHaveLength(2);
  });
});

describe('row looks', () => {
  it('shows the roll-up of whatever has accounts under it', () => {
    expect(shownBalance(account(1, { is_group: true, balance: 5, rollup: 50 }))).toBe(50);
    expect(shownBalance(account(1, { child_count: 1, balance: 5, rollup: 50 }))).toBe(50);
    expect(shownBalance(account(1, { balance: 5, rollup: 5 }))).toBe(5);
  });

  it.each([
    ['Asset', 'tv-type-asset'],
    ['LIABILITY', 'tv-type-liability'],
    ['capital', 'tv-type-other'],
  ])('colours type %s with %s', (type, cls) => {
    expect(typeClass(type)).toBe(cls);
  });
});
