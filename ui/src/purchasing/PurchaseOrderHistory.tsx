import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { PurchaseOrderDetail, PurchaseOrderRow } from '../lib/commands';
import { askConfirm, showMessage } from '../lib/dialogs';
import { Pager } from '../lib/kit';
import '../sales/history/history.css';
import { listPurchaseOrders, openPurchaseOrder, PAGE_SIZE, receivePurchaseOrder } from './api';
import { money } from './basket';
import './purchasing.css';

const SEARCH_DELAY_MS = 250;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The purchase orders a page at a time, newest first, searched by reference
// in the core; an order's lines, and receiving it into its branch's stock.
export default function PurchaseOrderHistory() {
  const navigate = useNavigate();
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(0);
  const [rows, setRows] = useState<PurchaseOrderRow[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [viewed, setViewed] = useState<PurchaseOrderDetail | null>(null);
  const [receiving, setReceiving] = useState(false);
  const latest = useRef(0);

  useEffect(() => {
    const timer = window.setTimeout(() => {
      setQuery(search);
      setPage(0);
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  // Only the answer to the latest request is shown; a failed load keeps the list.
  const load = useCallback(async () => {
    const mine = ++latest.current;
    setLoading(true);
    try {
      const found = await listPurchaseOrders(query, page, PAGE_SIZE);
      if (mine !== latest.current) return;
      setRows(found.rows);
      setTotal(found.total);
    } catch (error) {
      console.error('Fetch Error:', error);
    } finally {
      if (mine === latest.current) setLoading(false);
    }
  }, [query, page]);

  useEffect(() => {
    void load();
  }, [load]);

  const view = async (row: PurchaseOrderRow) => {
    try {
      setViewed(await openPurchaseOrder(row.id));
    } catch (error) {
      await showMessage(`Error loading details: ${messageOf(error)}`);
    }
  };

  const receive = async () => {
    if (!viewed || receiving) return;
    if (!(await askConfirm('Confirm Receiving?'))) return;
    setReceiving(true);
    try {
      await receivePurchaseOrder(viewed.order.id);
      setViewed(null);
      await load();
    } catch (error) {
      await showMessage(`Error: ${messageOf(error)}`);
    } finally {
      setReceiving(false);
    }
  };


  return (
    <div className="tv-po-page">
      <button type="button" className="tv-po-link" onClick={() => navigate(-1)}>
        <i className="fas fa-arrow-left" aria-hidden="true" /> Back to Dashboard
      </button>
      <header className="tv-po-header">
        <h4 className="tv-po-title">
          <i className="fas fa-history" aria-hidden="true" /> PURCHASE HISTORY
        </h4>
        <div className="tv-po-tools">
          <input
            type="search"
            className="tv-po-input tv-po-history-search"
            placeholder="Search Ref..."
            aria-label="Search Ref..."
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <button type="button" className="tv-po-btn" aria-label="Refresh" title="Refresh" onClick={() => void load()}>
            <i className="fas fa-sync-alt" aria-hidden="true" />
          </button>
        </div>
      </header>

      <table className="tv-po-table tv-po-history" aria-label="Purchase orders">
        <thead>
          <tr>
            <th>Ref Number</th>
            <th>Supplier</th>
            <th>Date</th>
            <th className="tv-po-right-align">Total</th>
            <th>Status</th>
            <th>Action</th>
          </tr>
        </thead>
        <tbody>
          {loading && rows.length === 0 ? (
            <tr>
              <td colSpan={6} className="tv-po-center">
                <span className="tv-po-spinner" role="status" aria-label="Loading" />
              </td>
            </tr>
          ) : rows.length === 0 ? (
            <tr>
              <td colSpan={6} className="tv-po-center tv-po-muted">
                No records found in purchase_orders table.
              </td>
            </tr>
          ) : (
            rows.map((row) => (
              <tr key={row.id}>
                <td className="tv-po-strong">{row.reference}</td>
                <td>{row.supplier_name}</td>
                <td>{row.date}</td>
                <td className="tv-po-right-align">{money(row.total)}</td>
                <td>
                  <span className={`tv-po-status ${row.status === 'received' ? 'tv-po-status-received' : 'tv-po-status-open'}`}>
                    {row.status.toUpperCase()}
                  </span>
                </td>
                <td>
                  <button type="button" className="tv-po-btn tv-po-btn-small" onClick={() => void view(row)}>
                    VIEW
                  </button>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <Pager page={page} pageSize={PAGE_SIZE} total={total} onPage={setPage} />

      {viewed && (
        <div className="tv-po-backdrop">
          <div className="tv-po-modal" role="dialog" aria-modal="true" aria-label="Order Items">
            <h5 className="tv-po-modal-title">
              <i className="fas fa-file-alt" aria-hidden="true" /> Order Items
            </h5>
            <div className="tv-po-muted tv-po-modal-facts">
              {viewed.order.reference} · {viewed.order.supplier_name} · Branch: {viewed.order.branch_name ?? '—'}
            </div>
            {viewed.notes && <div className="tv-po-notes">{viewed.notes}</div>}
            <table className="tv-po-table">
              <thead>
                <tr>
                  <th>Item</th>
                  <th className="tv-po-center">Qty</th>
                  <th className="tv-po-right-align">Cost</th>
                </tr>
              </thead>
              <tbody>
                {viewed.lines.map((line) => (
                  <tr key={line.id}>
                    <td>
                      <div>{line.product_name}</div>
                      <div className="tv-po-code">{line.sku}</div>
                    </td>
                    <td className="tv-po-center tv-po-strong">{line.quantity}</td>
                    <td className="tv-po-right-align">{money(line.cost)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <div className="tv-po-modal-buttons">
              {viewed.order.status !== 'received' && (
                <button type="button" className="tv-po-btn tv-po-save" disabled={receiving} onClick={() => void receive()}>
                  {receiving ? (
                    <span className="tv-po-spinner" aria-hidden="true" />
                  ) : (
                    <i className="fas fa-truck" aria-hidden="true" />
                  )}{' '}
                  RECEIVE STOCK
                </button>
              )}
              <button type="button" className="tv-po-btn" onClick={() => setViewed(null)}>
                Close
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
