import { useEffect, useRef, useState } from 'react';
import type { RentalParty, RentalAsset, RentalQuote, RentBasis } from '../lib/commands';
import { showMessage } from '../lib/dialogs';
import { formatPrefixed } from '../lib/money';
import { assetChoices, quoteDeal, saveDeal, searchParties } from './api';
import RentalModal from './RentalModal';
import { addAsset, BASIS_CHOICES, dealInputOf, type DealForm, type FormItem } from './rentalModel';
import SearchPicker from './SearchPicker';

const QUOTE_DELAY_MS = 250;
// The live quantity follows the clock while the dialog is open.
const QUOTE_EVERY_MS = 60_000;

const partyOption = (p: RentalParty) => ({
  key: p.id,
  label: p.name,
  detail: [p.username ? `@${p.username}` : '', p.phone ?? '', p.cnic ?? ''].filter(Boolean).join(' · '),
});

// The deal dialog: client, guarantor, witness, reference and the assets with
// their basis and check-out. Quantities and totals are the core's bill up to
// now; the save is one transaction in the core, and its refusals are shown.
export default function DealDialog({
  initial,
  onClose,
  onSaved,
}: {
  initial: DealForm;
  onClose: () => void;
  onSaved: () => Promise<void> | void;
}) {
  const [form, setForm] = useState<DealForm>(initial);
  const [quote, setQuote] = useState<RentalQuote | null>(null);
  const [saving, setSaving] = useState(false);
  const [tick, setTick] = useState(0);
  const latest = useRef(0);

  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), QUOTE_EVERY_MS);
    return () => clearInterval(timer);
  }, []);

  const itemsKey = JSON.stringify(dealInputOf(form).items);
  useEffect(() => {
    const mine = ++latest.current;
    if (form.items.length === 0) {
      setQuote(null);
      return;
    }
    const timer = setTimeout(() => {
      quoteDeal({ ...dealInputOf(form), client_id: null })
        .then((result) => mine === latest.current && setQuote(result))
        // A check-out being typed is not a date yet: the last figures stay.
        .catch((error: unknown) => console.error('Rental quote error:', error));
    }, QUOTE_DELAY_MS);
    return () => clearTimeout(timer);
    // itemsKey stands for the items, which are a new list on every change.
  }, [itemsKey, tick, form.id]);

  const setItem = (index: number, change: Partial<FormItem>) =>
    setForm((f) => ({ ...f, items: f.items.map((item, i) => (i === index ? { ...item, ...change } : item)) }));
  const removeItem = (index: number) => setForm((f) => ({ ...f, items: f.items.filter((_, i) => i !== index) }));

  const submit = async () => {
    if (saving) return;
    setSaving(true);
    try {
      await saveDeal(dealInputOf(form));
      await onSaved();
      onClose();
    } catch (error) {
      console.error('Deal save error:', error);
      setSaving(false);
      await showMessage(error instanceof Error ? error.message : String(error));
    }
  };

  const lineOf = (item: FormItem) => quote?.lines.find((line) => line.asset_id === item.asset_id) ?? null;
  const inForm = new Set(form.items.map((item) => item.asset_id));

  return (
    <RentalModal
      title={form.id ? 'Update Deal' : 'New Rental Deal'}
      size="xl"
      footer={
        <>
          <button type="button" className="tv-rent-button" onClick={onClose} disabled={saving}>
            Close
          </button>
          <button type="button" className="tv-rent-button is-accent" onClick={() => void submit()} disabled={saving}>
            {saving && <i className="fas fa-spinner fa-spin" aria-hidden="true" />} Finalize Contract
          </button>
        </>
      }
    >
      <div className="tv-rent-deal-form">
        <div className="tv-rent-deal-parties">
          <SearchPicker<RentalParty>
            label="Client"
            chosen={form.client?.name ?? null}
            placeholder="Select..."
            search={searchParties}
            optionOf={partyOption}
            onPick={(client) => setForm((f) => ({ ...f, client }))}
          />
          <SearchPicker<RentalParty>
            label="Guarantor"
            chosen={form.guarantor?.name ?? null}
            placeholder="None"
            noneLabel="None"
            search={searchParties}
            optionOf={partyOption}
            onPick={(guarantor) => setForm((f) => ({ ...f, guarantor }))}
          />
          <SearchPicker<RentalParty>
            label="Witness"
            chosen={form.witness?.name ?? null}
            placeholder="None"
            noneLabel="None"
            search={searchParties}
            optionOf={partyOption}
            onPick={(witness) => setForm((f) => ({ ...f, witness }))}
          />
          <label className="tv-rent-field">
            <span className="tv-rent-label">Deal Reference</span>
            <input
              className="tv-rent-input"
              placeholder="e.g. Site Work"
              value={form.deal_name}
              onChange={(e) => setForm((f) => ({ ...f, deal_name: e.target.value }))}
            />
          </label>
        </div>
        <div className="tv-rent-deal-items">
          <SearchPicker<RentalAsset>
            label="+ Add Asset to Deal"
            chosen={null}
            placeholder="Search assets by name or plate..."
            keepEmpty
            search={async (text) => (await assetChoices(text, form.id)).filter((a) => !inForm.has(a.id))}
            optionOf={(a) => ({ key: a.id, label: `${a.name} | ${a.reg_number}` })}
            onPick={(asset) => asset && setForm((f) => addAsset(f, asset))}
          />
          <table className="tv-rent-table is-compact">
            <thead>
              <tr>
                <th>Asset</th>
                <th>Basis</th>
                <th>Checkout</th>
                <th>Qty</th>
                <th>Total</th>
                <th aria-label="Remove" />
              </tr>
            </thead>
            <tbody>
              {form.items.map((item, index) => {
                const line = lineOf(item);
                return (
                  <tr key={item.asset_id} data-testid="deal-item">
                    <td>
                      <div className="tv-rent-strong">{item.name}</div>
                      <div className="tv-rent-muted">{item.reg_number}</div>
                    </td>
                    <td>
                      <select
                        className="tv-rent-input"
                        aria-label={`Basis of ${item.name}`}
                        value={item.rent_basis}
                        disabled={item.returned}
                        onChange={(e) => setItem(index, { rent_basis: e.target.value as RentBasis })}
                      >
                        {BASIS_CHOICES.map((b) => (
                          <option key={b.value} value={b.value}>
                            {b.label}
                          </option>
                        ))}
                      </select>
                    </td>
                    <td>
                      <input
                        type="date"
                        className="tv-rent-input"
                        aria-label={`Check-out date of ${item.name}`}
                        value={item.checkout_date}
                        disabled={item.returned}
                        onChange={(e) => setItem(index, { checkout_date: e.target.value })}
                      />
                      <input
                        type="time"
                        className="tv-rent-input"
                        aria-label={`Check-out time of ${item.name}`}
                        value={item.checkout_time}
                        disabled={item.returned}
                        onChange={(e) => setItem(index, { checkout_time: e.target.value })}
                      />
                    </td>
                    <td>
                      <span className="tv-rent-badge is-cyan" data-testid="deal-item-qty">
                        {line ? line.qty : '…'}
                      </span>
                    </td>
                    <td data-testid="deal-item-total">{line ? formatPrefixed(line.amount) : '…'}</td>
                    <td>
                      {item.returned ? (
                        <span className="tv-rent-muted">Returned</span>
                      ) : (
                        <button
                          type="button"
                          className="tv-rent-icon is-danger"
                          aria-label={`Remove ${item.name}`}
                          onClick={() => removeItem(index)}
                        >
                          <i className="fas fa-trash" aria-hidden="true" />
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {quote && form.items.length > 0 && (
            <div className="tv-rent-deal-total">
              Bill so far: <span data-testid="deal-total">{formatPrefixed(quote.total)}</span>
            </div>
          )}
        </div>
      </div>
    </RentalModal>
  );
}
