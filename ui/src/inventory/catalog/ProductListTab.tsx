import { useCallback, useEffect, useRef, useState } from 'react';
import type { ProductRow } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import { Badge, Button, Toolbar, VirtualTable, type Column } from '../../lib/kit';
import ToastAlert from '../../lib/ToastAlert';
import { deleteEntity, products } from '../api';
import { appendPage, errorText, productLine } from './list';
import './catalog.css';

// The core's largest page; the table asks for the next one as the user
// scrolls near the end of what it holds.
const PAGE_SIZE = 100;
const SEARCH_DELAY_MS = 250;

type Load = { state: 'loading' } | { state: 'failed'; message: string } | { state: 'ready' };

interface Props {
  onEdit: (productId: number) => void;
  // Changed by the owner after a save: the list starts again from the top.
  version?: number;
}

// Every live product, newest first, a page at a time from the core and
// searched there (name, product code or a SKU code); the table draws only the
// rows in view. Lists carry no pictures.
export default function ProductListTab({ onEdit, version = 0 }: Props) {
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [rows, setRows] = useState<ProductRow[]>([]);
  const [total, setTotal] = useState(0);
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [toast, setToast] = useState({ type: 'success', message: '' });
  const generation = useRef(0);
  const fetching = useRef(false);

  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(search.trim()), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  // A new search or a save starts from the first page; answers to an older
  // start are dropped.
  useEffect(() => {
    const mine = ++generation.current;
    fetching.current = false;
    setLoad({ state: 'loading' });
    products({ text: query || null, page: 0, pageSize: PAGE_SIZE })
      .then((page) => {
        if (mine !== generation.current) return;
        setRows(page.rows);
        setTotal(page.total);
        setLoad({ state: 'ready' });
      })
      .catch((error: unknown) => {
        if (mine !== generation.current) return;
        console.error('Product List Error:', error);
        setLoad({ state: 'failed', message: errorText(error) });
      });
  }, [query, version]);

  const loadMore = useCallback(() => {
    if (fetching.current || load.state !== 'ready' || rows.length >= total) return;
    fetching.current = true;
    const mine = generation.current;
    const page = Math.floor(rows.length / PAGE_SIZE);
    products({ text: query || null, page, pageSize: PAGE_SIZE })
      .then((next) => {
        if (mine !== generation.current) return;
        setRows((current) => appendPage(current, next.rows));
        setTotal(next.total);
      })
      .catch((error: unknown) => {
        if (mine !== generation.current) return;
        console.error('Product List Error:', error);
        setToast({ type: 'error', message: errorText(error) });
      })
      .finally(() => {
        if (mine === generation.current) fetching.current = false;
      });
  }, [load.state, query, rows.length, total]);

  // Deleting asks first; the product is then set aside (its SKUs, stock and
  // invoice history stay) and leaves the list.
  const remove = async (row: ProductRow) => {
    const name = row.name || 'Unnamed Product';
    if (!(await askConfirm(`Delete product "${name}"? Its stock and invoice history are kept.`))) return;
    try {
      await deleteEntity('catalog', 'products', row.id);
    } catch (error) {
      console.error('Delete Product Error:', error);
      await showMessage(`Delete failed: ${errorText(error)}`);
      return;
    }
    setRows((current) => current.filter((r) => r.id !== row.id));
    setTotal((n) => Math.max(0, n - 1));
    setToast({ type: 'success', message: `Product "${name}" deleted` });
  };

  const columns: Column<ProductRow>[] = [
    {
      key: 'info',
      header: 'Product Information',
      width: '34%',
      cell: (row) => {
        const line = productLine(row);
        return (
          <>
            <div>
              <span className="tv-cat-name">{line.name}</span>
              <Badge tone="muted" className="tv-cat-type">
                {line.type}
              </Badge>
            </div>
            <div className="tv-cat-small">{line.brandAndCategory}</div>
          </>
        );
      },
    },
    {
      key: 'unit',
      header: 'Unit',
      width: '9%',
      cell: (row) => <Badge tone="info">{productLine(row).unit}</Badge>,
    },
    {
      key: 'skus',
      header: 'Variants (SKUs)',
      cell: (row) => {
        const line = productLine(row);
        if (line.skus.length === 0) return <span className="tv-cat-small">No SKUs assigned</span>;
        return (
          <div className="tv-cat-skus" data-testid="product-skus">
            {line.skus.map((sku) => (
              <Badge key={sku.id} tone="primary" className="tv-cat-chip" title={sku.title}>
                {sku.code}
              </Badge>
            ))}
            {line.more > 0 && <span className="tv-cat-small">+{line.more} more</span>}
          </div>
        );
      },
    },
    {
      key: 'profit',
      header: 'Base Profit',
      width: '12%',
      cell: (row) => {
        const line = productLine(row);
        return line.profit === null ? (
          '--'
        ) : (
          <span className={line.profitNegative ? 'tv-kit-money is-bad' : 'tv-kit-money is-good'}>Rs {line.profit}</span>
        );
      },
    },
    {
      key: 'actions',
      header: 'Actions',
      width: '10%',
      cell: (row) => (
        <div className="tv-cat-actions">
          <Button small title="Edit Product" aria-label={`Edit ${row.name ?? row.id}`} onClick={() => onEdit(row.id)}>
            <i className="fas fa-edit" aria-hidden="true" />
          </Button>
          <Button
            small
            tone="danger"
            title="Delete Product"
            aria-label={`Delete ${row.name ?? row.id}`}
            onClick={() => void remove(row)}
          >
            <i className="fas fa-trash" aria-hidden="true" />
          </Button>
        </div>
      ),
    },
  ];

  const noProducts = load.state === 'ready' && total === 0 && query === '';

  return (
    <section aria-label="Products">
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      <Toolbar end={load.state === 'ready' && <span className="tv-cat-small">{`${rows.length} of ${total} products`}</span>}>
        <input
          type="search"
          className="tv-kit-input tv-cat-list-search"
          placeholder="Search name, product code or SKU..."
          aria-label="Search products"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </Toolbar>
      {load.state === 'failed' && (
        <div className="tv-cat-failed" role="alert">
          The product list could not be read: {load.message}
        </div>
      )}
      {noProducts ? (
        <div className="tv-cat-empty-box">
          <h5>DATABASE CONNECTED</h5>
          <p>No products found in the catalog. Click "+ NEW PRODUCT" to begin.</p>
        </div>
      ) : (
        <VirtualTable
          label="Product list"
          className="tv-cat-list"
          rows={rows}
          columns={columns}
          rowKey={(row) => row.id}
          rowHeight={58}
          height="calc(100vh - 262px)"
          empty={load.state === 'loading' ? 'Loading products...' : 'No products match the search.'}
          onEndReached={loadMore}
        />
      )}
    </section>
  );
}
