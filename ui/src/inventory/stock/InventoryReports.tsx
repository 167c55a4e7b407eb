import { useState } from 'react';
import type { InventoryRow } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Button, Field, MoneyCell, VirtualTable, type Column } from '../../lib/kit';
import { inventoryReport } from '../api';
import { messageOf, useStockBranches } from './common';
import { localToday } from './stockModel';
import './stock.css';

const COLUMNS: Column<InventoryRow>[] = [
  { key: 'item', header: 'Item', cell: (r) => r.product_name },
  { key: 'sku', header: 'SKU', cell: (r) => <span className="stock-code">{r.sku}</span> },
  { key: 'opening', header: 'Opening Qty', cell: (r) => r.opening },
  { key: 'received', header: 'Received', cell: (r) => r.received },
  { key: 'issued', header: 'Issued', cell: (r) => r.issued },
  { key: 'closing', header: 'Closing Qty', cell: (r) => r.closing },
  { key: 'price', header: 'Unit Price', td: (r) => <MoneyCell value={r.unit_price} prefix="" right /> },
  { key: 'value', header: 'Total Value', td: (r) => <MoneyCell value={r.total_value} prefix="" right /> },
];

// Opening, received, issued and closing per SKU of the active branch over
// local days, computed by the core from the ledger in one pass; the SKUs
// with a figure, a page at a time.
export default function InventoryReports() {
  const { activeId } = useStockBranches();
  const [from, setFrom] = useState(() => localToday());
  const [to, setTo] = useState(() => localToday());
  const [rows, setRows] = useState<InventoryRow[]>([]);
  const [next, setNext] = useState<number | null>(null);
  const [range, setRange] = useState<{ from: string; to: string } | null>(null);

  const load = async (after: number | null, dates: { from: string; to: string }) => {
    if (activeId === null) return;
    const page = await inventoryReport({ branchId: activeId, ...dates, after });
    setRows((current) => (after === null ? page.rows : [...current, ...page.rows]));
    setNext(page.next);
  };
  const generate = async () => {
    try {
      const dates = { from, to };
      setRange(dates);
      await load(null, dates);
      await showMessage(`Inventory report generated from ${from} to ${to}`);
    } catch (error) {
      await showMessage(`Report failed: ${messageOf(error)}`);
    }
  };
  const more = () => {
    if (next !== null && range !== null) load(next, range).catch((error) => console.error('Report page failed:', error));
  };

  return (
    <div className="stock-page stock-dark">
      <div className="stock-head">
        <h2>Inventory Reports</h2>
        <Button tone="primary" onClick={() => void generate()}>
          Generate Report
        </Button>
      </div>
      <div className="stock-filters">
        <Field label="From Date">
          <input type="date" value={from} onChange={(e) => setFrom(e.target.value)} />
        </Field>
        <Field label="To Date">
          <input type="date" value={to} onChange={(e) => setTo(e.target.value)} />
        </Field>
      </div>
      <div className="stock-card">
        <VirtualTable
          label="Inventory report"
          rows={rows}
          columns={COLUMNS}
          rowKey={(r) => r.sku_id}
          rowHeight={36}
          height="calc(100vh - 280px)"
          onEndReached={more}
          empty={range === null ? 'Choose the dates and generate the report' : 'No movement or stock in this range'}
        />
      </div>
    </div>
  );
}
