import { useEffect, useRef, useState } from 'react';
import type { ProductRow } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Pager } from '../../lib/kit';
import { product as loadProduct, products as loadProducts } from '../api';
import { canvasMeasure, priceText, stationJob } from './labelDocument';
import { printLabels } from './labelPrint';
import { noBarcodeWarning } from './labelTexts';
import { addToQueue, removeFromQueue, setQueueQty, STICKER_SIZES, type QueueEntry, type QueuedSku, type SymbolKind } from './printQueue';
import '../catalog/catalog.css';
import './LabelMaster.css';

const PAGE_SIZE = 25;
const SEARCH_DELAY_MS = 250;
const PRINT_DELAY_MS = 800;

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The label station: a queue of SKUs with their copies, printed one sticker
// a page in one of three sizes, each with a QR code or a Code 128 barcode of
// the SKU code. Products are searched and paged by the catalogue.
export default function LabelMaster() {
  const [sizeKey, setSizeKey] = useState(STICKER_SIZES[0].key);
  const [symbol, setSymbol] = useState<SymbolKind>('qr');
  const [search, setSearch] = useState('');
  const [debounced, setDebounced] = useState('');
  const [page, setPage] = useState(0);
  const [rows, setRows] = useState<ProductRow[]>([]);
  const [total, setTotal] = useState(0);
  const [loadError, setLoadError] = useState('');
  // SKUs beyond the first ones a list row carries, loaded on demand.
  const [allSkus, setAllSkus] = useState<Record<number, QueuedSku[]>>({});
  const [queue, setQueue] = useState<QueueEntry[]>([]);
  const [printing, setPrinting] = useState(false);
  const request = useRef(0);

  useEffect(() => {
    const timer = window.setTimeout(() => setDebounced(search.trim()), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  useEffect(() => {
    const mine = ++request.current;
    loadProducts({ text: debounced, page, pageSize: PAGE_SIZE })
      .then((result) => {
        if (mine !== request.current) return;
        setRows(result.rows);
        setTotal(result.total);
        setLoadError('');
      })
      .catch((error: unknown) => {
        if (mine !== request.current) return;
        console.error('Label station products error:', error);
        setRows([]);
        setTotal(0);
        setLoadError(errorText(error));
      });
  }, [debounced, page]);

  const size = STICKER_SIZES.find((s) => s.key === sizeKey) ?? STICKER_SIZES[0];

  const add = (row: ProductRow, sku: QueuedSku) => setQueue((q) => addToQueue(q, row.name ?? '', sku, Date.now()));

  const showAll = async (row: ProductRow) => {
    try {
      const detail = await loadProduct(row.id);
      setAllSkus((all) => ({ ...all, [row.id]: detail.skus }));
    } catch (error) {
      await showMessage(errorText(error));
    }
  };

  const print = async () => {
    if (queue.length === 0 || printing) return;
    setPrinting(true);
    try {
      const job = stationJob(queue, size, symbol, canvasMeasure());
      if (job.unencodable.length > 0) await showMessage(noBarcodeWarning(job.unencodable, symbol));
      await printLabels(job, 'PRINT', PRINT_DELAY_MS);
    } catch (error) {
      console.error('Label print failed:', error);
      await showMessage(`Label print failed: ${errorText(error)}`);
    } finally {
      setPrinting(false);
    }
  };

  return (
    <div className="tv-cat-page tv-cat-kit tv-labels-page">
      <header className="tv-labels-head">
        <h4 className="tv-labels-title">
          <i className="fas fa-tag" aria-hidden="true" /> Barcode &amp; Label Station
        </h4>
        <div className="tv-labels-head-tools">
          <select
            className="tv-labels-input tv-labels-size"
            aria-label="Sticker size"
            value={sizeKey}
            onChange={(event) => setSizeKey(event.target.value)}
          >
            {STICKER_SIZES.map((s) => (
              <option key={s.key} value={s.key}>
                {s.label}
              </option>
            ))}
          </select>
          <div className="tv-labels-switch" role="group" aria-label="Symbol">
            {(
              [
                ['qr', 'QR'],
                ['code128', 'Barcode'],
              ] as const
            ).map(([kind, text]) => (
              <button
                key={kind}
                type="button"
                className={`tv-labels-btn ${symbol === kind ? 'tv-labels-btn-on' : 'tv-labels-btn-off'}`}
                aria-pressed={symbol === kind}
                onClick={() => setSymbol(kind)}
              >
                {text}
              </button>
            ))}
          </div>
        </div>
      </header>

      <div className="tv-labels-body">
        <section className="tv-labels-card tv-labels-browse" aria-label="BROWSE INVENTORY">
          <h6 className="tv-labels-card-title">BROWSE INVENTORY</h6>
          <input
            type="search"
            className="tv-labels-input"
            placeholder="Search name or SKU..."
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setPage(0);
            }}
          />
          {loadError !== '' && <div className="tv-labels-error">{loadError}</div>}
          <ul className="tv-labels-products">
            {rows.map((row) => {
              const skus: QueuedSku[] = allSkus[row.id] ?? row.skus;
              return (
                <li key={row.id} className="tv-labels-product" data-testid="label-product">
                  <div className="tv-labels-product-name">{row.name}</div>
                  <div className="tv-labels-sku-buttons">
                    {skus.map((sku) => (
                      <button
                        key={sku.id}
                        type="button"
                        className="tv-labels-btn tv-labels-btn-sku"
                        title={sku.sku ?? ''}
                        onClick={() => add(row, sku)}
                      >
                        + {sku.variant_label?.trim() ? sku.variant_label : 'PCS'}
                      </button>
                    ))}
                    {!allSkus[row.id] && row.sku_count > row.skus.length && (
                      <button type="button" className="tv-labels-btn tv-labels-btn-more" onClick={() => void showAll(row)}>
                        {row.sku_count - row.skus.length} more…
                      </button>
                    )}
                  </div>
                </li>
              );
            })}
          </ul>
          <Pager page={page} pageSize={PAGE_SIZE} total={total} onPage={setPage} />
        </section>

        <section className="tv-labels-card tv-labels-queue" aria-label="Print queue">
          <div className="tv-labels-queue-head">
            <h6 className="tv-labels-card-title">Ready to Print ({queue.length} Items)</h6>
            <button
              type="button"
              className="tv-labels-btn tv-labels-btn-print"
              disabled={queue.length === 0 || printing}
              onClick={() => void print()}
            >
              <i className="fas fa-print" aria-hidden="true" /> EXECUTE PRINT JOB
            </button>
          </div>
          {queue.length === 0 ? (
            <div className="tv-labels-empty">Queue is empty. Select products from the sidebar.</div>
          ) : (
            <table className="tv-labels-table">
              <thead>
                <tr>
                  <th>Product Details</th>
                  <th>Price</th>
                  <th>Qty</th>
                  <th aria-label="Remove" />
                </tr>
              </thead>
              <tbody>
                {queue.map((entry) => (
                  <tr key={entry.id} data-testid="queue-entry">
                    <td>
                      <div className="tv-labels-entry-name">{entry.name}</div>
                      <div className="tv-labels-entry-code">
                        {entry.sku} | {entry.label}
                      </div>
                    </td>
                    <td>Rs {priceText(entry.price)}</td>
                    <td>
                      <input
                        type="number"
                        min={1}
                        className="tv-labels-input tv-labels-qty"
                        aria-label={`Qty of ${entry.sku}`}
                        value={entry.qty}
                        onChange={(event) => setQueue((q) => setQueueQty(q, entry.id, event.target.value))}
                      />
                    </td>
                    <td>
                      <button
                        type="button"
                        className="tv-labels-btn tv-labels-btn-danger"
                        aria-label={`Remove ${entry.sku}`}
                        onClick={() => setQueue((q) => removeFromQueue(q, entry.id))}
                      >
                        <i className="fas fa-trash" aria-hidden="true" />
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      </div>
    </div>
  );
}
