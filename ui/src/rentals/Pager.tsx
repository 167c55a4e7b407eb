// Paging under a list that the core hands out a page at a time.
export default function Pager({
  page,
  pageSize,
  total,
  onPage,
}: {
  page: number;
  pageSize: number;
  total: number;
  onPage: (page: number) => void;
}) {
  const pages = Math.max(1, Math.ceil(total / pageSize));
  return (
    <div className="tv-rent-pager">
      <button type="button" className="tv-rent-button is-small" disabled={page === 0} onClick={() => onPage(page - 1)}>
        ‹ Prev
      </button>
      <span data-testid="pager">
        Page {page + 1} of {pages} · {total} records
      </span>
      <button type="button" className="tv-rent-button is-small" disabled={page + 1 >= pages} onClick={() => onPage(page + 1)}>
        Next ›
      </button>
    </div>
  );
}
