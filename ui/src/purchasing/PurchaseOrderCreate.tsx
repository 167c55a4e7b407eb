import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { PurchaseSku, SupplierChoice } from '../lib/commands';
import { showMessage } from '../lib/dialogs';
import ToastAlert from '../lib/ToastAlert';
import { useCompany } from '../org/CompanyProvider';
import { utcDate } from '../sales/newInvoice';
import { purchaseSetup, savePurchaseOrder, searchSkus, SKU_LIMIT } from './api';
import { addToBasket, basketFigures, editLine, removeLine, wireLines, type BasketLine } from './basket';
import './purchasing.css';

const SEARCH_DELAY_MS = 120;
const SAVED = 'Purchase Order Saved Successfully!';
const NEED_SUPPLIER_AND_ITEMS = 'Please select a supplier and add items.';
const NEED_BRANCH = 'Please choose the active branch first.';

interface Matches {
  text: string; // the search these rows answer
  rows: PurchaseSku[];
  more: boolean;
}

const NO_MATCHES: Matches = { text: '', rows: [], more: false };

// A purchase order built from the SKU catalogue for the active branch. The
// page never holds the catalogue: each search asks the core for its first
// matches, and only the answer to the latest text is shown.
export default function PurchaseOrderCreate() {
  const { activeBranch } = useCompany();
  const [suppliers, setSuppliers] = useState<SupplierChoice[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [skuCount, setSkuCount] = useState(0);
  const [badge, setBadge] = useState('Initializing...');
  const [search, setSearch] = useState('');
  const [matches, setMatches] = useState<Matches>(NO_MATCHES);
  const [basket, setBasket] = useState<BasketLine[]>([]);
  const [supplierId, setSupplierId] = useState('');
  const [reference, setReference] = useState('');
  const [orderDate, setOrderDate] = useState(() => utcDate());
  const [notes, setNotes] = useState('');
  const [saving, setSaving] = useState(false);
  const [toast, setToast] = useState({ message: '', shown: 0 });
  const searchField = useRef<HTMLInputElement>(null);
  const latestSearch = useRef(0);

  const load = useCallback(async () => {
    setBadge('Refreshing...');
    try {
      const setup = await purchaseSetup();
      setSuppliers(setup.suppliers);
      setLoaded(true);
      setSkuCount(setup.skuCount);
      // The reference shown stays until an order is saved with it.
      setReference((shown) => shown || setup.reference);
      setBadge(`${setup.skuCount} Items Sync'd`);
    } catch (error) {
      console.error('Load Error:', error);
      setBadge('Sync Error');
    }
  }, []);

  useEffect(() => {
    void load();
    searchField.current?.focus();
  }, [load]);

  const find = useCallback(async (text: string): Promise<Matches> => {
    const mine = ++latestSearch.current;
    const trimmed = text.trim();
    const found = trimmed ? await searchSkus(trimmed, SKU_LIMIT) : { rows: [], more: false };
    const answer = { text, ...found };
    if (mine === latestSearch.current) setMatches(answer);
    return answer;
  }, []);

  useEffect(() => {
    if (!search.trim()) {
      ++latestSearch.current;
      setMatches(NO_MATCHES);
      return undefined;
    }
    const timer = window.setTimeout(() => {
      find(search).catch((error: unknown) => console.error('Search Error:', error));
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search, find]);

  const choose = (item: PurchaseSku) => {
    setBasket((lines) => addToBasket(lines, item));
    ++latestSearch.current;
    setSearch('');
    setMatches(NO_MATCHES);
    searchField.current?.focus();
  };

  // A scanner types the code and Enter: the SKU with exactly that code, or
  // the only match, goes into the basket.
  const onSearchKey = async (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const text = search;
    if (!text.trim()) return;
    try {
      const found = matches.text === text ? matches : await find(text);
      const code = text.trim().toLowerCase();
      const pick = found.rows.find((row) => row.sku.toLowerCase() === code) ?? (found.rows.length === 1 ? found.rows[0] : undefined);
      if (pick) choose(pick);
    } catch (error) {
      console.error('Search Error:', error);
    }
  };

  const figures = basketFigures(basket);
  const searching = search.trim() !== '';
  const answered = searching && matches.text === search;

  const save = async () => {
    if (saving) return;
    if (!supplierId || basket.length === 0) {
      await showMessage(NEED_SUPPLIER_AND_ITEMS);
      return;
    }
    if (!activeBranch) {
      await showMessage(NEED_BRANCH);
      return;
    }
    setSaving(true);
    try {
      const saved = await savePurchaseOrder({
        supplierId: Number(supplierId),
        branchId: activeBranch.id,
        orderDate,
        reference,
        notes,
        lines: wireLines(basket),
      });
      setToast((t) => ({ message: SAVED, shown: t.shown + 1 }));
      setBasket([]);
      setSupplierId('');
      setReference(saved.nextReference);
    } catch (error) {
      console.error('Save Error:', error);
      await showMessage(`Database Error: ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="tv-po-page">
      {/* A notice of its own per save, so a second save shows it again. */}
      <ToastAlert key={toast.shown} type="success" message={toast.message} duration={3000} />
      <header className="tv-po-header">
        <div>
          <h4 className="tv-po-title">
            <i className="fas fa-shopping-cart" aria-hidden="true" /> PURCHASE ORDER SYSTEM
          </h4>
          <span className="tv-po-badge" data-testid="po-sync-badge">
            {badge}
          </span>
        </div>
        <div className="tv-po-reference">
          <div>
            <div className="tv-po-caption">ORDER REFERENCE</div>
            <div className="tv-po-reference-value" data-testid="po-reference">
              {reference}
            </div>
            <div className="tv-po-caption" data-testid="po-branch">
              FOR BRANCH: {activeBranch?.name ?? '—'}
            </div>
          </div>
          <button type="button" className="tv-po-btn" aria-label="Refresh" title="Refresh" onClick={() => void load()}>
            <i className="fas fa-sync-alt" aria-hidden="true" />
          </button>
        </div>
      </header>

      <div className="tv-po-columns">
        <div className="tv-po-left">
          <section className="tv-po-card">
            <h6 className="tv-po-card-title">Logistics &amp; Vendor</h6>
            <label className="tv-po-label" htmlFor="po-supplier">
              SUPPLIER / VENDOR
            </label>
            <select
              id="po-supplier"
              className="tv-po-input"
              value={supplierId}
              onChange={(event) => setSupplierId(event.target.value)}
            >
              <option value="">-- Choose Registered Vendor --</option>
              {suppliers.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
            {loaded && suppliers.length === 0 && (
              <div className="tv-po-muted">No supplier yet: add a party with the SUPPLIER type under Users Management, Parties.</div>
            )}
            <label className="tv-po-label" htmlFor="po-date">
              ORDER DATE
            </label>
            <input
              id="po-date"
              type="date"
              className="tv-po-input"
              value={orderDate}
              onChange={(event) => setOrderDate(event.target.value)}
            />
            <label className="tv-po-label" htmlFor="po-notes">
              NOTES / INSTRUCTIONS
            </label>
            <textarea
              id="po-notes"
              rows={2}
              className="tv-po-input"
              placeholder="E.g. Urgent delivery required..."
              value={notes}
              onChange={(event) => setNotes(event.target.value)}
            />
          </section>

          <section className="tv-po-card">
            <h6 className="tv-po-card-title">
              Item Selection <span className="tv-po-badge">{skuCount} total</span>
            </h6>
            <div className="tv-po-search">
              <i className="fas fa-barcode" aria-hidden="true" />
              <input
                ref={searchField}
                type="text"
                className="tv-po-input"
                placeholder="Scan SKU or search name..."
                aria-label="Scan SKU or search name..."
                value={search}
                onChange={(event) => setSearch(event.target.value)}
                onKeyDown={(event) => void onSearchKey(event)}
              />
            </div>
            {searching && (
              <ul className="tv-po-matches" aria-label="Matching items">
                {matches.rows.map((row) => (
                  <li key={row.sku_id}>
                    <button type="button" className="tv-po-match" onClick={() => choose(row)}>
                      <span>
                        <strong>{row.product_name}</strong>
                        <span className="tv-po-code">{row.sku}</span>
                      </span>
                      <i className="fas fa-plus" aria-hidden="true" />
                    </button>
                  </li>
                ))}
                {answered && matches.rows.length === 0 && <li className="tv-po-muted">No items found.</li>}
                {matches.more && <li className="tv-po-muted">First {SKU_LIMIT} matches shown: type more to narrow them.</li>}
              </ul>
            )}
          </section>
        </div>

        <div className="tv-po-right">
          <section className="tv-po-card tv-po-basket">
            <h6 className="tv-po-card-title">
              Order Basket <span className="tv-po-badge">ITEMS: {basket.length}</span>
            </h6>
            {basket.length === 0 ? (
              <div className="tv-po-empty">
                <i className="fas fa-calculator" aria-hidden="true" />
                <div>No Items Added to Order</div>
              </div>
            ) : (
              <table className="tv-po-table" aria-label="Order Basket">
                <thead>
                  <tr>
                    <th>DESCRIPTION</th>
                    <th>QTY</th>
                    <th>UNIT COST</th>
                    <th className="tv-po-right-align">SUBTOTAL</th>
                    <th aria-label="Remove" />
                  </tr>
                </thead>
                <tbody>
                  {basket.map((line, index) => (
                    <tr key={line.sku_id}>
                      <td>
                        <div className="tv-po-strong">{line.product_name}</div>
                        <div className="tv-po-code">{line.sku}</div>
                      </td>
                      <td>
                        <input
                          type="number"
                          min="0"
                          step="any"
                          className="tv-po-input tv-po-qty"
                          aria-label={`Quantity of ${line.sku}`}
                          value={line.qty}
                          onChange={(event) => setBasket((lines) => editLine(lines, index, 'qty', event.target.value))}
                        />
                      </td>
                      <td>
                        <div className="tv-po-money">
                          <span>Rs</span>
                          <input
                            type="text"
                            inputMode="decimal"
                            className="tv-po-input"
                            aria-label={`Unit cost of ${line.sku}`}
                            value={line.cost}
                            onChange={(event) => setBasket((lines) => editLine(lines, index, 'cost', event.target.value))}
                          />
                        </div>
                      </td>
                      <td className="tv-po-right-align" data-testid={`subtotal-${line.sku}`}>
                        {line.total}
                      </td>
                      <td>
                        <button
                          type="button"
                          className="tv-po-btn tv-po-delete"
                          aria-label={`Remove ${line.sku}`}
                          onClick={() => setBasket((lines) => removeLine(lines, index))}
                        >
                          <i className="fas fa-trash" aria-hidden="true" />
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
            <footer className="tv-po-footer">
              <div>
                <div className="tv-po-caption">TOTAL QTY</div>
                <div className="tv-po-figure" data-testid="po-total-qty">
                  {figures.totalQty}
                </div>
              </div>
              <div>
                <div className="tv-po-caption">Terms</div>
                <div> Net 30 Days</div>
              </div>
              <div>
                <div className="tv-po-caption">ESTIMATED PAYABLE</div>
                <div className="tv-po-figure tv-po-payable" data-testid="po-payable">
                  {figures.payable}
                </div>
              </div>
              <button
                type="button"
                className="tv-po-btn tv-po-save"
                disabled={saving || basket.length === 0 || !supplierId}
                onClick={() => void save()}
              >
                {saving ? (
                  <span className="tv-po-spinner" aria-hidden="true" />
                ) : (
                  <i className="fas fa-check-circle" aria-hidden="true" />
                )}{' '}
                FINALIZE &amp; SAVE PO
              </button>
            </footer>
          </section>
        </div>
      </div>
    </div>
  );
}
