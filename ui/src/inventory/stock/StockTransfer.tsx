import { useEffect, useState } from 'react';
import type { StockOffer } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, Field } from '../../lib/kit';
import { availableSerials, transferStock } from '../api';
import { BranchOptions, messageOf, useOffers, useStockBranches } from './common';
import './stock.css';

// Moves a quantity of one SKU, or chosen serial-numbered units, between two
// branches. The core reads the source's stock inside the transfer's
// transaction and refuses more than it holds.
export default function StockTransfer() {
  const { branches, activeId } = useStockBranches();
  const [from, setFrom] = useState<number | null>(null);
  const [to, setTo] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<StockOffer | null>(null);
  const [serials, setSerials] = useState<string[]>([]);
  const [picked, setPicked] = useState<string[]>([]);
  const [quantity, setQuantity] = useState('1');
  const [memo, setMemo] = useState('');
  const [running, setRunning] = useState(false);
  const offers = useOffers(search, from, 50);
  const others = branches.filter((b) => b.id !== from);

  useEffect(() => {
    if (activeId === null || branches.length === 0 || from !== null) return;
    setFrom(activeId);
    setTo(branches.find((b) => b.id !== activeId)?.id ?? null);
  }, [activeId, branches, from]);

  const changeFrom = (id: number) => {
    setFrom(id);
    if (to === id) setTo(branches.find((b) => b.id !== id)?.id ?? null);
    setChosen(null);
    setSerials([]);
    setPicked([]);
  };

  useEffect(() => {
    setPicked([]);
    if (!chosen || from === null) {
      setSerials([]);
      return;
    }
    availableSerials(chosen.sku_id, from)
      .then(setSerials)
      .catch((error) => console.error('Serial Load Error:', error));
  }, [chosen, from]);

  const units = serials.length > 0 ? picked.length : Number(quantity);
  const toggle = (serial: string) =>
    setPicked((current) => (current.includes(serial) ? current.filter((s) => s !== serial) : [...current, serial]));

  const process = async () => {
    if (!chosen || from === null) return showMessage('Please select a product.');
    if (to === null || to === from) {
      return showMessage('Invalid destination branch. You must select a different branch to receive stock.');
    }
    if (!Number.isFinite(units) || units <= 0) return showMessage('Please specify a valid quantity or select serials.');
    // The figure shown; the core checks again against the stock read in the write.
    const shown = chosen.current_stock ?? 0;
    if (units > shown) return showMessage(`Insufficient stock. Available: ${shown}`);
    setRunning(true);
    try {
      await transferStock({
        skuId: chosen.sku_id,
        quantity: units,
        fromBranchId: from,
        toBranchId: to,
        reference: memo.trim(),
        tracking: serials.length > 0 ? { serials: picked } : null,
      });
      setChosen(null);
      setSearch('');
      setQuantity('1');
      setMemo('');
      await showMessage('Transfer Successful!');
    } catch (error) {
      await showMessage(`Error: ${messageOf(error)}`);
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="stock-page">
      <div className="stock-head">
        <div>
          <h2>⇄ Stock Transfer</h2>
          <div className="stock-sub">Inter-branch inventory movement</div>
        </div>
      </div>
      <div className="stock-split">
        <div className="stock-card">
          <h3>1. ROUTING</h3>
          <div className="stock-filters">
            <Field label="From">
              <select value={from ?? ''} onChange={(e) => changeFrom(Number(e.target.value))}>
                <BranchOptions branches={branches} />
              </select>
            </Field>
            <span aria-hidden="true">→</span>
            <Field label="To">
              <select value={to ?? ''} disabled={branches.length < 2} onChange={(e) => setTo(Number(e.target.value))}>
                {others.length === 0 ? <option value="">No other branches</option> : <BranchOptions branches={others} />}
              </select>
            </Field>
          </div>
          {branches.length < 2 && <div className="stock-bad">Need 2+ branches to transfer.</div>}
          <h3>2. PRODUCT SEARCH</h3>
          <input aria-label="Product search" placeholder="Scan or type SKU..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <ul className="stock-list">
            {search.trim() !== '' &&
              offers.map((o) => (
                <li key={o.sku_id}>
                  <button type="button" className={chosen?.sku_id === o.sku_id ? 'is-chosen' : undefined} onClick={() => setChosen(o)}>
                    <span>
                      {o.product_name}
                      <div className="stock-code">{o.sku}</div>
                    </span>
                    <Badge tone="info">{o.current_stock ?? 0}</Badge>
                  </button>
                </li>
              ))}
          </ul>
        </div>
        <div className="stock-card">
          {!chosen ? (
            <div className="stock-empty">📦 Select a product from the left to configure transfer.</div>
          ) : (
            <>
              <div className="stock-card">
                <b>{chosen.product_name}</b>
                <div>
                  SKU: {chosen.sku} | Available: {chosen.current_stock ?? 0}
                </div>
              </div>
              {serials.length > 0 ? (
                <>
                  <div className="stock-head">
                    <span>SELECT SERIALS ({picked.length})</span>
                    <button
                      type="button"
                      className="stock-link"
                      onClick={() => setPicked(picked.length === serials.length ? [] : [...serials])}
                    >
                      {picked.length === serials.length ? 'Deselect All' : 'Select All'}
                    </button>
                  </div>
                  <div className="stock-serials" aria-label="Serials">
                    {serials.map((s) => (
                      <button key={s} type="button" aria-pressed={picked.includes(s)} onClick={() => toggle(s)}>
                        <Badge tone={picked.includes(s) ? 'good' : 'muted'}>{s}</Badge>
                      </button>
                    ))}
                  </div>
                </>
              ) : (
                <Field label="QUANTITY">
                  <input type="number" className="stock-big" min={1} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
                </Field>
              )}
              <Field label="REFERENCE / MEMO">
                <input placeholder="e.g. Stock Rebalancing" value={memo} onChange={(e) => setMemo(e.target.value)} />
              </Field>
              <div className="stock-head">
                <div>
                  TRANSFERRING
                  <div className="stock-big">{Number.isFinite(units) ? units : 0} Units</div>
                </div>
                <Button tone="primary" disabled={running} onClick={() => void process()}>
                  {running ? 'PROCESSING...' : 'PROCESS TRANSFER'}
                </Button>
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
