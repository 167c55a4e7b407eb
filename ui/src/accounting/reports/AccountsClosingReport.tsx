import { useEffect, useRef, useState } from 'react';
import type { ClosingFilter, ClosingRow } from '../../lib/commands';
import { formatCents } from '../../lib/money';
import { closingBalances } from '../api';
import { Pager } from '../../lib/kit';
import { buildClosingHtml, printReport, reportStylesheetUrl } from '../print/reportDocument';
import '../accounting.css';

const PAGE = 100;
const PRINT_PAGE = 500;

const FILTERS: { value: ClosingFilter; label: string }[] = [
  { value: 'all', label: 'All Accounts' },
  { value: 'parties', label: 'Parties' },
  { value: 'assets', label: 'Assets' },
  { value: 'liabilities', label: 'Liabilities' },
  { value: 'income', label: 'Income' },
  { value: 'expenses', label: 'Expenses' },
];

// Every account of a class with its balance today (its own, no roll-up).
export default function AccountsClosingReport() {
  const [filter, setFilter] = useState<ClosingFilter>('all');
  const [page, setPage] = useState(0);
  const [rows, setRows] = useState<ClosingRow[]>([]);
  const [total, setTotal] = useState(0);
  const [sum, setSum] = useState(0);
  const [loading, setLoading] = useState(true);
  const [refresh, setRefresh] = useState(0);
  const [printing, setPrinting] = useState(false);
  const latest = useRef(0);
  const reportDate = new Date().toLocaleDateString();

  useEffect(() => {
    const mine = ++latest.current;
    setLoading(true);
    closingBalances(filter, page * PAGE, PAGE)
      .then((answer) => {
        if (mine !== latest.current) return;
        setRows(answer.rows);
        setTotal(answer.total);
        setSum(answer.sum);
      })
      .catch((error: unknown) => console.error('Closing Report Error:', error))
      .finally(() => mine === latest.current && setLoading(false));
  }, [filter, page, refresh]);

  const print = async () => {
    setPrinting(true);
    try {
      const all: ClosingRow[] = [];
      let answer = await closingBalances(filter, 0, PRINT_PAGE);
      all.push(...answer.rows);
      while (all.length < answer.total && answer.rows.length > 0) {
        answer = await closingBalances(filter, all.length, PRINT_PAGE);
        all.push(...answer.rows);
      }
      await printReport(buildClosingHtml({ reportDate, rows: all, sum: answer.sum }, reportStylesheetUrl()));
    } catch (error) {
      console.error('Closing Report Error:', error);
    } finally {
      setPrinting(false);
    }
  };

  return (
    <div className="tv-book-page">
      <div className="tv-book-card tv-book-header">
        <div>
          <h4>Closing Balance Report</h4>
          <div className="tv-book-muted">Report Date: {reportDate}</div>
        </div>
        <div className="tv-book-row">
          <select
            className="tv-book-input tv-closing-filter"
            aria-label="Accounts"
            value={filter}
            onChange={(e) => {
              setFilter(e.target.value as ClosingFilter);
              setPage(0);
            }}
          >
            {FILTERS.map((f) => (
              <option key={f.value} value={f.value}>
                {f.label}
              </option>
            ))}
          </select>
          <button type="button" className="tv-book-btn" onClick={() => setRefresh((n) => n + 1)}>
            <i className="fas fa-sync" aria-hidden="true" /> Refresh
          </button>
          <button type="button" className="tv-book-btn tv-book-btn-primary" disabled={printing} onClick={() => void print()}>
            <i className="fas fa-print" aria-hidden="true" /> Print
          </button>
        </div>
      </div>

      <div className="tv-book-card">
        <table className="tv-book-table">
          <thead>
            <tr>
              <th>CODE</th>
              <th>ACCOUNT NAME</th>
              <th>TYPE</th>
              <th className="tv-book-num">CLOSING BALANCE</th>
            </tr>
          </thead>
          <tbody>
            {loading && rows.length === 0 ? (
              <tr>
                <td colSpan={4} className="tv-book-empty">
                  <span className="spinner-border spinner-border-sm" aria-label="Loading" />
                </td>
              </tr>
            ) : rows.length === 0 ? (
              <tr>
                <td colSpan={4} className="tv-book-empty">
                  No accounts found
                </td>
              </tr>
            ) : (
              rows.map((row) => (
                <tr key={row.id} data-testid="closing-row">
                  <td className="tv-book-mono">{row.code}</td>
                  <td>{row.name}</td>
                  <td>{row.type}</td>
                  <td className="tv-book-num">{formatCents(row.closing)}</td>
                </tr>
              ))
            )}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={3} className="tv-book-muted">
                Total of {total} accounts
              </td>
              <td className="tv-book-num" data-testid="closing-sum">
                <b>{formatCents(sum)}</b>
              </td>
            </tr>
          </tfoot>
        </table>
        <Pager className="tv-book-pager tv-book-noprint" page={page} pageSize={PAGE} total={total} onPage={setPage} />
      </div>
    </div>
  );
}
