import { describe, expect, it } from 'vitest';
import { visibleWindow } from './virtualRows';

describe('visibleWindow', () => {
  it.each([
    { why: 'the top of a long list', top: 0, viewport: 340, count: 500_000, window: { first: 0, end: 12 } },
    { why: 'scrolled into the middle', top: 340_000, viewport: 340, count: 500_000, window: { first: 9998, end: 10012 } },
    { why: 'the bottom', top: 16_999_660, viewport: 340, count: 500_000, window: { first: 499988, end: 500000 } },
    { why: 'a short list', top: 0, viewport: 340, count: 3, window: { first: 0, end: 3 } },
    { why: 'no rows', top: 0, viewport: 340, count: 0, window: { first: 0, end: 0 } },
    { why: 'a scroll position left over from a longer list', top: 50_000, viewport: 340, count: 3, window: { first: 2, end: 3 } },
  ])('$why', ({ top, viewport, count, window }) => {
    expect(visibleWindow(top, viewport, 34, count, 2)).toEqual(window);
  });
});
