import { useEffect, useRef, useState } from 'react';
import { useParams } from 'react-router';
import type { DealRow, DealSummary } from '../lib/commands';
import { showMessage } from '../lib/dialogs';
import { localDate } from '../lib/localTime';
import { formatPrefixed } from '../lib/money';
import { useCompany } from '../org/CompanyProvider';
import { printAgreement } from './agreement';
import { dealSummary, listDeals, openDeal, PAGE_SIZE } from './api';
import { Pager } from '../lib/kit';
import { useRental } from './RentalProvider';
import { NO_CLIENT, reportFilter } from './rentalModel';
import './rentals.css';

const SEARCH_DELAY_MS = 250;
const EMPTY: DealSummary = { count: 0, revenue: 0, cost: 0, profit: 0 };

// The rental report: revenue, supplier cost and profit over every deal the
// filters match (open deals counted to now, cancelled ones count no money),
// the deals a page at a time, and the agreement of any of them reprinted.
// Opened at /rental-reports/:userId it covers that client only.
export default function RentalReports() {
  const { userId } = useParams();
  const { revision } = useRental();
  const { company, activeBranch } = useCompany();
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [page, setPage] = useState(0);
  const [rows, setRows] = useState<DealRow[]>([]);
  const [total, setTotal] = useState(0);
  const [summary, setSummary] = useState<DealSummary>(EMPTY);
  const [loaded, setLoaded] = useState(false);
  const request = useRef(0);

  useEffect(() => {
    const timer = setTimeout(() => {
      setQuery(search);
      setPage(0);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search]);

  const filter = reportFilter({ search: query, from, to }, userId);
  const filterKey = JSON.stringify(filter);

  // Only the answer to the latest request is shown; a failed load keeps the
  // previous figures and says why.
  useEffect(() => {
    const mine = ++request.current;
    if (filter === NO_CLIENT) {
      setRows([]);
      setTotal(0);
      setSummary(EMPTY);
      setLoaded(true);
      return;
    }
    Promise.all([listDeals({ ...filter, page, pageSize: PAGE_SIZE }), dealSummary(filter)])
      .then(([list, figures]) => {
        if (mine !== request.current) return;
        setRows(list.rows);
        setTotal(list.total);
        setSummary(figures);
        setLoaded(true);
      })
      .catch((error: unknown) => {
        if (mine !== request.current) return;
        console.error('RentalContext Sync Error:', error);
        setLoaded(true);
        void showMessage(error instanceof Error ? error.message : String(error));
      });
    // filterKey stands for filter, a new object on every render.
  }, [filterKey, page, revision]);

  const print = async (row: DealRow) => {
    try {
      const deal = await openDeal(row.id);
      console.log('Customer found for print:', deal.client);
      await printAgreement({ deal, company, branch: activeBranch });
    } catch (error) {
      await showMessage(error instanceof Error ? error.message : String(error));
    }
  };

  const narrow = (set: (value: string) => void) => (value: string) => {
    set(value);
    setPage(0);
  };

  if (!loaded) {
    return (
      <div className="tv-rent-page tv-rent-loading">
        <i className="fas fa-spinner fa-spin" aria-hidden="true" /> Loading Financial Data...
      </div>
    );
  }

  const cards = [
    { label: 'TOTAL REVENUE', value: summary.revenue, tone: 'tv-rent-cyan' },
    { label: 'SUPPLIER COST', value: summary.cost, tone: 'tv-rent-red' },
    { label: 'NET PROFIT', value: summary.profit, tone: 'tv-rent-green' },
  ];

  return (
    <div className="tv-rent-page">
      <div className="tv-rent-heading">
        <h3>
          <i className="fas fa-chart-line" aria-hidden="true" /> Rental Financial Analysis
        </h3>
        <span className="tv-rent-badge is-cyan" data-testid="deals-found">
          {summary.count} Deals Found
        </span>
      </div>
      <div className="tv-rent-cards">
        {cards.map((card) => (
          <div key={card.label} className="tv-rent-card" data-testid={`card-${card.label}`}>
            <div className="tv-rent-card-label">{card.label}</div>
            <div className={`tv-rent-card-value ${card.tone}`}>{formatPrefixed(card.value)}</div>
          </div>
        ))}
      </div>
      <div className="tv-rent-card tv-rent-filters">
        <label className="tv-rent-field">
          <span className="tv-rent-label">From Date</span>
          <input type="date" className="tv-rent-input" value={from} onChange={(e) => narrow(setFrom)(e.target.value)} />
        </label>
        <label className="tv-rent-field">
          <span className="tv-rent-label">To Date</span>
          <input type="date" className="tv-rent-input" value={to} onChange={(e) => narrow(setTo)(e.target.value)} />
        </label>
        <div className="tv-rent-field tv-rent-smart">
          <span className="tv-rent-label">
            ADVANCED SMART SEARCH <span className="tv-rent-badge is-green">Deep Search Active</span>
          </span>
          <input
            type="search"
            className="tv-rent-input"
            placeholder="Type name, ID, or machine..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
      </div>
      <div className="tv-rent-table-wrap">
        <table className="tv-rent-table">
          <thead>
            <tr>
              {['CLIENT / USERNAME', 'TIMING (OUT / IN)', 'QTY / BASIS', 'PROFIT', 'STATUS', 'ACTION'].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={6} className="tv-rent-empty">
                  No records found.
                </td>
              </tr>
            ) : (
              rows.map((row) => (
                <tr key={row.id} data-testid="report-row">
                  <td>
                    <div className="tv-rent-strong">{row.client_name ?? 'N/A'}</div>
                    <div className="tv-rent-muted">@{row.client_username ?? 'no-user'}</div>
                  </td>
                  <td>
                    <div className="tv-rent-green">OUT: {localDate(row.first_out ?? row.deal_date)}</div>
                    <div className="tv-rent-red">IN: {localDate(row.last_in) || '---'}</div>
                  </td>
                  <td>{row.units || '1 day'}</td>
                  <td className={row.profit >= 0 ? 'tv-rent-green' : 'tv-rent-red'} data-testid="report-profit">
                    {formatPrefixed(row.profit)}
                  </td>
                  <td>
                    <span className={`tv-rent-badge ${row.status === 'open' ? 'is-green' : 'is-grey'}`}>
                      {row.status.toUpperCase()}
                    </span>
                  </td>
                  <td>
                    <button type="button" className="tv-rent-button is-small" onClick={() => void print(row)}>
                      <i className="fas fa-print" aria-hidden="true" /> Agrement PRINT
                    </button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      <Pager className="tv-rent-pager" page={page} pageSize={PAGE_SIZE} total={total} onPage={setPage} />
    </div>
  );
}
