import { Button } from './Button';
import { classes } from './classes';
import { hasNext, hasPrevious, pagesText, rowsText, type PagerText } from './pager';

export interface PagerProps {
  page: number; // from 0
  pageSize: number;
  total: number; // every row that matches
  shown?: number; // rows on this page (the "rows" text); the page size when left out
  onPage: (page: number) => void;
  text?: PagerText; // "Page 1 of N · T records" between the buttons, or "Showing a–b of T" before them
  prevLabel?: string;
  nextLabel?: string;
  busy?: boolean; // both buttons off while a page loads
  className?: string;
}

// The one pager under lists that the core hands out a page at a time.
export function Pager({
  page,
  pageSize,
  total,
  shown,
  onPage,
  text = 'pages',
  prevLabel,
  nextLabel,
  busy = false,
  className,
}: PagerProps) {
  const rows = text === 'rows';
  const previous = (
    <Button small={!rows} disabled={busy || !hasPrevious(page)} onClick={() => onPage(page - 1)}>
      {prevLabel ?? (rows ? 'Previous' : '‹ Prev')}
    </Button>
  );
  const next = (
    <Button small={!rows} disabled={busy || !hasNext(page, pageSize, total)} onClick={() => onPage(page + 1)}>
      {nextLabel ?? (rows ? 'Next' : 'Next ›')}
    </Button>
  );
  const label = (
    <span data-testid="pager">
      {rows ? rowsText(page, pageSize, shown ?? Math.max(0, Math.min(pageSize, total - page * pageSize)), total) : pagesText(page, pageSize, total)}
    </span>
  );
  return (
    <nav className={classes('tv-kit-pager', rows && 'is-rows', className)} aria-label="Pages">
      {rows ? label : previous}
      {rows ? previous : label}
      {next}
    </nav>
  );
}
