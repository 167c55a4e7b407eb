import { useCallback, useEffect, useRef, useState } from 'react';
import type { StockOffer, StockRecord, SupplierChoice } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, Field, Modal, VirtualTable, type Column } from '../../lib/kit';
import { purchaseSetup } from '../../purchasing/api';
import { procureBatch, refreshInventory } from '../api';
import { BranchOptions, messageOf, useOffers, useStockBranches } from './common';
import { batchTotals, lineQuantity, lineSubtotal, moneyText, serialLines, type DraftLine } from './stockModel';
import './stock.css';

const COLUMNS: Column<StockRecord>[] = [
  { key: 'name', header: 'Description', cell: (r) => <b>{r.product_name}</b> },
  { key: 'sku', header: 'SKU', cell: (r) => <span className="stock-code">{r.sku}</span> },
  { key: 'stock', header: 'Stock', cell: (r) => <Badge tone="info">{r.current_stock}</Badge> },
  {
    key: 'value',
    header: 'Total Value',
    cell: (r) => <span className="stock-good">{(r.current_stock * r.cost_price).toLocaleString()}</span>,
  },
];

function draftOf(offer: StockOffer): DraftLine {
  return {
    skuId: offer.sku_id,
    name: offer.product_name ?? '',
    sku: offer.sku ?? '',
    quantity: 1,
    unitCost: offer.cost_price ?? 0,
    serialText: '',
    expiry: '',
    needsSerials: offer.serial,
    needsExpiry: offer.expiry,
  };
}

// Batch stock entry: a supplier's bill received into a branch. The whole batch
// is one transaction in the core, checked line by line before anything is
// written, so a refused batch leaves the dialog's lines to fix and retry.
export default function StockAdd() {
  const { branches, activeId } = useStockBranches();
  const [suppliers, setSuppliers] = useState<SupplierChoice[]>([]);
  const [location, setLocation] = useState<number | null>(null);
  const [supplierFilter, setSupplierFilter] = useState<number | null>(null);
  const [stockList, setStockList] = useState<StockRecord[]>([]);
  const [open, setOpen] = useState(false);
  const [target, setTarget] = useState<number | null>(null);
  const [supplier, setSupplier] = useState<number | null>(null);
  const [reference, setReference] = useState('');
  const [search, setSearch] = useState('');
  const [lines, setLines] = useState<DraftLine[]>([]);
  const [saving, setSaving] = useState(false);
  const searchBox = useRef<HTMLInputElement>(null);
  const offers = useOffers(search, target, 8, true);

  useEffect(() => {
    purchaseSetup()
      .then((setup) => setSuppliers(setup.suppliers))
      .catch((error) => console.error('Supplier load failed:', error));
  }, []);
  useEffect(() => {
    if (activeId !== null) {
      setLocation(activeId);
      setTarget(activeId);
    }
  }, [activeId]);

  const reload = useCallback(async () => {
    if (location === null) return;
    try {
      const answer = await refreshInventory({ branchId: location, supplierId: supplierFilter });
      setStockList(answer.stockList);
    } catch (error) {
      console.error('Inventory Refresh Error:', error);
    }
  }, [location, supplierFilter]);
  useEffect(() => {
    void reload();
  }, [reload]);

  useEffect(() => {
    if (open) searchBox.current?.focus();
  }, [open]);

  const add = (offer: StockOffer) => {
    setLines((current) => (current.some((l) => l.skuId === offer.sku_id) ? current : [...current, draftOf(offer)]));
    setSearch('');
  };
  // A scanner types the whole code: the matching entry is added without a click.
  useEffect(() => {
    const code = search.trim().toLowerCase();
    if (code === '') return;
    const exact = offers.find((o) => (o.sku ?? '').toLowerCase() === code);
    if (exact) add(exact);
  }, [offers, search]);

  const change = (index: number, patch: Partial<DraftLine>) =>
    setLines((current) => current.map((l, i) => (i === index ? { ...l, ...patch } : l)));

  const commit = async () => {
    if (lines.length === 0 || supplier === null || target === null) {
      await showMessage('Error: Please select a Branch, Supplier, and add Items.');
      return;
    }
    setSaving(true);
    try {
      await procureBatch({
        branchId: target,
        supplierId: supplier,
        reference,
        lines: lines.map((l) => ({
          skuId: l.skuId,
          quantity: lineQuantity(l),
          unitCost: l.unitCost,
          serials: l.needsSerials ? serialLines(l.serialText) : undefined,
          expiry: l.needsExpiry ? l.expiry : undefined,
        })),
      });
      setLines([]);
      setOpen(false);
      setReference('');
      await reload();
      await showMessage('Stock Committed Successfully!');
    } catch (error) {
      await showMessage(`⚠️ Validation Error: ${messageOf(error)}`);
    } finally {
      setSaving(false);
    }
  };

  const totals = batchTotals(lines);
  return (
    <div className="stock-page">
      <div className="stock-head">
        <div>
          <h2>INVENTORY MANAGEMENT</h2>
          <div className="stock-sub">Official Procurement System</div>
        </div>
        <Button tone="primary" onClick={() => setOpen(true)}>
          + NEW BATCH STOCK
        </Button>
      </div>
      <div className="stock-card stock-filters">
        <Field label="Warehouse Location">
          <select value={location ?? ''} onChange={(e) => setLocation(Number(e.target.value))}>
            <BranchOptions branches={branches} activeId={activeId} />
          </select>
        </Field>
        <Field label="Supplier Filter">
          <select
            value={supplierFilter ?? ''}
            onChange={(e) => setSupplierFilter(e.target.value === '' ? null : Number(e.target.value))}
          >
            <option value="">All Suppliers</option>
            {suppliers.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <VirtualTable
        label="Stock"
        rows={stockList}
        columns={COLUMNS}
        rowKey={(r) => r.sku_id}
        rowHeight={36}
        height="calc(100vh - 300px)"
        empty="No stock at this location"
      />
      {open && (
        <Modal
          title="🧾 BATCH STOCK ENTRY"
          label="BATCH STOCK ENTRY"
          size="xl"
          onClose={() => setOpen(false)}
          footer={
            <>
              <Button onClick={() => setOpen(false)}>CANCEL</Button>
              <Button tone="good" disabled={lines.length === 0 || saving} onClick={() => void commit()}>
                {saving ? 'SAVING...' : 'COMMIT TO STOCK'}
              </Button>
            </>
          }
        >
          <div className="stock-filters">
            <Field label="Target Branch">
              <select value={target ?? ''} onChange={(e) => setTarget(Number(e.target.value))}>
                <BranchOptions branches={branches} />
              </select>
            </Field>
            <Field label="Supplier">
              <select value={supplier ?? ''} onChange={(e) => setSupplier(e.target.value === '' ? null : Number(e.target.value))}>
                <option value="">Select Vendor...</option>
                {suppliers.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Reference">
              <input value={reference} placeholder="TYPE BILL NUMBER..." onChange={(e) => setReference(e.target.value)} />
            </Field>
          </div>
          <input
            ref={searchBox}
            className="stock-code"
            aria-label="Scan or search"
            placeholder="SCAN BARCODE OR SEARCH PRODUCT NAME..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {search.trim() !== '' && offers.length > 0 && (
            <ul className="stock-results">
              {offers.map((o) => (
                <li key={o.sku_id}>
                  <button type="button" onClick={() => add(o)}>
                    <b>{o.product_name}</b>
                    <div className="stock-code">{o.sku}</div>
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div className="stock-lines">
            <table className="tv-kit-table" aria-label="Batch lines">
              <thead>
                <tr>
                  <th>Item Detail</th>
                  <th>Qty</th>
                  <th>Unit Cost</th>
                  <th>Tracking</th>
                  <th>Subtotal</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {lines.map((l, i) => (
                  <LineRows key={l.skuId} line={l} onChange={(patch) => change(i, patch)} onRemove={() => setLines((c) => c.filter((_, j) => j !== i))} />
                ))}
              </tbody>
            </table>
          </div>
          <div className="stock-totals">
            <span>SKU Count: {totals.skuCount}</span>
            <span>Total Units: {totals.units}</span>
            <span>Batch Total: {moneyText(totals.total)}</span>
          </div>
        </Modal>
      )}
    </div>
  );
}

function LineRows({ line, onChange, onRemove }: { line: DraftLine; onChange: (patch: Partial<DraftLine>) => void; onRemove: () => void }) {
  return (
    <>
      <tr>
        <td>
          <b>{line.name}</b>
          <div className="stock-code">{line.sku}</div>
        </td>
        <td>
          <input
            type="number"
            aria-label={`Qty ${line.sku}`}
            min={1}
            disabled={line.needsSerials}
            value={lineQuantity(line)}
            onChange={(e) => onChange({ quantity: Number(e.target.value) })}
          />
        </td>
        <td>
          <input
            type="number"
            aria-label={`Unit Cost ${line.sku}`}
            min={0}
            step="0.01"
            value={line.unitCost}
            onChange={(e) => onChange({ unitCost: Number(e.target.value) })}
          />
        </td>
        <td />
        <td className="stock-code">{moneyText(lineSubtotal(line))}</td>
        <td>
          <Button small tone="danger" aria-label={`Remove ${line.sku}`} onClick={onRemove}>
            🗑
          </Button>
        </td>
      </tr>
      {line.needsSerials && (
        <tr>
          <td colSpan={6}>
            <label>
              ⌨ Serial Numbers
              <textarea
                rows={3}
                aria-label={`Serial Numbers ${line.sku}`}
                placeholder="SCAN SERIALS... ONE PER LINE"
                value={line.serialText}
                onChange={(e) => onChange({ serialText: e.target.value })}
              />
            </label>
          </td>
        </tr>
      )}
      {line.needsExpiry && (
        <tr>
          <td colSpan={6}>
            <label>
              📅 Expiry Date{' '}
              <input type="date" aria-label={`Expiry Date ${line.sku}`} value={line.expiry} onChange={(e) => onChange({ expiry: e.target.value })} />
            </label>
          </td>
        </tr>
      )}
    </>
  );
}
