import { useEffect, useState } from 'react';
import type { DealRow, Page, RentalDealRecord } from '../lib/commands';
import { askConfirm, showMessage } from '../lib/dialogs';
import { localDate } from '../lib/localTime';
import { formatPrefixed } from '../lib/money';
import { useCompany } from '../org/CompanyProvider';
import { printAgreement } from './agreement';
import { cancelDeal, deleteDeal, listDeals, openDeal, PAGE_SIZE } from './api';
import DealDialog from './DealDialog';
import { Pager } from '../lib/kit';
import { useRental } from './RentalProvider';
import { dealFormOf, EMPTY_DEAL, utilisationPercent, type DealForm } from './rentalModel';
import ReturnDialog from './ReturnDialog';
import './rentals.css';

const SEARCH_DELAY_MS = 250;

// The deal screen: every deal, newest first, a page at a time, with the
// fleet's utilisation; deals are opened, edited, returned, printed, deleted
// (open ones) and cancelled (closed ones) here. Open deals' bills are counted
// to now by the core.
export default function RentalDeal() {
  const { utilisation, revision, refreshData } = useRental();
  const { company, activeBranch } = useCompany();
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(0);
  const [deals, setDeals] = useState<Page<DealRow>>({ rows: [], total: 0 });
  const [editing, setEditing] = useState<DealForm | null>(null);
  const [returning, setReturning] = useState<RentalDealRecord | null>(null);

  useEffect(() => {
    const timer = setTimeout(() => {
      setQuery(search);
      setPage(0);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search]);

  useEffect(() => {
    let current = true;
    listDeals({ search: query, page, pageSize: PAGE_SIZE })
      .then((result) => current && setDeals(result))
      .catch((error: unknown) => console.error('RentalContext Sync Error:', error));
    return () => {
      current = false;
    };
  }, [query, page, revision]);

  const withDeal = async (id: number, then: (deal: RentalDealRecord) => void) => {
    try {
      then(await openDeal(id));
    } catch (error) {
      await showMessage(error instanceof Error ? error.message : String(error));
    }
  };

  const remove = async (row: DealRow) => {
    const open = row.status === 'open';
    const question = open
      ? 'Delete this deal? Assets will be released.'
      : 'Cancel this deal? It stays on record as cancelled.';
    if (!(await askConfirm(question))) return;
    try {
      if (open) await deleteDeal(row.id);
      else await cancelDeal(row.id);
    } catch (error) {
      console.error('Deal delete error:', error);
      await showMessage(error instanceof Error ? error.message : String(error));
      return;
    }
    if (deals.rows.length === 1 && page > 0) setPage(page - 1);
    await refreshData();
  };

  const print = (id: number) =>
    withDeal(id, (deal) => void printAgreement({ deal, company, branch: activeBranch }));

  const percent = utilisationPercent(utilisation.rented, utilisation.total);

  return (
    <div className="tv-rent-page">
      <div className="tv-rent-heading">
        <h3>
          <i className="fas fa-cart-shopping" aria-hidden="true" /> Rental POS
        </h3>
        <button type="button" className="tv-rent-button is-accent" onClick={() => setEditing(EMPTY_DEAL)}>
          + New Deal
        </button>
      </div>
      <div className="tv-rent-card tv-rent-utilisation">
        <div data-testid="utilisation">
          {utilisation.rented} / {utilisation.total} Rented
        </div>
        <div className="tv-rent-progress">
          <progress max={100} value={percent} aria-label="Rented share of the fleet" />
        </div>
      </div>
      <input
        type="search"
        className="tv-rent-input tv-rent-search"
        placeholder="Search deals by party, reference or asset..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="tv-rent-table-wrap">
        <table className="tv-rent-table">
          <thead>
            <tr>
              {['DEAL / REF', 'CLIENT & TIMING', 'DURATION', 'TOTAL BILL', 'STATUS', 'ACTIONS'].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {deals.rows.map((row) => {
              const open = row.status === 'open';
              return (
                <tr key={row.id} data-testid="deal-row">
                  <td>
                    <div className="tv-rent-strong tv-rent-cyan">{row.deal_name}</div>
                    <div className="tv-rent-muted">Ref #{row.id}</div>
                    <div className="tv-rent-muted">{row.assets}</div>
                  </td>
                  <td>
                    <span className="tv-rent-badge is-blue">{row.client_name ?? 'Unknown'}</span>
                    <div>
                      <span className="tv-rent-green">OUT:</span> {localDate(row.first_out ?? row.deal_date)}
                    </div>
                    {!open && (
                      <div>
                        <span className="tv-rent-red">IN:</span> {localDate(row.last_in) || 'N/A'}
                      </div>
                    )}
                  </td>
                  <td>
                    <span className={`tv-rent-badge ${open ? 'is-amber' : 'is-grey'}`}>
                      {open ? 'Live Calculation' : 'Finalized'}
                    </span>
                  </td>
                  <td className="tv-rent-amber" data-testid="deal-total">
                    {formatPrefixed(row.total_amount)}
                  </td>
                  <td>
                    <span className={`tv-rent-badge ${open ? 'is-green' : 'is-grey'}`}>{row.status.toUpperCase()}</span>
                    {open && row.out_count < row.item_count && (
                      <div className="tv-rent-muted">
                        {row.item_count - row.out_count} of {row.item_count} back
                      </div>
                    )}
                  </td>
                  <td className="tv-rent-actions">
                    {open && (
                      <button
                        type="button"
                        className="tv-rent-button is-small is-accent"
                        onClick={() => void withDeal(row.id, setReturning)}
                      >
                        <i className="fas fa-rotate-left" aria-hidden="true" /> Return
                      </button>
                    )}
                    <button
                      type="button"
                      className="tv-rent-icon"
                      aria-label={`Print agreement #${row.id}`}
                      onClick={() => void print(row.id)}
                    >
                      <i className="fas fa-print" aria-hidden="true" />
                    </button>
                    {open && (
                      <button
                        type="button"
                        className="tv-rent-icon"
                        aria-label={`Edit deal #${row.id}`}
                        onClick={() => void withDeal(row.id, (deal) => setEditing(dealFormOf(deal)))}
                      >
                        <i className="fas fa-pen" aria-hidden="true" />
                      </button>
                    )}
                    {row.status !== 'cancelled' && (
                      <button
                        type="button"
                        className="tv-rent-icon is-danger"
                        aria-label={open ? `Delete deal #${row.id}` : `Cancel deal #${row.id}`}
                        onClick={() => void remove(row)}
                      >
                        <i className={open ? 'fas fa-trash' : 'fas fa-ban'} aria-hidden="true" />
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <Pager className="tv-rent-pager" page={page} pageSize={PAGE_SIZE} total={deals.total} onPage={setPage} />
      {editing && <DealDialog initial={editing} onClose={() => setEditing(null)} onSaved={refreshData} />}
      {returning && <ReturnDialog deal={returning} onClose={() => setReturning(null)} onReturned={refreshData} />}
    </div>
  );
}
