import { useState, type FormEvent } from 'react';
import type { RentalParty, RentalAsset } from '../lib/commands';
import { showMessage } from '../lib/dialogs';
import { saveAsset, searchParties } from './api';
import RentalModal from './RentalModal';
import { assetFormOf, assetInputOf, CATEGORY_CHOICES, type AssetForm } from './rentalModel';
import SearchPicker from './SearchPicker';

const textFields: { key: keyof AssetForm; label: string; hint?: string; required?: boolean }[] = [
  { key: 'name', label: 'Asset Name', hint: 'e.g. Toyota Hilux', required: true },
  { key: 'reg_number', label: 'Reg / Plate #' },
  { key: 'brand', label: 'Brand' },
  { key: 'model', label: 'Model' },
  { key: 'engine_no', label: 'Engine No' },
  { key: 'chassis_no', label: 'Chassis No' },
  { key: 'identifier', label: 'Serial / ID' },
];

const bases: { word: string; rate: keyof AssetForm; cost: keyof AssetForm }[] = [
  { word: 'Hourly', rate: 'rate_hourly', cost: 'cost_hourly' },
  { word: 'Daily', rate: 'rate_daily', cost: 'cost_daily' },
  { word: 'Monthly', rate: 'rate_monthly', cost: 'cost_monthly' },
];

// The asset dialog: drawn afresh each time it opens, from the asset being
// edited or the new-asset values. The core checks and stores the numbers as
// typed; a refusal is shown and the dialog keeps what was typed.
export default function AssetModal({
  show,
  onClose,
  asset,
  onSaved,
}: {
  show: boolean;
  onClose: () => void;
  asset: RentalAsset | null;
  onSaved: () => Promise<void> | void;
}) {
  if (!show) return null;
  return <AssetDialog onClose={onClose} asset={asset} onSaved={onSaved} />;
}

function AssetDialog({
  onClose,
  asset,
  onSaved,
}: {
  onClose: () => void;
  asset: RentalAsset | null;
  onSaved: () => Promise<void> | void;
}) {
  const [form, setForm] = useState<AssetForm>(() => assetFormOf(asset));
  const [saving, setSaving] = useState(false);
  const set = (key: keyof AssetForm) => (value: string) => setForm((f) => ({ ...f, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    try {
      await saveAsset(assetInputOf(form));
      await onSaved();
      onClose();
    } catch (error) {
      console.error('Asset save error:', error);
      setSaving(false);
      await showMessage(error instanceof Error ? error.message : String(error));
    }
  };

  return (
    <RentalModal title={asset ? 'Edit Asset' : 'Add New Rental Asset'} size="lg">
      <form onSubmit={submit}>
        <div className="tv-rent-grid">
          <label className="tv-rent-field">
            <span className="tv-rent-label">Category</span>
            <select
              className="tv-rent-input"
              value={form.category}
              onChange={(e) => setForm((f) => ({ ...f, category: e.target.value as AssetForm['category'] }))}
            >
              {CATEGORY_CHOICES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
              {form.category === 'staff' && <option value="staff">Staff</option>}
            </select>
          </label>
          <div className="tv-rent-field tv-rent-amber">
            <SearchPicker<RentalParty>
              label="Supplier / Owner"
              chosen={form.supplier?.name ?? null}
              placeholder="Self Owned"
              noneLabel="Self Owned"
              search={searchParties}
              optionOf={(p) => ({ key: p.id, label: p.name, detail: p.phone ?? p.username ?? undefined })}
              onPick={(p) => setForm((f) => ({ ...f, supplier: p ? { id: p.id, name: p.name } : null }))}
            />
          </div>
          {textFields.map((field) => (
            <label key={field.key} className="tv-rent-field">
              <span className="tv-rent-label">{field.label}</span>
              <input
                className="tv-rent-input"
                required={field.required}
                placeholder={field.hint}
                value={String(form[field.key] ?? '')}
                onChange={(e) => set(field.key)(e.target.value)}
              />
            </label>
          ))}
        </div>
        <hr className="tv-rent-rule" />
        <h6 className="tv-rent-subtitle">Rental Pricing vs Supplier Costs</h6>
        <div className="tv-rent-basis-cards">
          {bases.map((basis) => (
            <div key={basis.word} className="tv-rent-basis-card">
              <div className="tv-rent-basis-title">{basis.word} Basis</div>
              <label className="tv-rent-field">
                <span className="tv-rent-label">Customer Rate</span>
                <input
                  className="tv-rent-input"
                  inputMode="decimal"
                  aria-label={`${basis.word} Customer Rate`}
                  value={String(form[basis.rate])}
                  onChange={(e) => set(basis.rate)(e.target.value)}
                />
              </label>
              <label className="tv-rent-field">
                <span className="tv-rent-label tv-rent-red">Supplier Cost</span>
                <input
                  className="tv-rent-input tv-rent-red"
                  inputMode="decimal"
                  aria-label={`${basis.word} Supplier Cost`}
                  value={String(form[basis.cost])}
                  onChange={(e) => set(basis.cost)(e.target.value)}
                />
              </label>
            </div>
          ))}
        </div>
        <div className="tv-rent-grid">
          <label className="tv-rent-field">
            <span className="tv-rent-label">Security Deposit</span>
            <input
              className="tv-rent-input"
              inputMode="decimal"
              value={form.security_deposit}
              onChange={(e) => set('security_deposit')(e.target.value)}
            />
          </label>
          <label className="tv-rent-field">
            <span className="tv-rent-label">Current Meter (Km/Hrs)</span>
            <input
              className="tv-rent-input"
              inputMode="decimal"
              value={form.current_meter}
              onChange={(e) => set('current_meter')(e.target.value)}
            />
          </label>
        </div>
        <button type="submit" className="tv-rent-button is-accent is-full" disabled={saving}>
          {saving && <i className="fas fa-spinner fa-spin" aria-hidden="true" />} {asset ? 'Update Asset' : 'Add Asset to Fleet'}
        </button>
        <button type="button" className="tv-rent-button is-full tv-rent-close" onClick={onClose} disabled={saving}>
          Close
        </button>
      </form>
    </RentalModal>
  );
}
