import { useEffect, useState } from 'react';
import type { LedgerCursor, StockRow } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import { Badge, Button, VirtualTable, type Column } from '../../lib/kit';
import { deleteAllInvoices, deleteStockRow, invoiceResetCounts, stockRows, updateStockRow } from '../api';
import { messageOf } from './common';
import { useCursorList } from './useCursorList';
import './stock.css';

const SEARCH_DELAY_MS = 250;
const TYPES = ['in', 'out', 'transfer', 'adjustment'];

const typeTone = (type: string) => (type === 'in' ? 'good' : type === 'out' ? 'danger' : 'warning');
const numberOrNull = (text: string) => (text.trim() === '' ? null : Number(text));

// The stock rows, newest first and a page at a time, to correct or delete one
// by hand. The id is the row's identity and is never edited.
export default function StockLedgerPage() {
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [editing, setEditing] = useState<StockRow | null>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(search), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);
  const list = useCursorList<StockRow, LedgerCursor>(query, (before) => stockRows({ search: query, before }));

  const save = async () => {
    if (!editing) return;
    try {
      await updateStockRow(editing);
      setEditing(null);
      list.reload();
    } catch (error) {
      await showMessage(`Error updating record: ${messageOf(error)}`);
    }
  };
  const remove = async (id: number) => {
    if (!(await askConfirm('CRITICAL: Deleting a stock transaction will desync inventory. Continue?'))) return;
    try {
      await deleteStockRow(id);
      list.reload();
    } catch (error) {
      await showMessage(`Error deleting record: ${messageOf(error)}`);
    }
  };
  const resetInvoices = async () => {
    try {
      const counts = await invoiceResetCounts();
      if (!(await askConfirm('⚠️ This will DELETE ALL invoices. Continue?'))) return;
      const named =
        `FINAL WARNING: This removes ${counts.invoices} invoices, ${counts.lines} invoice lines, ` +
        `${counts.payments} payments and the ${counts.stockRows} stock rows they wrote, then resets invoice IDs back to 1. Continue?`;
      if (!(await askConfirm(named))) return;
      await deleteAllInvoices(counts);
      list.reload();
      await showMessage('✅ All invoices deleted and ID reset to 1');
    } catch (error) {
      await showMessage(`Reset failed: ${messageOf(error)}`);
    }
  };

  const field = (key: keyof StockRow, label: string) =>
    editing === null ? null : (
      <input
        type="number"
        aria-label={label}
        value={editing[key] === null ? '' : String(editing[key])}
        onChange={(e) => setEditing({ ...editing, [key]: numberOrNull(e.target.value) })}
      />
    );
  const isEdited = (r: StockRow) => editing !== null && editing.id === r.id;
  const plain = (key: keyof StockRow, label: string) => (r: StockRow) => (isEdited(r) ? field(key, label) : String(r[key] ?? ''));

  const columns: Column<StockRow>[] = [
    { key: 'id', header: 'ID', cell: (r) => <b className="stock-code">{r.id}</b> },
    { key: 'sku', header: 'SKU ID', cell: plain('sku_id', 'SKU ID') },
    {
      key: 'type',
      header: 'Type',
      cell: (r) =>
        isEdited(r) && editing ? (
          <select aria-label="Type" value={editing.type} onChange={(e) => setEditing({ ...editing, type: e.target.value })}>
            {TYPES.map((t) => (
              <option key={t} value={t}>
                {t.toUpperCase()}
              </option>
            ))}
          </select>
        ) : (
          <Badge tone={typeTone(r.type)}>{r.type.toUpperCase()}</Badge>
        ),
    },
    { key: 'qty', header: 'Qty', cell: plain('quantity', 'Qty') },
    { key: 'cost', header: 'Cost', cell: plain('cost_price', 'Cost') },
    { key: 'user', header: 'User', cell: plain('user_id', 'User') },
    { key: 'branch', header: 'Branch', cell: plain('branch_id', 'Branch') },
    { key: 'supplier', header: 'Supplier', cell: plain('supplier_id', 'Supplier') },
    {
      key: 'ref',
      header: 'Reference',
      cell: (r) =>
        isEdited(r) && editing ? (
          <input aria-label="Reference" value={editing.reference ?? ''} onChange={(e) => setEditing({ ...editing, reference: e.target.value })} />
        ) : (
          r.reference
        ),
    },
    {
      key: 'actions',
      header: 'Actions',
      cell: (r) =>
        isEdited(r) ? (
          <>
            <Button small tone="good" aria-label="Save" onClick={() => void save()}>
              💾
            </Button>
            <Button small aria-label="Cancel" onClick={() => setEditing(null)}>
              ✕
            </Button>
          </>
        ) : (
          <>
            <Button small aria-label={`Edit ${r.id}`} onClick={() => setEditing({ ...r })}>
              ✎
            </Button>
            <Button small tone="danger" aria-label={`Delete ${r.id}`} onClick={() => void remove(r.id)}>
              🗑
            </Button>
          </>
        ),
    },
  ];

  return (
    <div className="stock-page">
      <div className="stock-head">
        <div>
          <h2 className="stock-amber">🕘 Stock Ledger Audit</h2>
          <div className="stock-sub">Direct Database override mode</div>
        </div>
        <div className="stock-filters">
          <Button tone="danger" onClick={() => void resetInvoices()}>
            ↻ Delete All Invoices
          </Button>
          <input aria-label="Search" className="stock-search-300" placeholder="Search Reference/SKU..." value={search} onChange={(e) => setSearch(e.target.value)} />
        </div>
      </div>
      <VirtualTable
        label="Stock rows"
        rows={list.rows}
        columns={columns}
        rowKey={(r) => r.id}
        rowHeight={40}
        height="calc(100vh - 220px)"
        onEndReached={list.more}
        empty={list.loading ? 'Loading…' : 'No stock rows'}
      />
    </div>
  );
}
