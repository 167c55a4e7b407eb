import { useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { InvokeError } from '../../lib/invoke';
import { formatCents } from '../../lib/money';
import { showMessage } from '../../lib/dialogs';
import { postJournal } from '../api';
import AccountSelect from '../AccountSelect';
import { emptyLine, todayUtc, voucherInput, voucherTotals, withCredit, withDebit, withoutLine, type EditLine } from './voucherModel';
import '../accounting.css';

// The journal voucher: any number of lines that must balance to the cent.
export default function VoucherEntry() {
  const navigate = useNavigate();
  const [date, setDate] = useState(todayUtc);
  const [description, setDescription] = useState('');
  const [lines, setLines] = useState<EditLine[]>(() => [emptyLine(1), emptyLine(2)]);
  const [posting, setPosting] = useState(false);
  const nextKey = useRef(3);
  // One per voucher: a second click or a retry of this voucher is stored once.
  const uuid = useRef(crypto.randomUUID());

  const totals = voucherTotals(lines);
  const change = (key: number, edit: (line: EditLine) => EditLine) =>
    setLines((current) => current.map((line) => (line.key === key ? edit(line) : line)));

  const post = async () => {
    if (!totals.balances) {
      await showMessage('Voucher is not balanced!');
      return;
    }
    if (lines.some((line) => line.account === null)) {
      await showMessage('Please select accounts for all lines.');
      return;
    }
    setPosting(true);
    try {
      await postJournal(voucherInput(uuid.current, date, description, lines));
      await showMessage('Voucher Posted successfully.');
      navigate('/chart-account');
    } catch (error) {
      console.error('Voucher Post Error:', error);
      // The book's refusals say what is wrong; anything else is the program's.
      await showMessage(error instanceof InvokeError && error.status === 400 ? error.message : 'Database error. Check console.');
    } finally {
      setPosting(false);
    }
  };

  return (
    <div className="tv-book-page">
      <div className="tv-book-header">
        <div className="tv-book-row">
          <button type="button" className="tv-book-btn" onClick={() => navigate(-1)}>
            <i className="fas fa-arrow-left" aria-hidden="true" /> Back
          </button>
          <h4>Journal Voucher</h4>
        </div>
        <span
          className={`tv-book-badge ${totals.balances ? 'tv-book-good-bg' : 'tv-book-bad-bg'}`}
          data-testid="voucher-state"
        >
          {totals.balances ? 'READY TO POST' : 'OUT OF BALANCE'}
        </span>
      </div>

      <div className="tv-book-card">
        <div className="tv-book-row">
          <label className="tv-voucher-date">
            <span className="tv-book-label">Voucher Date</span>
            <input type="date" className="tv-book-input" value={date} onChange={(e) => setDate(e.target.value)} />
          </label>
          <label className="tv-voucher-narration">
            <span className="tv-book-label">Description / Narration</span>
            <input
              type="text"
              className="tv-book-input"
              placeholder="Explain this entry..."
              value={description}
              onChange={(e) => setDescription(e.target.value)}
            />
          </label>
        </div>
      </div>

      <div className="tv-book-card">
        <table className="tv-book-table">
          <thead>
            <tr>
              <th className="tv-voucher-account">ACCOUNT</th>
              <th className="tv-voucher-amount">DEBIT</th>
              <th className="tv-voucher-amount">CREDIT</th>
              <th className="tv-voucher-delete" aria-label="Remove" />
            </tr>
          </thead>
          <tbody>
            {lines.map((line, index) => (
              <tr key={line.key} data-testid={`voucher-line-${index + 1}`}>
                <td>
                  <AccountSelect
                    value={line.account}
                    onChange={(account) => change(line.key, (l) => ({ ...l, account }))}
                    order="code"
                    placeholder="--- Select Account ---"
                    noneText="No posting accounts available"
                    searchPlaceholder="Find..."
                    label={(a) => `${a.code ?? ''} | ${a.name}`}
                    ariaLabel={`Line ${index + 1} account`}
                  />
                </td>
                <td>
                  <input
                    type="number"
                    step="0.01"
                    className="tv-book-input tv-book-amount"
                    aria-label={`Line ${index + 1} debit`}
                    value={line.debit}
                    onChange={(e) => change(line.key, (l) => withDebit(l, e.target.value))}
                  />
                </td>
                <td>
                  <input
                    type="number"
                    step="0.01"
                    className="tv-book-input tv-book-amount"
                    aria-label={`Line ${index + 1} credit`}
                    value={line.credit}
                    onChange={(e) => change(line.key, (l) => withCredit(l, e.target.value))}
                  />
                </td>
                <td>
                  <button
                    type="button"
                    className="tv-book-btn tv-book-btn-small"
                    aria-label={`Remove line ${index + 1}`}
                    onClick={() => setLines((current) => withoutLine(current, line.key))}
                  >
                    <i className="fas fa-trash" aria-hidden="true" />
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="tv-book-row tv-voucher-foot">
          <button type="button" className="tv-book-btn" onClick={() => setLines((current) => [...current, emptyLine(nextKey.current++)])}>
            <i className="fas fa-plus" aria-hidden="true" /> Add New Line
          </button>
          <span className="tv-book-mono" data-testid="total-debit">
            Total Dr: {formatCents(totals.debit)}
          </span>
          <span className="tv-book-mono" data-testid="total-credit">
            Total Cr: {formatCents(totals.credit)}
          </span>
          <button type="button" className="tv-book-btn tv-book-btn-primary" disabled={!totals.balances || posting} onClick={() => void post()}>
            {posting ? <span className="spinner-border spinner-border-sm" aria-hidden="true" /> : <i className="fas fa-check" aria-hidden="true" />}{' '}
            Post Entry
          </button>
        </div>
      </div>
    </div>
  );
}
