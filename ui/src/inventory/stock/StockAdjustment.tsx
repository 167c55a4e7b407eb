import { useEffect, useState } from 'react';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, Field } from '../../lib/kit';
import { adjustStock } from '../api';
import { BranchOptions, messageOf, usePickList, useStockBranches, type PickRecord } from './common';
import './stock.css';

const REASONS: [string, string][] = [
  ['damage', 'Damage / Expiry'],
  ['found', 'Correction (Found Stock)'],
  ['theft', 'Theft / Missing'],
  ['return', 'Return to Supplier'],
  ['promo', 'Marketing / Demo Use'],
];
type Kind = 'adjustment_in' | 'adjustment_out';

// A stated increase or decrease with its reason. The core reads the on-hand
// inside the write and refuses a decrease past it.
export default function StockAdjustment() {
  const { branches, activeId } = useStockBranches();
  const [branchId, setBranchId] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<PickRecord | null>(null);
  const [qty, setQty] = useState('0');
  const [kind, setKind] = useState<Kind>('adjustment_out');
  const [reason, setReason] = useState('damage');
  const [note, setNote] = useState('');
  const [saving, setSaving] = useState(false);
  const [version, setVersion] = useState(0);
  const records = usePickList(search, branchId, version);

  useEffect(() => {
    if (branchId === null) setBranchId(activeId ?? branches[0]?.id ?? null);
  }, [activeId, branches, branchId]);
  useEffect(() => setChosen(null), [branchId]);

  const quantity = Number(qty);
  const shortfall = chosen !== null && kind === 'adjustment_out' && quantity > chosen.current_stock;

  const finalize = async () => {
    if (!chosen || branchId === null) return showMessage('Please select a product first');
    if (!Number.isFinite(quantity) || quantity <= 0) return showMessage('Adjustment quantity must be greater than zero');
    if (shortfall) return showMessage(`Insufficient stock! Branch only has ${chosen.current_stock} units.`);
    setSaving(true);
    try {
      await adjustStock({
        skuId: chosen.sku_id,
        quantity: kind === 'adjustment_out' ? -quantity : quantity,
        kind,
        branchId,
        reason,
        note: note.trim(),
        refuseShortfall: true,
      });
      setChosen(null);
      setSearch('');
      setQty('0');
      setNote('');
      setVersion((v) => v + 1);
      await showMessage('Stock Adjusted Successfully!');
    } catch (error) {
      await showMessage(`Database error: ${messageOf(error) || 'Could not process adjustment'}`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="stock-page">
      <div className="stock-head">
        <div>
          <h2>🔧 Stock Adjustment</h2>
          <div className="stock-sub">Manual Inventory Corrections &amp; Shrinkage</div>
        </div>
        <Badge tone="danger">ADMIN CONTROL</Badge>
      </div>
      <div className="stock-split">
        <div className="stock-card">
          <h3>1. Location &amp; Product</h3>
          <Field label="Branch Location">
            <select value={branchId ?? ''} onChange={(e) => setBranchId(Number(e.target.value))}>
              <BranchOptions branches={branches} />
            </select>
          </Field>
          <Field label="Search Catalog">
            <input placeholder="SKU or Name..." value={search} onChange={(e) => setSearch(e.target.value)} />
          </Field>
          <ul className="stock-list">
            {records.length === 0 && <li className="stock-empty">No items found in this branch</li>}
            {records.map((r) => (
              <li key={r.sku_id}>
                <button type="button" className={chosen?.sku_id === r.sku_id ? 'is-chosen' : undefined} onClick={() => setChosen(r)}>
                  <span>
                    <b>{r.product_name}</b>
                    <div className="stock-code">{r.sku}</div>
                  </span>
                  <Badge tone={r.current_stock <= 0 ? 'danger' : 'info'}>{r.current_stock}</Badge>
                </button>
              </li>
            ))}
          </ul>
        </div>
        <div className="stock-card">
          <h3>2. Entry Configuration</h3>
          {!chosen ? (
            <div className="stock-empty">
              📦 <b>No Selection</b>
              <div>Pick an item from the sidebar to adjust its balance.</div>
            </div>
          ) : (
            <>
              <div className="stock-head">
                <div>
                  <b>{chosen.product_name}</b>
                  <div className="stock-code">{chosen.sku}</div>
                </div>
                <div>
                  Current Inventory
                  <div className="stock-big">{chosen.current_stock}</div>
                </div>
              </div>
              <Field label="Action Type">
                <select value={kind} onChange={(e) => setKind(e.target.value as Kind)}>
                  <option value="adjustment_out">Inventory Decrease (-)</option>
                  <option value="adjustment_in">Inventory Increase (+)</option>
                </select>
              </Field>
              <Field label="Reason For Change">
                <select value={reason} onChange={(e) => setReason(e.target.value)}>
                  {REASONS.map(([code, text]) => (
                    <option key={code} value={code}>
                      {text}
                    </option>
                  ))}
                </select>
              </Field>
              <Field label="Correction Quantity">
                <input type="number" className="stock-big" value={qty} onFocus={(e) => e.target.select()} onChange={(e) => setQty(e.target.value)} />
              </Field>
              <Field label="Audit Reference / Note">
                <input placeholder="e.g. Broken during shelf restock" value={note} onChange={(e) => setNote(e.target.value)} />
              </Field>
              {shortfall && <div className="stock-warn">Warning: Action will result in negative stock.</div>}
              <Button tone="primary" full disabled={saving} onClick={() => void finalize()}>
                {saving ? 'COMMITTING TO DATABASE...' : 'FINALIZE ADJUSTMENT'}
              </Button>
              <div className="stock-sub">Ledger entry will be logged for branch ID: {branchId}</div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
