import { useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import type { LedgerAccount, LedgerRow } from '../../lib/commands';
import { formatCents } from '../../lib/money';
import { useRowWindow } from '../../lib/virtualRows';
import { ledgerPage } from '../api';
import { buildLedgerHtml, printReport, reportStylesheetUrl } from '../print/reportDocument';
import { todayUtc } from '../voucher/voucherModel';
import '../accounting.css';

const ROW_HEIGHT = 34; // px, as .tv-ledger-row sets it
const PAGE = 200; // rows read at a time while scrolling
const PRINT_PAGE = 5000; // rows read at a time for a print
const DATE = /^\d{4}-\d{2}-\d{2}$/;

interface Summary {
  account: LedgerAccount | null;
  opening: number;
  closing: number;
  total: number;
}

// "-" for a side the line does not carry.
const side = (cents: number) => (cents === 0 ? '-' : formatCents(cents));

// One account's ledger: the balance brought forward, then its lines in the
// range with their running balances, all from the core. The table draws only
// the rows in view and reads them a page at a time.
export default function LedgerDetail() {
  const { id } = useParams();
  const navigate = useNavigate();
  const accountId = /^\d+$/.test(id ?? '') ? Number(id) : 0;
  const [from, setFrom] = useState(() => `${todayUtc().slice(0, 4)}-01-01`);
  const [to, setTo] = useState(todayUtc);
  const [refresh, setRefresh] = useState(0);
  const [summary, setSummary] = useState<Summary | null>(null);
  const [pages, setPages] = useState<Map<number, LedgerRow[]>>(new Map());
  const [loading, setLoading] = useState(true);
  const [printing, setPrinting] = useState<string | null>(null);
  const query = useRef(0);
  const asked = useRef(new Set<number>());
  const scroller = useRef<HTMLDivElement>(null);
  const ready = accountId > 0 && DATE.test(from) && DATE.test(to);

  const readPage = (page: number, mine: number) => {
    if (asked.current.has(page)) return;
    asked.current.add(page);
    ledgerPage(accountId, from, to, page * PAGE, PAGE)
      .then((answer) => {
        if (mine !== query.current) return;
        setSummary({ account: answer.account, opening: answer.opening, closing: answer.closing, total: answer.total });
        setPages((current) => new Map(current).set(page, answer.rows));
      })
      .catch((error: unknown) => {
        asked.current.delete(page);
        console.error('Ledger Fetch Error:', error);
      })
      .finally(() => {
        if (mine === query.current && page === 0) setLoading(false);
      });
  };

  // A new account, range or refresh starts over from the first page; answers
  // to an earlier query are dropped.
  useEffect(() => {
    const mine = ++query.current;
    asked.current = new Set();
    if (!ready) {
      setLoading(false);
      return;
    }
    setLoading(true);
    setPages(new Map());
    scroller.current?.scrollTo({ top: 0 });
    readPage(0, mine);
    // readPage reads the state of this render, which is what the query is.
  }, [accountId, from, to, refresh, ready]);

  const total = summary?.total ?? 0;
  const { window: view, onScroll } = useRowWindow(scroller, ROW_HEIGHT, total);
  useEffect(() => {
    if (!ready || total === 0) return;
    for (let page = Math.floor(view.first / PAGE); page * PAGE < view.end; page++) readPage(page, query.current);
  }, [view.first, view.end, total, ready]);

  const rowAt = (index: number): LedgerRow | undefined => pages.get(Math.floor(index / PAGE))?.[index % PAGE];

  const print = async () => {
    if (!ready) return;
    const rows: LedgerRow[] = [];
    let answer = await ledgerPage(accountId, from, to, 0, PRINT_PAGE);
    const first = answer;
    rows.push(...answer.rows);
    // Every line of the range, read in pages: the print asks for all of them.
    while (rows.length < first.total && answer.rows.length > 0) {
      setPrinting(`Preparing ${rows.length} of ${first.total} lines...`);
      answer = await ledgerPage(accountId, from, to, rows.length, PRINT_PAGE);
      rows.push(...answer.rows);
    }
    setPrinting('Printing...');
    await printReport(
      buildLedgerHtml(
        { account: first.account, from, to, opening: first.opening, closing: first.closing, rows },
        reportStylesheetUrl(),
      ),
    );
  };

  const account = summary?.account ?? null;
  const rowsShown: { index: number; row: LedgerRow | undefined }[] = [];
  for (let index = view.first; index < view.end; index++) rowsShown.push({ index, row: rowAt(index) });

  return (
    <div className="tv-book-page">
      <div className="tv-book-card tv-book-header">
        <div className="tv-book-row">
          <button type="button" className="tv-book-btn" aria-label="Back to the chart" onClick={() => navigate('/chart-account')}>
            <i className="fas fa-arrow-left" aria-hidden="true" />
          </button>
          <div>
            <h4 data-testid="ledger-title">{account?.name ?? 'Account Ledger'}</h4>
            {account && (
              <div className="tv-book-mono tv-book-muted">
                {account.code ?? ''} | {account.type.toUpperCase()}
              </div>
            )}
          </div>
        </div>
        <div className="tv-ledger-closing">
          <div className="tv-book-muted">Closing Balance</div>
          <div className="tv-book-mono tv-ledger-closing-figure" data-testid="closing-balance">
            {summary ? formatCents(summary.closing) : '-'}
          </div>
        </div>
      </div>

      <div className="tv-book-card tv-book-row tv-book-noprint">
        <label>
          <span className="tv-book-label">From Date</span>
          <input type="date" className="tv-book-input" value={from} onChange={(e) => setFrom(e.target.value)} />
        </label>
        <label>
          <span className="tv-book-label">To Date</span>
          <input type="date" className="tv-book-input" value={to} onChange={(e) => setTo(e.target.value)} />
        </label>
        <button type="button" className="tv-book-btn" onClick={() => setRefresh((n) => n + 1)}>
          <i className="fas fa-sync" aria-hidden="true" /> Refresh
        </button>
        <button
          type="button"
          className="tv-book-btn tv-book-btn-primary"
          disabled={printing !== null || !ready}
          onClick={() =>
            void print()
              .catch((error: unknown) => console.error('Ledger Fetch Error:', error))
              .finally(() => setPrinting(null))
          }
        >
          <i className="fas fa-print" aria-hidden="true" /> Print
        </button>
        {printing && <span className="tv-book-muted">{printing}</span>}
        {summary && <span className="tv-book-muted">{summary.total.toLocaleString()} lines</span>}
      </div>

      <div className="tv-book-card tv-ledger-card">
        <div className="tv-book-scroll tv-ledger-scroll" ref={scroller} onScroll={onScroll}>
          <table className="tv-book-table tv-ledger-table">
            <thead>
              <tr>
                <th className="tv-ledger-date">DATE</th>
                <th className="tv-ledger-type">TYPE</th>
                <th>DESCRIPTION</th>
                <th className="tv-book-num tv-ledger-amount">DEBIT</th>
                <th className="tv-book-num tv-ledger-amount">CREDIT</th>
                <th className="tv-book-num tv-ledger-amount">BALANCE</th>
              </tr>
            </thead>
            <tbody>
              <tr className="tv-book-opening tv-ledger-row" data-testid="opening-row">
                <td>{from}</td>
                <td>O.B.</td>
                <td>Opening Balance / Brought Forward</td>
                <td className="tv-book-num">-</td>
                <td className="tv-book-num">-</td>
                <td className="tv-book-num">
                  <b data-testid="opening-balance">{summary ? formatCents(summary.opening) : '-'}</b>
                </td>
              </tr>
              {loading ? (
                <tr>
                  <td colSpan={6} className="tv-book-empty">
                    <span className="spinner-border spinner-border-sm" aria-label="Loading" />
                  </td>
                </tr>
              ) : total === 0 ? (
                <tr>
                  <td colSpan={6} className="tv-book-empty">
                    No voucher details found.
                  </td>
                </tr>
              ) : (
                <>
                  {view.first > 0 && <tr style={{ height: view.first * ROW_HEIGHT }} aria-hidden="true" />}
                  {rowsShown.map(({ index, row }) =>
                    row ? (
                      <tr key={row.id} className="tv-ledger-row" data-testid="ledger-row">
                        <td>{row.date}</td>
                        <td>{row.voucher_type}</td>
                        <td title={row.description ?? ''}>{row.description}</td>
                        <td className="tv-book-num">{side(row.debit)}</td>
                        <td className="tv-book-num">{side(row.credit)}</td>
                        <td className="tv-book-num">
                          <b>{formatCents(row.running)}</b>
                        </td>
                      </tr>
                    ) : (
                      <tr key={`wait-${index}`} className="tv-ledger-row">
                        <td colSpan={6} className="tv-book-muted">
                          …
                        </td>
                      </tr>
                    ),
                  )}
                  {view.end < total && <tr style={{ height: (total - view.end) * ROW_HEIGHT }} aria-hidden="true" />}
                </>
              )}
            </tbody>
          </table>
        </div>
      </div>
    </div>
  );
}
