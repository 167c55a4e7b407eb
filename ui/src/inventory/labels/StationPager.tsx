// Paging under the station's product list.
export default function StationPager({
  page,
  total,
  pageSize,
  onPage,
}: {
  page: number;
  total: number;
  pageSize: number;
  onPage: (page: number) => void;
}) {
  const pages = Math.max(1, Math.ceil(total / pageSize));
  return (
    <div className="tv-labels-pager">
      <button type="button" className="tv-labels-btn" disabled={page === 0} onClick={() => onPage(page - 1)}>
        ‹ Prev
      </button>
      <span>
        Page {page + 1} of {pages} · {total} records
      </span>
      <button type="button" className="tv-labels-btn" disabled={page + 1 >= pages} onClick={() => onPage(page + 1)}>
        Next ›
      </button>
    </div>
  );
}
