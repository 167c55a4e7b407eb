import { useEffect, useRef, useState } from 'react';
import {
  STANDARD_KEYS,
  computeLoan,
  editPercentage,
  editTax,
  emptyLoanInput,
  emptyPercentage,
  emptyTax,
  keyFromKeyboard,
  percentageTotal,
  pressKey,
  taxTotal,
  type LoanInput,
  type PercentageField,
  type StandardKey,
  type TaxField,
} from './calculator';
import './CalculatorPopup.css';

type Tab = 'standard' | 'percentage' | 'tax' | 'loan';

const TABS: { id: Tab; label: string }[] = [
  { id: 'standard', label: 'Standard' },
  { id: 'percentage', label: 'Percentage' },
  { id: 'tax', label: 'Tax' },
  { id: 'loan', label: 'Loan' },
];

function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

interface FieldProps {
  label: string;
  placeholder?: string;
  value: string;
  onChange?: (text: string) => void;
}

function Field({ label, placeholder, value, onChange }: FieldProps) {
  return (
    <label className="tv-calc-field">
      <span>{label}</span>
      {onChange ? (
        <input
          type="number"
          step="any"
          placeholder={placeholder}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
      ) : (
        <input type="text" readOnly value={value} />
      )}
    </label>
  );
}

// The calculator over the whole window: standard, percentage, tax and loan.
// Everything typed is dropped when it closes.
export default function CalculatorPopup({ onClose }: { onClose: () => void }) {
  const [tab, setTab] = useState<Tab>('standard');
  const [expression, setExpression] = useState('');
  const [percentage, setPercentage] = useState(emptyPercentage);
  const [tax, setTax] = useState(emptyTax);
  const [loan, setLoan] = useState<LoanInput>(emptyLoanInput);
  const panelRef = useRef<HTMLDivElement>(null);

  const press = (key: StandardKey) => setExpression((current) => pressKey(current, key));

  useEffect(() => {
    panelRef.current?.focus();
  }, []);

  // Keyboard entry belongs to the standard tab only, and never to a field being typed in.
  useEffect(() => {
    if (tab !== 'standard') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.altKey || event.metaKey || isTypingTarget(event.target)) return;
      const key = keyFromKeyboard(event.key);
      if (key === null) return;
      event.preventDefault();
      press(key);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [tab]);

  const loanResult = computeLoan(loan);
  const editLoan = (field: keyof LoanInput) => (text: string) => setLoan((current) => ({ ...current, [field]: text }));
  const editPct = (field: PercentageField) => (text: string) => setPercentage((s) => editPercentage(s, field, text));
  const editTx = (field: TaxField) => (text: string) => setTax((s) => editTax(s, field, text));

  return (
    <div className="tv-calc-overlay">
      <div className="tv-calc-panel" role="dialog" aria-modal="true" aria-label="Calculator" tabIndex={-1} ref={panelRef}>
        <div className="tv-calc-header">
          <span>Calculator</span>
          <button type="button" className="tv-calc-close" aria-label="Close" onClick={onClose}>
            ✖
          </button>
        </div>
        <div className="tv-calc-tabs" role="tablist">
          {TABS.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className={tab === id ? 'is-active' : ''}
              onClick={() => setTab(id)}
            >
              {label}
            </button>
          ))}
        </div>
        <div className="tv-calc-body">
          {tab === 'standard' && (
            <div className="tv-calc-standard">
              <div className="tv-calc-display" data-testid="calculator-display">
                {expression === '' ? '0' : expression}
              </div>
              <div className="tv-calc-keys">
                {STANDARD_KEYS.map((key) => (
                  <button
                    key={key}
                    type="button"
                    className={key === '=' ? 'is-equals' : key === 'C' ? 'is-clear' : ''}
                    // Keeps the focus off the key so Enter on the keyboard means "=", not "press again".
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => press(key)}
                  >
                    {key}
                  </button>
                ))}
              </div>
            </div>
          )}
          {tab === 'percentage' && (
            <div className="tv-calc-form">
              <Field label="Base Value" placeholder="Enter base value" value={percentage.base} onChange={editPct('base')} />
              <Field label="Percentage %" placeholder="Enter %" value={percentage.percent} onChange={editPct('percent')} />
              <Field label="Result" placeholder="Enter result" value={percentage.result} onChange={editPct('result')} />
              <Field label="Total (Base + Result)" value={percentageTotal(percentage)} />
            </div>
          )}
          {tab === 'tax' && (
            <div className="tv-calc-form">
              <Field label="Amount" placeholder="Enter amount" value={tax.amount} onChange={editTx('amount')} />
              <Field label="Tax %" placeholder="Enter tax %" value={tax.taxPercent} onChange={editTx('taxPercent')} />
              <Field label="Tax Amount" placeholder="Enter tax amount" value={tax.taxAmount} onChange={editTx('taxAmount')} />
              <Field label="Total (Amount + Tax)" value={taxTotal(tax)} />
            </div>
          )}
          {tab === 'loan' && (
            <div className="tv-calc-form">
              <Field label="Loan Amount" placeholder="Enter loan amount" value={loan.loanAmount} onChange={editLoan('loanAmount')} />
              <Field
                label="Interest Rate (%)"
                placeholder="Annual interest rate %"
                value={loan.annualRate}
                onChange={editLoan('annualRate')}
              />
              <Field
                label="Loan Term (Months)"
                placeholder="Loan term in months"
                value={loan.termMonths}
                onChange={editLoan('termMonths')}
              />
              <Field
                label="Down Payment (Optional)"
                placeholder="Down payment"
                value={loan.downPayment}
                onChange={editLoan('downPayment')}
              />
              <Field label="Monthly Payment" value={loanResult.monthlyPayment} />
              <Field label="Total Payment" value={loanResult.totalPayment} />
              <Field label="Total Interest" value={loanResult.totalInterest} />
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
