import { useCallback, useEffect, useRef, useState } from 'react';
import type { CatalogLookups, ProductRow } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import { Badge, Button, Toolbar, VirtualTable, type Column } from '../../lib/kit';
import ToastAlert from '../../lib/ToastAlert';
import { useCompany } from '../../org/CompanyProvider';
import { addLookup, deleteEntity, lookups as loadLookups, products as loadProducts } from '../api';
import InventoryEditor from './InventoryEditor';
import { AttributeValueCard, LookupCard } from './LookupCards';
import QuickStockEntry from './QuickStockEntry';
import '../catalog/catalog.css';
import './InventoryMaster.css';

type Tab = 'list' | 'stock' | 'settings';
const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'list', label: '📦 LIST' },
  { id: 'stock', label: '🔄 STOCK MGMT' },
  { id: 'settings', label: '⚙️ SETTINGS' },
];

const PAGE_SIZE = 100;
const EMPTY_LOOKUPS: CatalogLookups = { categories: [], brands: [], units: [], attributes: [], attributeOptions: [], segments: [], cut: [] };
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// A write of the inventory family answers ok=false where it would only have
// been logged: here it is shown.
async function written(result: Promise<{ ok: boolean; error?: string }>): Promise<boolean> {
  try {
    const answer = await result;
    if (answer.ok === false) throw new Error(answer.error ?? 'the change was refused');
    return true;
  } catch (error) {
    await showMessage(errorText(error));
    return false;
  }
}

// The compact all-in-one catalogue screen: products with their stock at the
// active branch, its own product editor, quick stock entry and the lookups.
export default function InventoryMaster() {
  const { activeBranch } = useCompany();
  const branchId = activeBranch?.id ?? null;
  const [tab, setTab] = useState<Tab>('list');
  const [rows, setRows] = useState<ProductRow[]>([]);
  const [total, setTotal] = useState(0);
  const [listError, setListError] = useState('');
  const [version, setVersion] = useState(0);
  const [lookups, setLookups] = useState<CatalogLookups>(EMPTY_LOOKUPS);
  const [editing, setEditing] = useState<{ id: number | null; generation: number } | null>(null);
  const [toast, setToast] = useState({ type: 'success', message: '' });
  const generation = useRef(0);
  const fetching = useRef(false);
  const opened = useRef(0);

  const reloadLookups = useCallback(async () => {
    try {
      setLookups(await loadLookups('inventory'));
    } catch (error) {
      setToast({ type: 'error', message: errorText(error) });
    }
  }, []);

  useEffect(() => {
    void reloadLookups();
  }, [reloadLookups]);

  useEffect(() => {
    const mine = ++generation.current;
    fetching.current = false;
    loadProducts({ page: 0, pageSize: PAGE_SIZE, branchId })
      .then((page) => {
        if (mine !== generation.current) return;
        setRows(page.rows);
        setTotal(page.total);
        setListError('');
      })
      .catch((error: unknown) => {
        if (mine !== generation.current) return;
        console.error('Database Refresh Error:', error);
        setListError(errorText(error));
      });
  }, [branchId, version]);

  const loadMore = useCallback(() => {
    if (fetching.current || rows.length >= total) return;
    fetching.current = true;
    const mine = generation.current;
    loadProducts({ page: Math.floor(rows.length / PAGE_SIZE), pageSize: PAGE_SIZE, branchId })
      .then((page) => {
        if (mine !== generation.current) return;
        setRows((current) => {
          const seen = new Set(current.map((r) => r.id));
          return [...current, ...page.rows.filter((r) => !seen.has(r.id))];
        });
        setTotal(page.total);
      })
      .catch((error: unknown) => setToast({ type: 'error', message: errorText(error) }))
      .finally(() => {
        if (mine === generation.current) fetching.current = false;
      });
  }, [rows.length, total, branchId]);

  const refresh = () => setVersion((n) => n + 1);
  const openEditor = (id: number | null) => {
    opened.current += 1;
    setEditing({ id, generation: opened.current });
  };

  const removeProduct = async (row: ProductRow) => {
    if (!(await askConfirm(`Delete product ${row.name ?? row.id}? Its stock and sales history are kept.`))) return;
    if (await written(deleteEntity('inventory', 'products', row.id))) {
      setToast({ type: 'success', message: `Product ${row.name ?? row.id} deleted` });
      refresh();
    }
  };

  const addRow = async (table: string, fields: Record<string, string | number>) => {
    if (await written(addLookup('inventory', table, fields))) await reloadLookups();
  };
  const deleteRow = async (table: string, id: number) => {
    if (await written(deleteEntity('inventory', table, id))) await reloadLookups();
  };

  const columns: Column<ProductRow>[] = [
    {
      key: 'info',
      header: 'Product Information',
      cell: (row) => (
        <>
          <div className="tv-inv-product-name">{row.name}</div>
          <div className="tv-cat-small tv-cat-muted">
            {row.brand_name || 'Generic'} • {row.cat_name || 'Uncat'}
          </div>
        </>
      ),
    },
    { key: 'unit', header: 'Unit', cell: (row) => <Badge tone="muted">{row.unit_name || 'PCS'}</Badge> },
    {
      key: 'skus',
      header: 'Variants & Stock',
      cell: (row) => (
        <div className="tv-inv-variants">
          {row.skus.map((sku) => (
            <div key={sku.id} className="tv-inv-variant" data-testid="variant-stock">
              <Badge tone="info">{sku.variant_label || 'Default'}</Badge>
              <Badge tone={(sku.stock ?? 0) > 0 ? 'good' : 'danger'}>{sku.stock ?? 0} IN STOCK</Badge>
            </div>
          ))}
          {row.sku_count > row.skus.length && <span className="tv-cat-muted tv-cat-small">+{row.sku_count - row.skus.length} more</span>}
        </div>
      ),
    },
    { key: 'profit', header: 'Profit', cell: (row) => <span className="tv-cat-accent-green">Rs {row.profit ?? '0.00'}</span> },
    {
      key: 'actions',
      header: 'Actions',
      cell: (row) => (
        <div className="tv-cat-actions">
          <Button small aria-label={`Edit ${row.name ?? row.id}`} onClick={() => openEditor(row.id)}>
            <i className="fas fa-edit" aria-hidden="true" />
          </Button>
          <Button small tone="danger" aria-label={`Delete ${row.name ?? row.id}`} onClick={() => void removeProduct(row)}>
            <i className="fas fa-trash" aria-hidden="true" />
          </Button>
        </div>
      ),
    },
  ];

  return (
    <div className="tv-cat-page tv-cat-kit tv-inv-page">
      <ToastAlert type={toast.type} message={toast.message} duration={4000} />
      <Toolbar end={<Button tone="primary" onClick={() => openEditor(null)}>+ NEW PRODUCT</Button>}>
        <h4 className="tv-cat-title tv-inv-title">
          <i className="fas fa-boxes" aria-hidden="true" /> Inventory ERP
        </h4>
      </Toolbar>
      <div className="tv-cat-tabs" role="tablist">
        {TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={tab === entry.id}
            className={tab === entry.id ? 'tv-cat-tab is-active' : 'tv-cat-tab'}
            onClick={() => setTab(entry.id)}
          >
            {entry.label}
          </button>
        ))}
      </div>

      {tab === 'list' &&
        (listError !== '' ? (
          <div className="tv-cat-failed">{listError}</div>
        ) : (
          <VirtualTable
            rows={rows}
            columns={columns}
            rowKey={(row) => row.id}
            rowHeight={64}
            height="calc(100vh - 230px)"
            className="tv-inv-table"
            label="Products"
            empty="No products yet."
            onEndReached={loadMore}
          />
        ))}
      {tab === 'stock' && (
        <QuickStockEntry
          onRecorded={(message) => {
            setToast({ type: 'success', message });
            refresh();
          }}
        />
      )}
      {tab === 'settings' && (
        <div className="tv-inv-settings">
          <div className="tv-inv-lookups">
            <LookupCard title="Units" rows={lookups.units} onAdd={(name) => void addRow('units', { name })} onDelete={(id) => void deleteRow('units', id)} />
            <LookupCard
              title="Categories"
              rows={lookups.categories}
              onAdd={(name) => void addRow('categories', { name })}
              onDelete={(id) => void deleteRow('categories', id)}
            />
            <LookupCard title="Brands" rows={lookups.brands} onAdd={(name) => void addRow('brands', { name })} onDelete={(id) => void deleteRow('brands', id)} />
            <LookupCard
              title="Attributes"
              rows={lookups.attributes}
              onAdd={(name) => void addRow('product_attributes', { name })}
              onDelete={(id) => void deleteRow('product_attributes', id)}
            />
          </div>
          <AttributeValueCard
            attributes={lookups.attributes}
            options={lookups.attributeOptions}
            onAdd={(attributeId, value) => void addRow('attribute_options', { attribute_id: attributeId, value })}
            onDelete={(id) => void deleteRow('attribute_options', id)}
          />
        </div>
      )}

      {editing && (
        <InventoryEditor
          key={editing.generation}
          editId={editing.id}
          lookups={lookups}
          onClose={() => setEditing(null)}
          onSaved={(message) => {
            setEditing(null);
            setToast({ type: 'success', message });
            refresh();
          }}
        />
      )}
    </div>
  );
}
