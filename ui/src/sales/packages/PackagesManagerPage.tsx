import { useEffect, useRef, useState } from 'react';
import type { PackageLine, PackageListRow } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import ToastAlert from '../../lib/ToastAlert';
import { deletePackageDeal, listPackageDeals, packageLines, PAGE_SIZE, savePackageDeal } from '../historyApi';
import { pageCount, rupees } from '../history/historyModel';
import Pager from '../history/Pager';
import '../history/history.css';
import './PackagesManagerPage.css';

interface EditedLine {
  line: PackageLine;
  quantity: string;
  discount: string;
  tax: string;
}

interface Editing {
  deal: PackageListRow;
  name: string;
  lines: EditedLine[];
}

const SEARCH_DELAY_MS = 250;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The saved carts the point of sale calls deals: rename them, change their
// lines' quantity, discount and tax, delete them. The core recomputes the
// totals on every save and answers with them.
export default function PackagesManagerPage() {
  const [search, setSearch] = useState('');
  const [debounced, setDebounced] = useState('');
  const [page, setPage] = useState(0);
  const [rows, setRows] = useState<PackageListRow[]>([]);
  const [total, setTotal] = useState(0);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [saving, setSaving] = useState(false);
  const [reload, setReload] = useState(0);
  const [toast, setToast] = useState({ type: 'success', message: '' });
  const request = useRef(0);

  useEffect(() => {
    const timer = window.setTimeout(() => setDebounced(search), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  useEffect(() => {
    const mine = ++request.current;
    listPackageDeals(debounced.trim(), page, PAGE_SIZE)
      .then((result) => {
        if (mine !== request.current) return;
        console.log('PACKAGES RESULT:', result);
        // A page emptied by a delete falls back to the last one left.
        if (result.rows.length === 0 && page > 0 && result.total > 0) {
          setPage(pageCount(result.total, PAGE_SIZE) - 1);
          return;
        }
        setRows(result.rows);
        setTotal(result.total);
      })
      .catch((error: unknown) => {
        if (mine !== request.current) return;
        console.error('Load packages error:', error);
        setRows([]);
        setTotal(0);
        setToast({ type: 'error', message: errorText(error) });
      });
  }, [debounced, page, reload]);

  const openEdit = async (deal: PackageListRow) => {
    try {
      const lines = await packageLines(deal.id);
      console.log('PACKAGE ITEMS:', lines);
      setEditing({
        deal,
        name: deal.package_name ?? '',
        lines: lines.map((line) => ({
          line,
          quantity: String(line.quantity),
          discount: String(line.discount_val ?? 0),
          tax: String(line.tax_val ?? 0),
        })),
      });
    } catch (error) {
      console.error('PACKAGE LOAD ERROR:', error);
      await showMessage(errorText(error));
    }
  };

  const change = (index: number, field: 'quantity' | 'discount' | 'tax', value: string) => {
    setEditing((current) =>
      current && {
        ...current,
        lines: current.lines.map((line, i) => (i === index ? { ...line, [field]: value } : line)),
      },
    );
  };

  const save = async () => {
    if (!editing || saving) return;
    setSaving(true);
    try {
      // Texts go as typed: the core reads them as decimals and refuses what
      // is out of range.
      const result = await savePackageDeal(
        editing.deal.id,
        editing.name,
        editing.lines.map((line) => ({
          id: line.line.id,
          quantity: line.quantity.trim(),
          discount: line.discount.trim() === '' ? '0' : line.discount.trim(),
          tax: line.tax.trim() === '' ? '0' : line.tax.trim(),
        })),
      );
      setEditing(null);
      setToast({ type: 'success', message: `Deal saved. New total: ${rupees(result.totalAmount)}` });
      setReload((n) => n + 1);
    } catch (error) {
      console.error('Save error:', error);
      await showMessage(errorText(error));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (deal: PackageListRow) => {
    if (!(await askConfirm('Delete this package?'))) return;
    try {
      await deletePackageDeal(deal.id);
      setToast({ type: 'success', message: `Deal ${deal.package_name ?? deal.id} deleted` });
    } catch (error) {
      console.error('Delete error:', error);
      await showMessage(errorText(error));
    }
    setReload((n) => n + 1);
  };

  return (
    <div className="tv-hist-page">
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      <div className="tv-pkg-head">
        <h4 className="tv-hist-title">
          <i className="fas fa-tag" aria-hidden="true" /> Deals Manager
        </h4>
        <input
          type="search"
          className="tv-hist-input tv-pkg-search"
          placeholder="Search Deal..."
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            setPage(0);
          }}
        />
      </div>
      <div className="tv-hist-table-wrap">
        <table className="tv-hist-table">
          <thead>
            <tr>
              <th>ID</th>
              <th>Deal Name</th>
              <th>Customer</th>
              <th className="tv-pkg-actions">Actions</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((deal) => (
              <tr key={deal.id}>
                <td>{deal.id}</td>
                <td>{deal.package_name}</td>
                <td>{deal.customer_name}</td>
                <td className="tv-hist-actions">
                  <button
                    type="button"
                    className="tv-hist-btn tv-hist-btn-small"
                    aria-label={`Edit ${deal.package_name ?? deal.id}`}
                    onClick={() => void openEdit(deal)}
                  >
                    <i className="fas fa-pen" aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    className="tv-hist-btn tv-hist-btn-small tv-hist-btn-danger"
                    aria-label={`Delete ${deal.package_name ?? deal.id}`}
                    onClick={() => void remove(deal)}
                  >
                    <i className="fas fa-trash" aria-hidden="true" />
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <Pager page={page} pages={pageCount(total, PAGE_SIZE)} total={total} onPage={setPage} />

      {editing && (
        <div className="tv-hist-backdrop">
          <div className="tv-hist-modal tv-hist-modal-wide" role="dialog" aria-modal="true" aria-label="Edit Deal">
            <h5 className="tv-hist-modal-title">Edit Deal</h5>
            <label className="tv-hist-label" htmlFor="deal-name">
              Deal Name
            </label>
            <input
              id="deal-name"
              className="tv-hist-input"
              value={editing.name}
              onChange={(event) => setEditing({ ...editing, name: event.target.value })}
            />
            <table className="tv-hist-table tv-pkg-lines">
              <thead>
                <tr>
                  <th>Product</th>
                  <th className="tv-pkg-qty">Qty</th>
                  <th className="tv-pkg-discount">Discount</th>
                  <th className="tv-pkg-tax">Tax</th>
                </tr>
              </thead>
              <tbody>
                {editing.lines.map((line, index) => (
                  <tr key={line.line.id}>
                    <td>{line.line.product_name}</td>
                    {(['quantity', 'discount', 'tax'] as const).map((field) => (
                      <td key={field}>
                        <input
                          type="number"
                          step="any"
                          aria-label={`${field} of line ${index + 1}`}
                          className="tv-hist-input"
                          value={line[field]}
                          onChange={(event) => change(index, field, event.target.value)}
                        />
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
            <div className="tv-hist-modal-buttons">
              <button type="button" className="tv-hist-btn" onClick={() => setEditing(null)}>
                <i className="fas fa-times" aria-hidden="true" /> Cancel
              </button>
              <button type="button" className="tv-hist-btn tv-hist-btn-primary" disabled={saving} onClick={() => void save()}>
                <i className="fas fa-save" aria-hidden="true" /> Save
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
