import { useCallback, useEffect, useRef, useState } from 'react';
import type { InvoiceRow, QueueItem } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, Modal, Pager, pageCount, Table } from '../../lib/kit';
import ToastAlert from '../../lib/ToastAlert';
import { invoiceItems, invoiceQueue, PAGE_SIZE, recordConsumption, shipInvoice } from '../historyApi';
import { clampConsumed, customerLabel, itemName, localDateTime, queueBadge, rupees } from './historyModel';
import './history.css';

interface Adjusting {
  invoice: InvoiceRow;
  lines: (QueueItem & { typed: string })[];
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The fulfilment queue: invoices saved for processing, how much of each line
// has been consumed, and shipping them.
export default function ProcessingInvoices() {
  const [rows, setRows] = useState<InvoiceRow[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(0);
  const [adjusting, setAdjusting] = useState<Adjusting | null>(null);
  const [saving, setSaving] = useState(false);
  const [toast, setToast] = useState({ type: 'success', message: '' });
  const request = useRef(0);

  const load = useCallback(async (wanted: number) => {
    const mine = ++request.current;
    try {
      const queue = await invoiceQueue(wanted, PAGE_SIZE);
      if (mine !== request.current) return;
      // A page emptied by shipping its last invoice falls back to the one before.
      if (queue.rows.length === 0 && wanted > 0 && queue.total > 0) {
        setPage(Math.max(0, pageCount(queue.total, PAGE_SIZE) - 1));
        return;
      }
      setRows(queue.rows);
      setTotal(queue.total);
    } catch (error) {
      if (mine !== request.current) return;
      console.error('Load Invoices Error:', error);
      setToast({ type: 'error', message: errorText(error) });
    }
  }, []);

  useEffect(() => {
    void load(page);
  }, [load, page]);

  const openAdjust = async (invoice: InvoiceRow) => {
    try {
      const items = await invoiceItems(invoice.id);
      setAdjusting({ invoice, lines: items.map((item) => ({ ...item, typed: String(item.quantity_consume ?? 0) })) });
    } catch (error) {
      console.error('Load Items Error:', error);
      await showMessage(errorText(error));
    }
  };

  const type = (index: number, text: string) => {
    setAdjusting((current) => {
      if (!current) return current;
      const lines = current.lines.map((line, i) => {
        if (i !== index) return line;
        // Above the sold quantity reads as the sold quantity at once.
        const value = Number(text);
        const typed = Number.isFinite(value) && value > line.quantity ? String(line.quantity) : text;
        return { ...line, typed };
      });
      return { ...current, lines };
    });
  };

  const save = async () => {
    if (!adjusting || saving) return;
    setSaving(true);
    try {
      await recordConsumption(
        adjusting.invoice.id,
        adjusting.lines.map((line) => ({ id: line.id, consumed: clampConsumed(line.typed, line.quantity) })),
      );
      setAdjusting(null);
      setToast({ type: 'success', message: `Consumption saved for ${adjusting.invoice.invoice_no ?? ''}` });
      await load(page);
    } catch (error) {
      console.error('Save Error:', error);
      await showMessage(errorText(error));
    } finally {
      setSaving(false);
    }
  };

  const ship = async (invoice: InvoiceRow) => {
    try {
      await shipInvoice(invoice.id);
      setToast({ type: 'success', message: `${invoice.invoice_no ?? ''} shipped` });
    } catch (error) {
      console.error('Update Error:', error);
      await showMessage(errorText(error));
    }
    // Reloaded either way: a refusal usually means the invoice moved on.
    await load(page);
  };

  return (
    <div className="tv-hist-page">
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      <h4 className="tv-hist-title">
        <i className="fas fa-shipping-fast" aria-hidden="true" /> Products and Services in Queue
      </h4>
      {rows.length === 0 ? (
        <div className="tv-hist-queue-empty">
          <i className="fas fa-check-circle" aria-hidden="true" />
          <p>All orders fulfilled! Queue is empty.</p>
        </div>
      ) : (
        <>
          <Table maxHeight="calc(100vh - 300px)" className="tv-hist-table">
              <thead>
                <tr>
                  <th>Order Time</th>
                  <th>Invoice No</th>
                  <th>Customer</th>
                  <th>Total Amount</th>
                  <th>Current Status</th>
                  <th>Fulfillment Action</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((row) => {
                  const badge = queueBadge(row.status);
                  return (
                    <tr key={row.id}>
                      <td>{localDateTime(row.invoice_date)}</td>
                      <td>{row.invoice_no}</td>
                      <td>{customerLabel(row)}</td>
                      <td>{rupees(row.total_amount)}</td>
                      <td>
                        <Badge tone={badge.tone} className="tv-hist-badge">
                          {badge.label}
                        </Badge>
                      </td>
                      <td className="tv-hist-actions">
                        <Button small onClick={() => void openAdjust(row)}>
                          <i className="fas fa-edit" aria-hidden="true" /> Adjust Stock
                        </Button>
                        {(row.status ?? '').toLowerCase() === 'processing' && (
                          <Button small tone="good" onClick={() => void ship(row)}>
                            Ship <i className="fas fa-arrow-right" aria-hidden="true" />
                          </Button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
          </Table>
          <Pager page={page} pageSize={PAGE_SIZE} total={total} onPage={setPage} />
        </>
      )}

      {adjusting && (
        <Modal
          title={`Adjust Consumption: ${adjusting.invoice.invoice_no ?? ''}`}
          width={720}
          footer={
            <>
              <Button onClick={() => setAdjusting(null)}>CANCEL</Button>
              <Button tone="primary" disabled={saving} onClick={() => void save()}>
                SAVE INVENTORY CHANGES
              </Button>
            </>
          }
        >
          <div className="tv-hist-reference">
            <span className="tv-kit-label">Invoice Reference</span>
            <strong>{adjusting.invoice.invoice_no}</strong>
          </div>
          <table className="tv-kit-table">
            <thead>
              <tr>
                <th>Product ID</th>
                <th>Sold Qty</th>
                <th>Consumed Qty</th>
              </tr>
            </thead>
            <tbody>
              {adjusting.lines.map((line, index) => (
                <tr key={line.id}>
                  <td>
                    <div>{itemName(line)}</div>
                    <small className="tv-hist-muted">ID: {line.product_id}</small>
                  </td>
                  <td>{line.quantity}</td>
                  <td>
                    <input
                      type="number"
                      min={0}
                      max={line.quantity}
                      step="any"
                      aria-label={`Consumed ${itemName(line)}`}
                      className="tv-kit-input tv-hist-qty"
                      value={line.typed}
                      onChange={(event) => type(index, event.target.value)}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </Modal>
      )}
    </div>
  );
}
