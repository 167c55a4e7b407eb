// Paging controls under a list that the core hands out a page at a time.
export default function Pager({
  page,
  pages,
  total,
  onPage,
}: {
  page: number;
  pages: number;
  total: number;
  onPage: (page: number) => void;
}) {
  return (
    <div className="tv-hist-pager">
      <button type="button" className="tv-hist-btn tv-hist-btn-small" disabled={page === 0} onClick={() => onPage(page - 1)}>
        ‹ Prev
      </button>
      <span data-testid="pager">
        Page {page + 1} of {pages} · {total} records
      </span>
      <button
        type="button"
        className="tv-hist-btn tv-hist-btn-small"
        disabled={page + 1 >= pages}
        onClick={() => onPage(page + 1)}
      >
        Next ›
      </button>
    </div>
  );
}
