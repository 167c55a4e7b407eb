import { describe, expect, it } from 'vitest';
import { MAX_SIDE, planPicture, UNREADABLE, WRONG_TYPE } from './picture';

describe('planPicture', () => {
  it.each([
    // type, width, height, plan
    ['image/png', 512, 512, { kind: 'keep' }],
    ['image/jpeg', 300, 200, { kind: 'keep' }],
    ['image/png', 1024, 768, { kind: 'scale', width: 512, height: 384, as: 'image/png' }],
    ['image/jpeg', 600, 4000, { kind: 'scale', width: 77, height: 512, as: 'image/jpeg' }],
    ['image/webp', 513, 513, { kind: 'scale', width: 512, height: 512, as: 'image/webp' }],
    // A canvas writes no GIF.
    ['image/gif', 800, 600, { kind: 'scale', width: 512, height: 384, as: 'image/png' }],
    ['image/gif', 100, 100, { kind: 'keep' }],
    // A sliver keeps at least one pixel.
    ['image/png', 20000, 3, { kind: 'scale', width: 512, height: 1, as: 'image/png' }],
  ])('%s of %i x %i', (type, width, height, plan) => {
    expect(planPicture(type, width, height)).toEqual(plan);
  });

  it('never plans a side past the limit', () => {
    for (const [w, h] of [[1025, 1024], [513, 1], [99999, 99998]]) {
      const plan = planPicture('image/png', w, h);
      expect(plan.kind).toBe('scale');
      if (plan.kind === 'scale') expect(Math.max(plan.width, plan.height)).toBe(MAX_SIDE);
    }
  });

  it.each([
    ['image/svg+xml', 10, 10, WRONG_TYPE],
    ['image/bmp', 10, 10, WRONG_TYPE],
    ['application/pdf', 10, 10, WRONG_TYPE],
    ['', 10, 10, WRONG_TYPE],
    ['image/png', 0, 10, UNREADABLE],
  ])('refuses %s', (type, width, height, message) => {
    expect(planPicture(type, width, height)).toEqual({ kind: 'refuse', message });
  });
});
