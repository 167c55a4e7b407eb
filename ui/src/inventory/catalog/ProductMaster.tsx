import { useRef, useState, type ReactNode } from 'react';
import type { SavedProduct } from '../../lib/commands';
import { Button, Toolbar } from '../../lib/kit';
import ToastAlert from '../../lib/ToastAlert';
import ProductDesignerModal from './ProductDesignerModal';
import ProductListTab from './ProductListTab';
import SettingsTab from './SettingsTab';
import './catalog.css';

type Tab = 'list' | 'settings' | 'barcodes';

const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'list', label: '📦 LIST' },
  { id: 'settings', label: '⚙️ SETTINGS' },
  { id: 'barcodes', label: '🏷️ BARCODES' },
];

// The designer as the product pages open it: a new dialog for each opening
// (nothing of an earlier one survives), the list told to start again after a
// save.
export function useProductDesigner() {
  const generation = useRef(0);
  const [open, setOpen] = useState<{ generation: number; editId: number | null } | null>(null);
  const [version, setVersion] = useState(0);
  const [toast, setToast] = useState({ type: 'success', message: '' });

  const openDesigner = (editId: number | null) => {
    generation.current += 1;
    setOpen({ generation: generation.current, editId });
  };

  const saved = (result: SavedProduct) => {
    const edited = open?.editId ?? null;
    setOpen(null);
    setVersion((n) => n + 1);
    const skus = result.skus.length;
    setToast({
      type: 'success',
      message: `${edited === null ? 'Product saved' : 'Product updated'} with ${skus} SKU${skus === 1 ? '' : 's'}`,
    });
  };

  const element = (
    <>
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      {open && (
        <ProductDesignerModal key={open.generation} editId={open.editId} onClose={() => setOpen(null)} onSaved={saved} />
      )}
    </>
  );
  return { openDesigner, version, element };
}

// The header of the product pages: the title and "+ NEW PRODUCT".
export function ProductMasterHeader({ onNew }: { onNew: () => void }) {
  return (
    <Toolbar end={<Button tone="primary" onClick={onNew}>+ NEW PRODUCT</Button>}>
      <h4 className="tv-cat-title">
        <i className="fas fa-boxes" aria-hidden="true" />
        PRODUCT MASTER
      </h4>
    </Toolbar>
  );
}

// Products and their SKUs: the list, the catalogue settings and the label
// designer, with the product designer over them. `barcodes` is the label
// designer drawn in the third tab.
export default function ProductMaster({ barcodes }: { barcodes?: ReactNode }) {
  const [tab, setTab] = useState<Tab>('list');
  const designer = useProductDesigner();

  return (
    <div className="tv-cat-page tv-cat-kit">
      <ProductMasterHeader onNew={() => designer.openDesigner(null)} />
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
      {tab === 'list' && <ProductListTab onEdit={(id) => designer.openDesigner(id)} version={designer.version} />}
      {tab === 'settings' && <SettingsTab />}
      {tab === 'barcodes' && barcodes}
      {designer.element}
    </div>
  );
}
