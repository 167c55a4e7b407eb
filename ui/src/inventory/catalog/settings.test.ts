import { describe, expect, it } from 'vitest';
import type { Category, SkuSegment } from '../../lib/commands';
import { parentChoices, segmentNumber, segmentsByPosition, treeLabel, underLimit } from './settings';

const category = (id: number, level: number, parent_id: number | null): Category => ({
  id,
  name: `L${level}`,
  code: null,
  parent_id,
  is_serial_enabled: 0,
  is_expiry_enabled: 0,
  level,
});

// One branch five levels deep, depth first as the core lists it.
const TREE = [category(1, 1, null), category(2, 2, 1), category(3, 3, 2), category(4, 4, 3), category(5, 5, 4)];

describe('category tree', () => {
  it('offers levels 1 to 4 as parents, marked once per level', () => {
    expect(parentChoices(TREE)).toEqual([
      { id: 1, label: '— L1' },
      { id: 2, label: '— — L2' },
      { id: 3, label: '— — — L3' },
      { id: 4, label: '— — — — L4' },
    ]);
  });

  it('marks tree rows once per level below the root', () => {
    expect(TREE.map(treeLabel)).toEqual(['L1', '— L2', '— — L3', '— — — L4', '— — — — L5']);
  });

  it('lets a category go under a parent of level 4 at most', () => {
    expect(underLimit(null)).toBe(true);
    expect(underLimit(TREE[3])).toBe(true);
    expect(underLimit(TREE[4])).toBe(false);
  });
});

describe('segments', () => {
  it.each([
    ['5', 5],
    [' 12 ', 12],
    ['', 0],
    ['x', 0],
    ['3.7', 3],
  ])('%j is stored as %i', (text, value) => {
    expect(segmentNumber(text)).toBe(value);
  });

  it('lists segments by position, keeping ties in order', () => {
    const seg = (id: string, pos: number): SkuSegment => ({ id, label: id, len: 2, pos, enabled: true });
    expect(segmentsByPosition([seg('a', 3), seg('b', 1), seg('c', 3), seg('d', 2)]).map((s) => s.id)).toEqual([
      'b',
      'd',
      'a',
      'c',
    ]);
  });
});
