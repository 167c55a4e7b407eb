import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { DeskMode, DeskRow, PostingAccount } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { formatCents } from '../../lib/money';
import { deskHistory, postDesk } from '../api';
import AccountSelect from '../AccountSelect';
import { todayUtc } from '../voucher/voucherModel';
import '../accounting.css';

// The quick cash desk: a receipt or a payment between a party's account and a
// cash or bank account in one step, and the latest such postings.
export default function QuickPaymentEntry() {
  const navigate = useNavigate();
  // The desk dates its postings by the day it was opened.
  const [date] = useState(todayUtc);
  const [mode, setMode] = useState<DeskMode>('receipt');
  const [party, setParty] = useState<PostingAccount | null>(null);
  const [source, setSource] = useState<PostingAccount | null>(null);
  const [amount, setAmount] = useState('');
  const [narration, setNarration] = useState('');
  const [posting, setPosting] = useState(false);
  const [history, setHistory] = useState<DeskRow[]>([]);
  const [reload, setReload] = useState(0);
  // One per entry: a second click or a retry of this entry is stored once.
  const uuid = useRef(crypto.randomUUID());

  useEffect(() => {
    deskHistory()
      .then(setHistory)
      .catch((error: unknown) => console.error('History Load Error:', error));
  }, [reload]);

  const post = async () => {
    setPosting(true);
    try {
      await postDesk({ uuid: uuid.current, mode, date, partyAccountId: party?.id ?? null, cashAccountId: source?.id ?? null, amount, narration });
      uuid.current = crypto.randomUUID();
      setAmount('');
      setNarration('');
      setParty(null);
      setReload((n) => n + 1);
    } catch (error) {
      await showMessage(error instanceof Error ? error.message : String(error));
    } finally {
      setPosting(false);
    }
  };

  return (
    <div className="tv-book-page">
      <div className="tv-book-header">
        <div className="tv-book-row">
          <button type="button" className="tv-book-btn" aria-label="Back" onClick={() => navigate(-1)}>
            <i className="fas fa-arrow-left" aria-hidden="true" />
          </button>
          <h4>QUICK CASH DESK</h4>
        </div>
        <div className="tv-book-row">
          <button
            type="button"
            className={`tv-book-btn ${mode === 'receipt' ? 'tv-desk-in' : ''}`}
            aria-pressed={mode === 'receipt'}
            onClick={() => setMode('receipt')}
          >
            RECEIPT (IN)
          </button>
          <button
            type="button"
            className={`tv-book-btn ${mode === 'payment' ? 'tv-desk-out' : ''}`}
            aria-pressed={mode === 'payment'}
            onClick={() => setMode('payment')}
          >
            PAYMENT (OUT)
          </button>
        </div>
      </div>

      <div className="tv-desk-grid">
        <div className="tv-book-card">
          <span className="tv-book-label">1. SEARCH &amp; SELECT PARTY</span>
          <AccountSelect
            value={party}
            onChange={setParty}
            order="name"
            placeholder="-- Select Account --"
            searchPlaceholder="Search by name/code..."
            label={(a) => `${a.name} (${a.code ?? ''})`}
            ariaLabel="Party account"
            reload={reload}
          />
          <span className="tv-book-label">2. CASH / BANK ACCOUNT</span>
          <AccountSelect
            value={source}
            onChange={setSource}
            order="name"
            cashOrBank
            placeholder="-- Select Source --"
            searchPlaceholder="Filter sources..."
            label={(a) => a.name}
            ariaLabel="Cash or bank account"
            reload={reload}
          />
          <span className="tv-book-label">3. AMOUNT</span>
          <input
            type="number"
            step="0.01"
            className="tv-book-input tv-desk-amount"
            placeholder="0.00"
            aria-label="Amount"
            value={amount}
            onChange={(e) => setAmount(e.target.value)}
          />
          <span className="tv-book-label">4. NARRATION / MEMO</span>
          <textarea
            rows={2}
            className="tv-book-input"
            placeholder="e.g. Bill #102 payment..."
            aria-label="Narration"
            value={narration}
            onChange={(e) => setNarration(e.target.value)}
          />
          <button
            type="button"
            className={`tv-book-btn tv-desk-post ${mode === 'receipt' ? 'tv-desk-in' : 'tv-desk-out'}`}
            disabled={posting}
            onClick={() => void post()}
          >
            {posting && <span className="spinner-border spinner-border-sm" aria-hidden="true" />} POST {mode.toUpperCase()}
          </button>
        </div>

        <div className="tv-book-card">
          <div className="tv-book-header">
            <h6 className="tv-desk-heading">RECENT ACTIVITY DETAILS</h6>
            <span className="tv-book-badge tv-type-other" data-testid="desk-count">
              {history.length} entries
            </span>
          </div>
          <div className="tv-book-scroll tv-desk-history">
            <table className="tv-book-table">
              <thead>
                <tr>
                  <th>Date</th>
                  <th>Transaction Detail (Dr / Cr)</th>
                  <th className="tv-book-num">Amount</th>
                </tr>
              </thead>
              <tbody>
                {history.map((row) => (
                  <tr key={row.id}>
                    <td>{row.voucher_date}</td>
                    <td>
                      <span className="tv-book-good">{row.dr_account}</span>{' '}
                      <i className="fas fa-exchange-alt tv-book-muted" aria-hidden="true" />{' '}
                      <span className="tv-book-bad">{row.cr_account}</span>
                      <div className="tv-desk-memo">{row.description}</div>
                    </td>
                    <td className={`tv-book-num ${row.voucher_type === 'receipt' ? 'tv-book-good' : 'tv-book-bad'}`}>
                      {formatCents(row.total_cents)}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </div>
      </div>
    </div>
  );
}
