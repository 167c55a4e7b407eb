import { useEffect, useState } from 'react';
import type { LedgerCursor, StockLedgerRow } from '../../lib/commands';
import { Badge, Button, Field, VirtualTable, type Column } from '../../lib/kit';
import { stockLedger } from '../api';
import { BranchOptions, useStockBranches } from './common';
import { isAuditReference, localTime, signedQuantity } from './stockModel';
import { useCursorList } from './useCursorList';
import './stock.css';

const SEARCH_DELAY_MS = 250;
type LedgerType = 'all' | 'transfer' | 'adjustment';

// The stock ledger, newest first, filtered in the core and fetched a page at a
// time as the table scrolls. Following a reference lists exactly the rows of
// that document (a transfer's two rows, an invoice's lines).
export default function StockAnalytics() {
  const { branches, activeId } = useStockBranches();
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [previous, setPrevious] = useState<string | null>(null);
  const [followed, setFollowed] = useState<string | null>(null);
  const [branch, setBranch] = useState<number | 'all'>('all');
  const [type, setType] = useState<LedgerType>('all');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [branchSet, setBranchSet] = useState(false);

  useEffect(() => {
    if (activeId !== null && !branchSet) {
      setBranch(activeId);
      setBranchSet(true);
    }
  }, [activeId, branchSet]);
  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(search), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  // A reference followed is matched exactly; typing anything else searches.
  const exact = followed !== null && followed === search ? followed : null;
  const filter = {
    search: exact === null ? query : '',
    reference: exact,
    branchId: branch === 'all' ? null : branch,
    type,
    from: from || null,
    to: to || null,
  };
  const list = useCursorList<StockLedgerRow, LedgerCursor>(JSON.stringify(filter), (before) => stockLedger({ ...filter, before }));
  const audit = isAuditReference(search);

  const back = () => {
    setSearch(previous ?? '');
    setFollowed(null);
    setPrevious(null);
  };
  const follow = (reference: string) => {
    if (audit) return back();
    setPrevious(search);
    setSearch(reference);
    setQuery(reference);
    setFollowed(reference);
    setType('all');
    setBranch('all');
  };

  const columns: Column<StockLedgerRow>[] = [
    { key: 'time', header: 'TIMESTAMP', cell: (r) => <small className="stock-sub">{localTime(r.created_at)}</small> },
    { key: 'branch', header: 'BRANCH', cell: (r) => <Badge tone="muted">{r.bname}</Badge> },
    {
      key: 'product',
      header: 'PRODUCT / SKU',
      cell: (r) => (
        <>
          <b>{r.product_name}</b>
          <div className="stock-code">{r.sku}</div>
        </>
      ),
    },
    {
      key: 'qty',
      header: 'QTY',
      cell: (r) => <span className={r.quantity > 0 ? 'stock-good' : 'stock-bad'}>{signedQuantity(r.quantity)}</span>,
    },
    {
      key: 'ref',
      header: 'REFERENCE',
      cell: (r) =>
        r.reference ? (
          <button type="button" className={`stock-link${r.reference === search ? ' is-hit' : ''}`} onClick={() => follow(r.reference ?? '')}>
            🔗 {r.reference}
          </button>
        ) : (
          '—'
        ),
    },
  ];

  return (
    <div className="stock-page">
      <div className="stock-head">
        <h2 className={audit ? 'stock-amber' : 'stock-cyan'}>{audit ? '⇄ AUDIT MODE' : '⇄ STOCK LEDGER'}</h2>
        {audit && <Button onClick={back}>← BACK TO "{previous || 'List'}"</Button>}
      </div>
      <div className={`stock-card stock-filters${audit ? ' is-amber' : ''}`}>
        <Field label="🔍 Search Product / SKU">
          <input placeholder="SKU or Name..." value={search} onChange={(e) => setSearch(e.target.value)} />
        </Field>
        {search !== '' && (
          <Button
            small
            aria-label="Clear search"
            onClick={() => {
              setSearch('');
              setPrevious(null);
              setFollowed(null);
            }}
          >
            ×
          </Button>
        )}
        <Field label="Branch">
          <select value={branch} onChange={(e) => setBranch(e.target.value === 'all' ? 'all' : Number(e.target.value))}>
            <option value="all">All Branches</option>
            <BranchOptions branches={branches} activeId={activeId} />
          </select>
        </Field>
        <Field label="Type">
          <select value={type} onChange={(e) => setType(e.target.value as LedgerType)}>
            <option value="all">All</option>
            <option value="transfer">Transfers</option>
            <option value="adjustment">Adjustments</option>
          </select>
        </Field>
        <Field label="Date Range">
          <input type="date" aria-label="From date" value={from} onChange={(e) => setFrom(e.target.value)} />
        </Field>
        <input type="date" aria-label="To date" value={to} onChange={(e) => setTo(e.target.value)} />
      </div>
      <VirtualTable
        label="Stock ledger"
        rows={list.rows}
        columns={columns}
        rowKey={(r) => r.id}
        rowHeight={44}
        height="calc(100vh - 290px)"
        rowClassName={(r) => (r.reference !== null && r.reference === search ? 'is-hit' : undefined)}
        onEndReached={list.more}
        empty={list.loading ? 'Loading…' : 'No stock rows'}
      />
    </div>
  );
}
