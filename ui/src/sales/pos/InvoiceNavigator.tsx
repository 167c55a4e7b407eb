import { useEffect, useRef, useState } from 'react';
import { useInvoice } from '../InvoiceProvider';
import './InvoiceNavigator.css';

// Opens a stored invoice by id or number, or steps to the one before or after.
export default function InvoiceNavigator() {
  const { invoiceNumber, loadInvoiceToCart, navigateInvoice } = useInvoice();
  const [key, setKey] = useState(invoiceNumber);
  // The field shows the invoice on screen, except while the cashier types in
  // it: the next number of a sale just stored can arrive after the cashier
  // started typing another, and must not replace what was typed (Enter would
  // open the wrong invoice, or none).
  const typing = useRef(false);
  useEffect(() => {
    if (!typing.current) setKey(invoiceNumber);
  }, [invoiceNumber]);

  return (
    <div className="tv-pos-nav">
      <button type="button" aria-label="Previous invoice" onClick={() => void navigateInvoice('prev')}>
        <i className="fa-solid fa-arrow-left" />
      </button>
      <div className="tv-pos-nav-mid">
        <span className="tv-pos-nav-caption">OPEN INVOICE</span>
        <div className="tv-pos-nav-field">
          <i className="fa-solid fa-file-invoice" aria-hidden="true" />
          <input
            value={key}
            placeholder="ENTER ID..."
            aria-label="Open invoice"
            onFocus={() => {
              typing.current = true;
            }}
            onBlur={(e) => {
              // What was typed stays while the focus is only borrowed (the
              // receipt's print frame takes it for a moment after a sale, and
              // a next number arriving then must not replace the typed one);
              // once the cashier moves to another control, the next invoice
              // shown replaces it.
              const next = e.relatedTarget;
              if (next !== null && !(next instanceof HTMLIFrameElement)) typing.current = false;
            }}
            onChange={(e) => setKey(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && key.trim() !== '') void loadInvoiceToCart(key.trim());
            }}
          />
        </div>
      </div>
      <button type="button" aria-label="Next invoice" onClick={() => void navigateInvoice('next')}>
        <i className="fa-solid fa-arrow-right" />
      </button>
    </div>
  );
}
