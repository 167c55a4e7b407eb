import { useEffect, useState } from 'react';
import type { IdName, StockSummaryRecord } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import { Button, VirtualTable, type Column } from '../../lib/kit';
import { summaryLookups, summaryPage } from '../api';
import { messageOf, useStockBranches } from './common';
import { printA4 } from './printA4';
import { a4Pages, localTime, WARN_PAGES } from './stockModel';
import { useCursorList } from './useCursorList';
import './stock.css';

const SEARCH_DELAY_MS = 250;
const PRINT_PAGE = 1000;

const COLUMNS: Column<StockSummaryRecord>[] = [
  { key: 'name', header: 'Product Name', cell: (r) => r.product_name },
  { key: 'brand', header: 'Brand', cell: (r) => r.brand_name },
  { key: 'cat', header: 'Category', cell: (r) => r.cat_name },
  { key: 'sku', header: 'SKU', cell: (r) => <span className="stock-code">{r.sku}</span> },
  { key: 'stock', header: 'Available Stock', className: 'stock-center', cell: (r) => <b>{r.available_stock ?? ''}</b> },
];

// Every SKU's stock at the active branch, a page at a time in SKU order; the
// category and brand filters are ids (names may repeat). The A4 print covers
// the whole filtered set and warns first when it runs to many pages.
export default function StockSummary() {
  const { branches, activeId } = useStockBranches();
  const [lookups, setLookups] = useState<{ categories: IdName[]; brands: IdName[] }>({ categories: [], brands: [] });
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [categoryId, setCategoryId] = useState<number | null>(null);
  const [brandId, setBrandId] = useState<number | null>(null);
  const [printing, setPrinting] = useState(false);

  useEffect(() => {
    summaryLookups()
      .then(setLookups)
      .catch((error) => console.error('Summary lookups failed:', error));
  }, []);
  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(search), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  const filter = { branchId: activeId ?? 0, search: query, categoryId, brandId };
  const list = useCursorList<StockSummaryRecord, number>(
    JSON.stringify(filter),
    (after) => summaryPage({ ...filter, after }),
    activeId !== null,
  );

  const print = async () => {
    if (activeId === null) return;
    setPrinting(true);
    try {
      const first = await summaryPage({ ...filter, limit: PRINT_PAGE, withTotal: true });
      const total = first.total ?? first.rows.length;
      const pages = a4Pages(total);
      if (pages > WARN_PAGES && !(await askConfirm(`This print is ${total} rows, about ${pages} A4 pages. Print them all?`))) return;
      const rows = [...first.rows];
      for (let after = first.next; after !== null; ) {
        const page = await summaryPage({ ...filter, limit: PRINT_PAGE, after });
        rows.push(...page.rows);
        after = page.next;
      }
      const branchName = branches.find((b) => b.id === activeId)?.name ?? '';
      await printA4({
        title: 'STOCK SUMMARY REPORT',
        aside: [branchName, `Date: ${localTime(new Date().toISOString().replace('T', ' '))}`],
        headings: ['Product Name', 'Brand', 'Category', 'SKU', 'Available Stock'],
        rows: rows.map((r) => [r.product_name ?? '', r.brand_name, r.cat_name, r.sku ?? '', r.available_stock === null ? '' : String(r.available_stock)]),
        numeric: [4],
      });
    } catch (error) {
      await showMessage(`Print failed: ${messageOf(error)}`);
    } finally {
      setPrinting(false);
    }
  };

  return (
    <div className="stock-page">
      <div className="stock-head">
        <h2>STOCK SUMMARY REPORT</h2>
        <Button tone="primary" disabled={printing} onClick={() => void print()}>
          🖨 PRINT A4
        </Button>
      </div>
      <div className="stock-card stock-filters">
        <input aria-label="Search" placeholder="Search by name or SKU..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <select aria-label="Category" value={categoryId ?? ''} onChange={(e) => setCategoryId(e.target.value === '' ? null : Number(e.target.value))}>
          <option value="">Category: All</option>
          {lookups.categories.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
        <select aria-label="Brand" value={brandId ?? ''} onChange={(e) => setBrandId(e.target.value === '' ? null : Number(e.target.value))}>
          <option value="">Brand: All</option>
          {lookups.brands.map((b) => (
            <option key={b.id} value={b.id}>
              {b.name}
            </option>
          ))}
        </select>
      </div>
      <VirtualTable
        label="Stock summary"
        rows={list.rows}
        columns={COLUMNS}
        rowKey={(r) => r.sku_id}
        rowHeight={36}
        height="calc(100vh - 260px)"
        onEndReached={list.more}
        empty={list.loading ? 'Loading…' : 'No SKUs'}
      />
    </div>
  );
}
