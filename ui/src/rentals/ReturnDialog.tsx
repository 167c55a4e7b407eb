import { useEffect, useRef, useState } from 'react';
import type { RentalDealRecord, ReturnArgs, ReturnResult } from '../lib/commands';
import { showMessage } from '../lib/dialogs';
import { fieldsOf, localFields } from '../lib/localTime';
import { formatPrefixed } from '../lib/money';
import { previewReturn, returnItems } from './api';
import RentalModal from './RentalModal';

const PREVIEW_DELAY_MS = 250;

interface Line {
  id: number;
  name: string;
  basis: string;
  out: { date: string; time: string };
  start: number;
  meter: string; // as typed
  chosen: boolean;
}

// The return of a deal's items: each ticked item is billed by the core from
// its check-out to the return moment, with its own meter reading. The return
// moment starts at now each time the dialog opens.
export default function ReturnDialog({
  deal,
  onClose,
  onReturned,
}: {
  deal: RentalDealRecord;
  onClose: () => void;
  onReturned: (result: ReturnResult) => Promise<void> | void;
}) {
  const [when, setWhen] = useState(() => localFields(new Date()));
  const [lines, setLines] = useState<Line[]>(() =>
    deal.items
      .filter((item) => !item.returned)
      .map((item) => {
        const start = item.meter_out ?? item.current_meter;
        return {
          id: item.id,
          name: item.asset_name,
          basis: item.rent_basis,
          out: fieldsOf(item.time_out),
          start,
          meter: String(Math.max(item.current_meter, start)),
          chosen: true,
        };
      }),
  );
  const [preview, setPreview] = useState<ReturnResult | null>(null);
  const [problem, setProblem] = useState('');
  const [saving, setSaving] = useState(false);
  const latest = useRef(0);

  const args: ReturnArgs = {
    deal_id: deal.id,
    return_date: when.date,
    return_time: when.time,
    items: lines.filter((l) => l.chosen).map((l) => ({ id: l.id, meter_in: l.meter.trim() === '' ? null : l.meter })),
  };
  const argsKey = JSON.stringify(args);

  useEffect(() => {
    const mine = ++latest.current;
    if (args.items.length === 0) {
      setPreview(null);
      setProblem('');
      return;
    }
    const timer = setTimeout(() => {
      previewReturn(args)
        .then((result) => {
          if (mine !== latest.current) return;
          setPreview(result);
          setProblem('');
        })
        .catch((error: unknown) => {
          if (mine !== latest.current) return;
          setPreview(null);
          setProblem(error instanceof Error ? error.message : String(error));
        });
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
    // argsKey stands for args, a new object on every render.
  }, [argsKey]);

  const setLine = (id: number, change: Partial<Line>) =>
    setLines((all) => all.map((l) => (l.id === id ? { ...l, ...change } : l)));

  const finish = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const result = await returnItems(args);
      console.log(`Closed: Rev: ${result.total_amount}, Cost: ${result.supplier_cost}`);
      await onReturned(result);
      onClose();
    } catch (error) {
      console.error('Database Error:', error);
      setSaving(false);
      await showMessage(`Error saving return data. ${error instanceof Error ? error.message : String(error)}`);
    }
  };

  const all = lines.every((l) => l.chosen);
  const billed = (id: number) => preview?.items.find((item) => item.id === id) ?? null;

  return (
    <RentalModal
      title="Finalize Return & Bill"
      size="lg"
      footer={
        <>
          <button type="button" className="tv-rent-button" onClick={onClose} disabled={saving}>
            Cancel
          </button>
          <button
            type="button"
            className="tv-rent-button is-accent"
            onClick={() => void finish()}
            disabled={saving || args.items.length === 0}
          >
            {saving && <i className="fas fa-spinner fa-spin" aria-hidden="true" />}{' '}
            {all ? 'Finalize Bill & Close Deal' : 'Return Selected Items'}
          </button>
        </>
      }
    >
      <div className="tv-rent-return-when">
        <span className="tv-rent-label">SET RETURN DATE &amp; TIME</span>
        <input
          type="date"
          className="tv-rent-input"
          aria-label="Return date"
          value={when.date}
          onChange={(e) => setWhen((w) => ({ ...w, date: e.target.value }))}
        />
        <input
          type="time"
          className="tv-rent-input"
          aria-label="Return time"
          value={when.time}
          onChange={(e) => setWhen((w) => ({ ...w, time: e.target.value }))}
        />
      </div>
      {lines.map((line) => {
        const bill = billed(line.id);
        const reading = Number(line.meter);
        return (
          <div key={line.id} className="tv-rent-return-item" data-testid="return-item">
            <label className="tv-rent-return-name">
              <input
                type="checkbox"
                checked={line.chosen}
                onChange={(e) => setLine(line.id, { chosen: e.target.checked })}
              />{' '}
              {line.name}
            </label>
            <div className="tv-rent-return-grid">
              <div>
                <div className="tv-rent-label">CHECK-OUT DATE</div>
                <div>{line.out.date}</div>
              </div>
              <div>
                <div className="tv-rent-label">CHECK-OUT TIME</div>
                <div>{line.out.time}</div>
              </div>
              <div className="tv-rent-return-card">
                <div>
                  Final Quantity ({line.basis}): <strong data-testid="return-qty">{bill ? bill.qty : '—'}</strong>
                </div>
                <div>
                  Final Total: <strong data-testid="return-total">{bill ? formatPrefixed(bill.amount) : '—'}</strong>
                </div>
              </div>
              <label className="tv-rent-field">
                <span className="tv-rent-label">Current Meter (Start: {line.start})</span>
                <input
                  className="tv-rent-input"
                  inputMode="decimal"
                  aria-label={`Meter of ${line.name}`}
                  value={line.meter}
                  disabled={!line.chosen}
                  onChange={(e) => setLine(line.id, { meter: e.target.value })}
                />
                <span className="tv-rent-muted">
                  Total Usage: {Number.isFinite(reading) ? Math.round((reading - line.start) * 100) / 100 : 0} units
                </span>
              </label>
            </div>
          </div>
        );
      })}
      {preview && (
        <div className="tv-rent-return-sum">
          Deal bill after this return: <strong data-testid="return-deal-total">{formatPrefixed(preview.total_amount)}</strong>
          {preview.status === 'closed' ? ' (closes the deal)' : ' (the deal stays open for the rest)'}
        </div>
      )}
      {problem && (
        <p className="tv-rent-problem" role="alert">
          {problem}
        </p>
      )}
    </RentalModal>
  );
}
