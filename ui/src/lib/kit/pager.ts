// What the pager says and allows, from the page shown (counted from 0), the
// page size, the rows on this page and all rows that match.

export type PagerText = 'pages' | 'rows';

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

// "Page 2 of 3 · 120 records"
export function pagesText(page: number, pageSize: number, total: number): string {
  return `Page ${page + 1} of ${pageCount(total, pageSize)} · ${total} records`;
}

// "Showing 51–100 of 120", or "No records" for an empty page.
export function rowsText(page: number, pageSize: number, shown: number, total: number): string {
  if (shown === 0) return 'No records';
  const first = page * pageSize + 1;
  return `Showing ${first}–${first + shown - 1} of ${total}`;
}

export function hasPrevious(page: number): boolean {
  return page > 0;
}

export function hasNext(page: number, pageSize: number, total: number): boolean {
  return (page + 1) * pageSize < total;
}

// The page to show after the list changed under it (a delete emptied the last
// page): the last page that still has rows.
export function lastPageWithRows(page: number, pageSize: number, total: number): number {
  return Math.min(page, pageCount(total, pageSize) - 1);
}
