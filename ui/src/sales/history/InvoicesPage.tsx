import { useEffect, useRef, useState } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router';
import type { InvoiceRow, InvoiceSummary, SettleResult } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, MoneyCell, Pager, Table, Toolbar } from '../../lib/kit';
import ToastAlert from '../../lib/ToastAlert';
import { useInvoice } from '../InvoiceProvider';
import { invoiceSummary, listInvoiceHistory, PAGE_SIZE } from '../historyApi';
import {
  customerLabel,
  filterArgs,
  hasFilters,
  historyBadge,
  initialSearch,
  NO_MATCH,
  openSettlement,
  rupees,
  STATUS_CHOICES,
  type HistoryFilterState,
  type Settlement,
} from './historyModel';
import SettlementDialog from './SettlementDialog';
import { reprintInvoice } from '../receipt/printer';
import './history.css';

const EMPTY_SUMMARY: InvoiceSummary = { count: 0, saleAmount: 0, cashReceived: 0, pendingBalance: 0, netProfit: 0 };
const SEARCH_DELAY_MS = 250;

// Every stored invoice, a page at a time, with figures over all that match the
// filters, settling, and opening an invoice back into the point of sale.
export default function InvoicesPage() {
  const { id: routeId } = useParams();
  const [params] = useSearchParams();
  const customerParam = params.get('customer');
  const navigate = useNavigate();
  const { loadInvoiceToCart, editingInvoiceId } = useInvoice();

  const [search, setSearch] = useState(() => initialSearch(customerParam, routeId));
  const [debouncedSearch, setDebouncedSearch] = useState(search);
  const [status, setStatus] = useState('all');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [page, setPage] = useState(0);
  const [rows, setRows] = useState<InvoiceRow[]>([]);
  const [total, setTotal] = useState(0);
  const [summary, setSummary] = useState<InvoiceSummary>(EMPTY_SUMMARY);
  const [settling, setSettling] = useState<Settlement | null>(null);
  const [toast, setToast] = useState({ type: 'success', message: '' });
  const [reload, setReload] = useState(0);
  const request = useRef(0);

  // A new address (another route id or customer) starts its own search.
  useEffect(() => {
    const next = initialSearch(customerParam, routeId);
    setSearch(next);
    setDebouncedSearch(next);
    setPage(0);
  }, [customerParam, routeId]);

  useEffect(() => {
    const timer = window.setTimeout(() => setDebouncedSearch(search), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  const filters: HistoryFilterState = { search: debouncedSearch, status, from, to, routeId };
  const args = filterArgs(filters);
  const argsKey = JSON.stringify(args);

  // Only the answer to the latest request is shown; a failed load keeps the
  // previous list and says why.
  useEffect(() => {
    const mine = ++request.current;
    if (args === NO_MATCH) {
      setRows([]);
      setTotal(0);
      setSummary(EMPTY_SUMMARY);
      return;
    }
    Promise.all([listInvoiceHistory({ ...args, page, pageSize: PAGE_SIZE }), invoiceSummary(args)])
      .then(([list, figures]) => {
        if (mine !== request.current) return;
        setRows(list.rows);
        setTotal(list.total);
        setSummary(figures);
      })
      .catch((error: unknown) => {
        if (mine !== request.current) return;
        console.error('Load Invoices Error:', error);
        setToast({ type: 'error', message: error instanceof Error ? error.message : String(error) });
      });
    // argsKey stands for args, which is a new object on every render.
  }, [argsKey, page, reload]);

  const narrow = <T,>(set: (value: T) => void) => (value: T) => {
    set(value);
    setPage(0);
  };

  const clear = () => {
    setSearch('');
    setDebouncedSearch('');
    setStatus('all');
    setFrom('');
    setTo('');
    setPage(0);
    navigate('/invoices');
  };

  const onSettled = (result: SettleResult) => {
    setSettling(null);
    setToast({
      type: 'success',
      message: `Invoice updated: ${result.status.toUpperCase()}, balance ${rupees(result.balanceAmount)}`,
    });
    setReload((n) => n + 1);
  };

  // The stored invoice's receipt again, on this computer's receipt printer.
  const reprint = async (row: InvoiceRow) => {
    const failed = await reprintInvoice(row.id);
    setToast({ type: failed ? 'error' : 'success', message: failed ?? `Receipt of ${row.invoice_no ?? row.id} sent to the printer` });
  };

  const openInPos = async (row: InvoiceRow) => {
    if (await loadInvoiceToCart(row.id)) navigate('/pos');
    else await showMessage('Invoice could not be opened in the point of sale.');
  };

  const state: HistoryFilterState = { search, status, from, to, routeId };
  const cards = [
    { label: 'Sale Amount', value: summary.saleAmount, tone: 'primary' },
    { label: 'Cash Received', value: summary.cashReceived, tone: 'good' },
    { label: 'Pending Balance', value: summary.pendingBalance, tone: 'danger' },
    { label: 'Net Profit', value: summary.netProfit, tone: 'info' },
  ];

  return (
    <div className="tv-hist-page">
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      <Toolbar>
        <h4 className="tv-hist-title">Invoices</h4>
        <label className="tv-hist-date">
          <i className="fas fa-calendar-alt" aria-hidden="true" />
          <input
            type="date"
            aria-label="From date"
            className="tv-kit-input"
            value={from}
            onChange={(event) => narrow(setFrom)(event.target.value)}
          />
        </label>
        <label className="tv-hist-date">
          To
          <input
            type="date"
            aria-label="To date"
            className="tv-kit-input"
            value={to}
            onChange={(event) => narrow(setTo)(event.target.value)}
          />
        </label>
        <select
          aria-label="Status"
          className="tv-kit-input tv-hist-status"
          value={status}
          onChange={(event) => narrow(setStatus)(event.target.value)}
        >
          {STATUS_CHOICES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
        <input
          type="search"
          className="tv-kit-input tv-hist-search"
          placeholder="Search..."
          value={search}
          onChange={(event) => narrow(setSearch)(event.target.value)}
        />
        {hasFilters(state) && (
          <Button onClick={clear}>Clear</Button>
        )}
      </Toolbar>

      <div className="tv-hist-cards">
        {cards.map((card) => (
          <div key={card.label} className={`tv-hist-card tv-hist-tone-${card.tone}`} data-testid={`card-${card.label}`}>
            <div className="tv-hist-card-label">{card.label}</div>
            <div className="tv-hist-card-value">{rupees(card.value)}</div>
          </div>
        ))}
      </div>

      <Table maxHeight="calc(100vh - 300px)" className="tv-hist-table">
          <thead>
            <tr>
              <th>Date</th>
              <th>Invoice No</th>
              <th>Customer</th>
              <th>Paid</th>
              <th>Balance</th>
              <th>Total Bill</th>
              <th>Status</th>
              <th>Action</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={8} className="tv-kit-empty">
                  No transactions match your current filters.
                </td>
              </tr>
            ) : (
              rows.map((row) => {
                const badge = historyBadge(row.status);
                const inPos = editingInvoiceId === row.id;
                return (
                  <tr key={row.id} className={inPos ? 'tv-hist-row-open' : undefined}>
                    <td>{(row.invoice_date ?? '').slice(0, 10)}</td>
                    <td>
                      {row.invoice_no}
                      {inPos && (
                        <span className="tv-hist-open-mark" title="Open in the point of sale">
                          {' '}
                          <i className="fas fa-cash-register" aria-hidden="true" /> in POS
                        </span>
                      )}
                    </td>
                    <td>{customerLabel(row)}</td>
                    <MoneyCell value={row.paid_amount} prefix="Rs. " grouped={false} />
                    <MoneyCell value={row.balance_amount} prefix="Rs. " grouped={false} />
                    <MoneyCell value={row.total_amount} prefix="Rs. " grouped={false} />
                    <td>
                      <Badge tone={badge.tone} className="tv-hist-badge">
                        {badge.label}
                      </Badge>
                    </td>
                    <td className="tv-hist-actions">
                      <Button small onClick={() => setSettling(openSettlement(row))}>
                        <i className="fas fa-edit" aria-hidden="true" /> Update
                      </Button>
                      <Button small onClick={() => void openInPos(row)}>
                        <i className="fas fa-cash-register" aria-hidden="true" /> Open in POS
                      </Button>
                      <Button small onClick={() => void reprint(row)}>
                        <i className="fas fa-print" aria-hidden="true" /> Reprint
                      </Button>
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
      </Table>

      <Pager page={page} pageSize={PAGE_SIZE} total={total} onPage={setPage} />

      {settling && <SettlementDialog initial={settling} onClose={() => setSettling(null)} onSaved={onSettled} />}
    </div>
  );
}
