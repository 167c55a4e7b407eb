import { useEffect, useRef, useState } from 'react';
import { formatMoney, MAX_AMOUNT } from '../../lib/money';
import { useInvoice } from '../InvoiceProvider';
import InvoiceHeader from './InvoiceHeader';
import { isLineLocked, lineDisplayTotal } from './panel';
import './CartBody.css';

interface NumberCellProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  disabled: boolean;
  label: string;
  onChange: (typed: string) => void;
}

// A number field of the table. What is typed stays while the field has the
// focus, so a value the cart refuses does not erase the typing; leaving the
// field shows the line's value again.
function NumberCell({ value, min, max, step, disabled, label, onChange }: NumberCellProps) {
  const [typing, setTyping] = useState<string | null>(null);
  return (
    <input
      type="number"
      aria-label={label}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      value={typing ?? String(value)}
      onFocus={() => setTyping(String(value))}
      onBlur={() => setTyping(null)}
      onChange={(e) => {
        setTyping(e.target.value);
        onChange(e.target.value);
      }}
    />
  );
}

// The invoice being built: its header and its lines.
export default function CartBody() {
  const { cart, status, updateQty, updatePrice, updateTax, updateItemDiscount, removeItem } = useInvoice();
  const scrollRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const box = scrollRef.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [cart]);

  return (
    <div className="tv-pos-cart">
      <InvoiceHeader />
      <div className="tv-pos-cart-scroll" ref={scrollRef}>
        <table className="tv-pos-cart-table">
          <thead>
            <tr>
              <th style={{ width: 30 }}>#</th>
              <th>
                Products <span className="tv-pos-cart-count">Items({cart.length})</span>
              </th>
              <th style={{ width: 50 }}>Unit</th>
              <th style={{ width: 70 }}>Qty</th>
              <th style={{ width: 100 }}>Price</th>
              <th style={{ width: 60 }}>Tax %</th>
              <th style={{ width: 60 }}>Disc %</th>
              <th style={{ width: 120 }}>Total</th>
              <th style={{ width: 30 }}>X</th>
            </tr>
          </thead>
          <tbody>
            {cart.map((line, i) => {
              const locked = isLineLocked(line, status);
              const returned = line.qty < 0;
              return (
                <tr key={i} className={returned ? 'is-return' : undefined} data-testid="cart-line">
                  <td>{i + 1}</td>
                  <td className="tv-pos-cart-name">
                    {line.name}
                    {returned && <span className="tv-pos-cart-return"> (Return)</span>}
                  </td>
                  <td>{line.unit_name || 'Pcs'}</td>
                  <td>
                    <NumberCell label="Qty" value={line.qty} min={-1000} max={1000} disabled={locked} onChange={(v) => updateQty(i, v)} />
                  </td>
                  <td>
                    <NumberCell label="Price" value={line.price} min={0} max={MAX_AMOUNT} step={0.01} disabled={locked} onChange={(v) => updatePrice(i, v)} />
                  </td>
                  <td>
                    <NumberCell label="Tax %" value={line.tax} min={0} max={100} step={0.01} disabled={locked} onChange={(v) => updateTax(i, v)} />
                  </td>
                  <td>
                    <NumberCell label="Disc %" value={line.discount} min={0} max={100} step={0.01} disabled={locked} onChange={(v) => updateItemDiscount(i, v)} />
                  </td>
                  <td className="tv-pos-cart-total">{formatMoney(lineDisplayTotal(line))}</td>
                  <td>
                    <button
                      type="button"
                      className="tv-pos-cart-x"
                      title="Remove item"
                      aria-label="Remove item"
                      aria-disabled={locked}
                      onClick={() => {
                        if (!locked) removeItem(i);
                      }}
                    >
                      X
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </div>
  );
}
