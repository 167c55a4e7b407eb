import { useEffect, useRef, useState } from 'react';
import { Link } from 'react-router';
import type { SkuHit } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Button } from '../../lib/kit';
import { useCompany } from '../../org/CompanyProvider';
import { quickStockEntry, searchSkus } from '../api';
import { entryQuantity, MOVEMENTS, skuChoiceLabel, type Movement } from './master';

const SEARCH_DELAY_MS = 200;
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Quick stock entry on the active branch: a purchase or a customer return
// books the quantity in, an adjustment its signed quantity. The SKU is found
// by a type-ahead over the catalogue; a transfer needs two branches and is
// made on the transfer screen.
export default function QuickStockEntry({ onRecorded }: { onRecorded: (message: string) => void }) {
  const { activeBranch } = useCompany();
  const [text, setText] = useState('');
  const [hits, setHits] = useState<SkuHit[]>([]);
  const [chosen, setChosen] = useState<SkuHit | null>(null);
  const [qty, setQty] = useState('0');
  const [movement, setMovement] = useState<Movement>('purchase');
  const [busy, setBusy] = useState(false);
  const request = useRef(0);

  useEffect(() => {
    const mine = ++request.current;
    const wanted = text.trim();
    if (wanted === '' || (chosen && text === skuChoiceLabel(chosen))) {
      setHits([]);
      return;
    }
    const timer = window.setTimeout(() => {
      searchSkus(wanted, 20, activeBranch?.id ?? null)
        .then((found) => {
          if (mine === request.current) setHits(found);
        })
        .catch((error: unknown) => console.error('SKU search error:', error));
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [text, chosen, activeBranch?.id]);

  const update = async () => {
    const quantity = entryQuantity(qty);
    if (!chosen || quantity === null || busy) return;
    if (!activeBranch) {
      await showMessage('Select the active branch first: stock is recorded on a branch.');
      return;
    }
    setBusy(true);
    try {
      const result = await quickStockEntry({ skuId: chosen.id, quantity: qty.trim(), movementType: movement, branchId: activeBranch.id });
      setText('');
      setChosen(null);
      setQty('0');
      setMovement('purchase');
      onRecorded(result.message);
    } catch (error) {
      await showMessage(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="tv-cat-card tv-inv-quick" aria-label="QUICK STOCK ADJUSTMENT (BY SKU)">
      <h6 className="tv-inv-card-title">QUICK STOCK ADJUSTMENT (BY SKU)</h6>
      <div className="tv-inv-quick-row">
        <label className="tv-inv-field tv-inv-picker">
          <span>SELECT SKU</span>
          <input
            type="search"
            className="tv-kit-input"
            placeholder="Choose Variant..."
            role="combobox"
            aria-expanded={hits.length > 0}
            value={text}
            onChange={(event) => {
              setText(event.target.value);
              setChosen(null);
            }}
          />
          {hits.length > 0 && (
            <ul className="tv-inv-hits" role="listbox">
              {hits.map((hit) => (
                <li key={hit.id} role="option" aria-selected={false}>
                  <button
                    type="button"
                    onClick={() => {
                      setChosen(hit);
                      setText(skuChoiceLabel(hit));
                      setHits([]);
                    }}
                  >
                    {skuChoiceLabel(hit)}
                    {hit.stock !== null && <span className="tv-cat-muted"> · {hit.stock} in stock</span>}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </label>
        <label className="tv-inv-field">
          <span>QUANTITY</span>
          <input type="number" className="tv-kit-input" value={qty} onChange={(event) => setQty(event.target.value)} />
        </label>
        <label className="tv-inv-field">
          <span>MOVEMENT TYPE</span>
          <select className="tv-kit-input" value={movement} onChange={(event) => setMovement(event.target.value as Movement)}>
            {MOVEMENTS.map((m) => (
              <option key={m.value} value={m.value}>
                {m.label}
              </option>
            ))}
          </select>
        </label>
        <Button tone="primary" disabled={busy} onClick={() => void update()}>
          UPDATE STOCK
        </Button>
      </div>
      <p className="tv-cat-muted tv-inv-note">
        Stock is recorded on the active branch{activeBranch ? ` (${activeBranch.name})` : ''}. Moving stock between branches:{' '}
        <Link to="/stock-transfer">Stock Transfers</Link>.
      </p>
    </section>
  );
}
