import { describe, expect, it } from 'vitest';
import { hasNext, hasPrevious, lastPageWithRows, pageCount, pagesText, rowsText } from './pager';

describe('pager', () => {
  it.each([
    // page, pageSize, shown, total, pages text, rows text, previous, next
    [0, 50, 0, 0, 'Page 1 of 1 · 0 records', 'No records', false, false],
    [0, 50, 50, 120, 'Page 1 of 3 · 120 records', 'Showing 1–50 of 120', false, true],
    [1, 50, 50, 120, 'Page 2 of 3 · 120 records', 'Showing 51–100 of 120', true, true],
    [2, 50, 20, 120, 'Page 3 of 3 · 120 records', 'Showing 101–120 of 120', true, false],
    // Exactly full pages: no empty page after the last.
    [1, 50, 50, 100, 'Page 2 of 2 · 100 records', 'Showing 51–100 of 100', true, false],
  ])('page %i of size %i with %i shown of %i', (page, size, shown, total, pages, rows, previous, next) => {
    expect(pagesText(page, size, total)).toBe(pages);
    expect(rowsText(page, size, shown, total)).toBe(rows);
    expect(hasPrevious(page)).toBe(previous);
    expect(hasNext(page, size, total)).toBe(next);
  });

  it('counts at least one page', () => {
    expect(pageCount(0, 50)).toBe(1);
    expect(pageCount(51, 50)).toBe(2);
  });

  it('steps back to the last page that still has rows after a delete', () => {
    expect(lastPageWithRows(2, 50, 100)).toBe(1);
    expect(lastPageWithRows(2, 50, 0)).toBe(0);
    expect(lastPageWithRows(1, 50, 120)).toBe(1);
  });
});
