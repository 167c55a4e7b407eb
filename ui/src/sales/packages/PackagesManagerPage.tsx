import { useEffect, useRef, useState } from 'react';
import type { PackageLine, PackageListRow } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import { Button, Field, Modal, Pager, pageCount, Table, Toolbar } from '../../lib/kit';
import ToastAlert from '../../lib/ToastAlert';
import { deletePackageDeal, listPackageDeals, packageLines, PAGE_SIZE, savePackageDeal } from '../historyApi';
import { rupees } from '../history/historyModel';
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
      <Toolbar
        end={
          <input
            type="search"
            className="tv-kit-input tv-pkg-search"
            placeholder="Search Deal..."
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setPage(0);
            }}
          />
        }
      >
        <h4 className="tv-hist-title">
          <i className="fas fa-tag" aria-hidden="true" /> Deals Manager
        </h4>
      </Toolbar>
      <Table maxHeight="calc(100vh - 300px)" className="tv-hist-table">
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
                  <Button small aria-label={`Edit ${deal.package_name ?? deal.id}`} onClick={() => void openEdit(deal)}>
                    <i className="fas fa-pen" aria-hidden="true" />
                  </Button>
                  <Button
                    small
                    tone="danger"
                    aria-label={`Delete ${deal.package_name ?? deal.id}`}
                    onClick={() => void remove(deal)}
                  >
                    <i className="fas fa-trash" aria-hidden="true" />
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
      </Table>
      <Pager page={page} pageSize={PAGE_SIZE} total={total} onPage={setPage} />

      {editing && (
        <Modal
          title="Edit Deal"
          width={720}
          footer={
            <>
              <Button onClick={() => setEditing(null)}>
                <i className="fas fa-times" aria-hidden="true" /> Cancel
              </Button>
              <Button tone="primary" disabled={saving} onClick={() => void save()}>
                <i className="fas fa-save" aria-hidden="true" /> Save
              </Button>
            </>
          }
        >
          <Field label="Deal Name">
            <input
              className="tv-kit-input"
              value={editing.name}
              onChange={(event) => setEditing({ ...editing, name: event.target.value })}
            />
          </Field>
          <table className="tv-kit-table tv-pkg-lines">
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
                        className="tv-kit-input"
                        value={line[field]}
                        onChange={(event) => change(index, field, event.target.value)}
                      />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </Modal>
      )}
    </div>
  );
}
