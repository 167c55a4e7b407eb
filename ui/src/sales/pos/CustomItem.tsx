import { useState } from 'react';
import { useInvoice } from '../InvoiceProvider';
import { formatMoney } from '../../lib/money';
import { AREA_UNITS, checkCustom, customRecords, customTotal, EMPTY_FIELDS, formulaPreview, SIMPLE_UNITS, type CustomFields, type CustomTab } from './customEntry';
import './CustomItem.css';

// The "Add Custom Item" tile and its dialog: a line for something not in the
// catalogue, priced by hand or by area.
export default function CustomItem({ onDone }: { onDone: () => void }) {
  const { addToCart } = useInvoice();
  const [open, setOpen] = useState(false);
  const [tab, setTab] = useState<CustomTab>('simple');
  const [fields, setFields] = useState<CustomFields>(EMPTY_FIELDS);
  const [error, setError] = useState('');

  const close = () => {
    setOpen(false);
    setTab('simple');
    setFields(EMPTY_FIELDS);
    setError('');
    onDone();
  };

  const add = () => {
    const check = checkCustom(tab, fields);
    if (!check.ok) {
      setError(check.missing ? '' : check.message);
      return;
    }
    const { product, sku } = customRecords(check);
    addToCart(product, sku, 1);
    close();
  };

  const set = (key: keyof CustomFields) => (e: { target: { value: string } }) => {
    setFields({ ...fields, [key]: e.target.value });
    setError('');
  };
  const preview = tab === 'area' ? formulaPreview(fields) : null;

  return (
    <>
      <button type="button" className="tv-pos-custom-tile" onClick={() => setOpen(true)}>
        <span className="tv-pos-custom-plus">+</span>
        <span className="tv-pos-custom-title"> Add Custom Item</span>
        <span className="tv-pos-custom-sub">Product / Service / Digital</span>
      </button>
      {open && (
        <div className="tv-pos-modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
          <div
            className="tv-pos-modal"
            role="dialog"
            aria-modal="true"
            aria-label="Custom Entry"
            onKeyDown={(e) => {
              if (e.key === 'Escape') close();
              if (e.key === 'Enter') add();
            }}
          >
            <div className="tv-pos-modal-head">
              <h5>
                <i className="fa-solid fa-calculator" /> Custom Entry
              </h5>
              <button type="button" className="tv-pos-modal-x" aria-label="Close" onClick={close}>
                ×
              </button>
            </div>
            <div className="tv-pos-custom-tabs">
              <button type="button" className={tab === 'simple' ? 'is-active' : undefined} onClick={() => setTab('simple')}>
                Simple Item
              </button>
              <button type="button" className={tab === 'area' ? 'is-active' : undefined} onClick={() => setTab('area')}>
                Area Service
              </button>
            </div>
            {tab === 'simple' ? (
              <div className="tv-pos-custom-fields">
                <label>
                  Item / Service Name
                  <input autoFocus value={fields.name} placeholder="Enter name..." onChange={set('name')} />
                </label>
                <label>
                  Price (Rs)
                  <input type="number" value={fields.price} onChange={set('price')} />
                </label>
                <label>
                  Unit
                  <input list="tv-pos-simple-units" value={fields.unit} onChange={set('unit')} />
                </label>
                <datalist id="tv-pos-simple-units">
                  {SIMPLE_UNITS.map((u) => (
                    <option key={u} value={u} />
                  ))}
                </datalist>
              </div>
            ) : (
              <div className="tv-pos-custom-fields">
                <label>
                  Service Name
                  <input autoFocus value={fields.name} placeholder="E.g. Glass Cutting" onChange={set('name')} />
                </label>
                <div className="tv-pos-custom-row">
                  <label>
                    Length
                    <input type="number" value={fields.length} onChange={set('length')} />
                  </label>
                  <label>
                    Width
                    <input type="number" value={fields.width} onChange={set('width')} />
                  </label>
                </div>
                <div className="tv-pos-custom-row">
                  <label>
                    Unit
                    <input list="tv-pos-area-units" value={fields.unit} onChange={set('unit')} />
                  </label>
                  <label>
                    Rate/{fields.unit || 'unit'}
                    <input type="number" value={fields.rate} onChange={set('rate')} />
                  </label>
                </div>
                <datalist id="tv-pos-area-units">
                  {AREA_UNITS.map((u) => (
                    <option key={u} value={u} />
                  ))}
                </datalist>
              </div>
            )}
            <div className="tv-pos-custom-total">
              <span>Grand Total</span>
              <strong data-testid="custom-total">Rs {formatMoney(customTotal(tab, fields))}</strong>
              {preview && <div className="tv-pos-custom-preview">{preview}</div>}
            </div>
            {error && (
              <p role="alert" className="tv-pos-custom-error">
                {error}
              </p>
            )}
            <div className="tv-pos-modal-foot">
              <button type="button" className="tv-pos-btn" onClick={close}>
                Cancel
              </button>
              <button type="button" className="tv-pos-btn is-primary" onClick={add}>
                Add to Cart
              </button>
            </div>
          </div>
        </div>
      )}
    </>
  );
}
