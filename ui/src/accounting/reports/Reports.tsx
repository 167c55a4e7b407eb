import { useEffect, useRef, useState } from 'react';
import type { TrialRow } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { formatCents } from '../../lib/money';
import { trialBalance } from '../api';
import { Pager } from '../../lib/kit';
import { todayUtc } from '../voucher/voucherModel';
import '../accounting.css';

const PAGE = 100;
const TYPE_LABELS: Record<string, string> = {
  asset: 'Asset',
  liability: 'Liability',
  equity: 'Equity',
  income: 'Income',
  expense: 'Expense',
};

// The trial balance of a period, from the book: every account with lines
// dated in it, with its debits, credits and their difference.
export default function Reports() {
  const [from, setFrom] = useState(todayUtc);
  const [to, setTo] = useState(todayUtc);
  const [range, setRange] = useState(() => ({ from: todayUtc(), to: todayUtc() }));
  const [page, setPage] = useState(0);
  const [rows, setRows] = useState<TrialRow[]>([]);
  const [totals, setTotals] = useState({ total: 0, debit: 0, credit: 0 });
  const [loading, setLoading] = useState(true);
  const latest = useRef(0);

  useEffect(() => {
    const mine = ++latest.current;
    setLoading(true);
    trialBalance(range.from, range.to, page * PAGE, PAGE)
      .then((answer) => {
        if (mine !== latest.current) return;
        setRows(answer.rows);
        setTotals({ total: answer.total, debit: answer.debit, credit: answer.credit });
      })
      .catch((error: unknown) => {
        console.error('Report Error:', error);
        void showMessage(error instanceof Error ? error.message : String(error));
      })
      .finally(() => mine === latest.current && setLoading(false));
  }, [range, page]);

  const generate = async () => {
    setPage(0);
    setRange({ from, to });
    await showMessage(`Report generated from ${from} to ${to}`);
  };

  return (
    <div className="tv-book-page tv-reports-page">
      <div className="tv-book-card">
        <div className="tv-book-header">
          <h4 className="tv-reports-title">Accounting Reports</h4>
          <button type="button" className="tv-book-btn tv-book-btn-primary" onClick={() => void generate()}>
            Generate Report
          </button>
        </div>
        <div className="tv-book-row">
          <label>
            <span className="tv-book-label">From Date</span>
            <input type="date" className="tv-book-input" value={from} onChange={(e) => setFrom(e.target.value)} />
          </label>
          <label>
            <span className="tv-book-label">To Date</span>
            <input type="date" className="tv-book-input" value={to} onChange={(e) => setTo(e.target.value)} />
          </label>
          <span className="tv-book-muted">
            Trial balance of the vouchers dated {range.from} to {range.to}
          </span>
        </div>
        <table className="tv-book-table tv-reports-table">
          <thead>
            <tr>
              <th>Account</th>
              <th>Type</th>
              <th className="tv-book-num">Debit</th>
              <th className="tv-book-num">Credit</th>
              <th className="tv-book-num">Balance</th>
            </tr>
          </thead>
          <tbody>
            {loading && rows.length === 0 ? (
              <tr>
                <td colSpan={5} className="tv-book-empty">
                  <span className="spinner-border spinner-border-sm" aria-label="Loading" />
                </td>
              </tr>
            ) : rows.length === 0 ? (
              <tr>
                <td colSpan={5} className="tv-book-empty">
                  No vouchers in this period.
                </td>
              </tr>
            ) : (
              rows.map((row) => (
                <tr key={row.id} data-testid="trial-row">
                  <td>
                    <span className="tv-book-mono tv-book-muted">{row.code}</span> {row.name}
                  </td>
                  <td>{TYPE_LABELS[row.type] ?? row.type}</td>
                  <td className="tv-book-num">{formatCents(row.debit)}</td>
                  <td className="tv-book-num">{formatCents(row.credit)}</td>
                  <td className="tv-book-num">{formatCents(row.debit - row.credit)}</td>
                </tr>
              ))
            )}
          </tbody>
          <tfoot>
            <tr data-testid="trial-total">
              <td colSpan={2}>
                <b>Total</b> <span className="tv-book-muted">({totals.total} accounts)</span>
              </td>
              <td className="tv-book-num">
                <b>{formatCents(totals.debit)}</b>
              </td>
              <td className="tv-book-num">
                <b>{formatCents(totals.credit)}</b>
              </td>
              <td className="tv-book-num">
                <b>{formatCents(totals.debit - totals.credit)}</b>
              </td>
            </tr>
          </tfoot>
        </table>
        <Pager className="tv-book-pager tv-book-noprint" page={page} pageSize={PAGE} total={totals.total} onPage={setPage} />
      </div>
    </div>
  );
}
