import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { AttributeOption, LabelTemplate, ProductDetail, ProductRow } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import { Badge, Button } from '../../lib/kit';
import { useCompany } from '../../org/CompanyProvider';
import {
  deleteLabelTemplate,
  labelTemplates,
  lookups,
  product as loadProduct,
  products as loadProducts,
  saveLabelTemplate,
  setDefaultLabelTemplate,
} from '../api';
import { canvasMeasure, designerPage, pageSvg, PREVIEW, priceText, testPrintJob, type LabelItem } from './labelDocument';
import {
  defaultLayout,
  ELEMENTS,
  layoutFromStored,
  measuresOf,
  variantSpecs,
  type LabelLayout,
  type NumberKey,
} from './labelLayout';
import { printLabels } from './labelPrint';
import { noBarcodeWarning } from './labelTexts';
import '../catalog/catalog.css';
import './LabelMaster.css';

const SEARCH_DELAY_MS = 200;
const TEST_PRINT_DELAY_MS = 500;
const DROP_DOWN_SIZE = 10;

// The sixteen measures of the right card, four a row.
const DIMENSIONS: readonly [string, NumberKey][] = [
  ['Roll W', 'rollWidthMm'],
  ['Stk Row', 'stickersHorizontal'],
  ['Stk W', 'widthMm'],
  ['Stk H', 'heightMm'],
  ['Gap H', 'horizontalGapMm'],
  ['Gap V', 'verticalGapMm'],
  ['BC Scale', 'barcodeScale'],
  ['BC Pad Y', 'bcPadY'],
  ['M-Top', 'marginTop'],
  ['M-Btm', 'marginBottom'],
  ['M-Left', 'marginLeft'],
  ['M-Right', 'marginRight'],
  ['P-Top', 'padTop'],
  ['P-Btm', 'padBottom'],
  ['P-Left', 'padLeft'],
  ['P-Right', 'padRight'],
];

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

interface Preview {
  product: ProductDetail;
  item: LabelItem;
}

function previewOf(product: ProductDetail, options: readonly AttributeOption[]): Preview {
  const first = product.skus[0];
  return {
    product,
    item: {
      productName: product.name ?? '',
      specs: first ? variantSpecs(first.option_ids, options) : '',
      code: first?.sku ?? '',
      price: first?.sale_price ?? 0,
    },
  };
}

// The barcode label designer: named layouts kept as templates, a live
// preview of a product's label and a test print of one row of stickers.
export default function BarcodeManager() {
  const { company } = useCompany();
  const companyName = company?.name ?? '';
  const [templates, setTemplates] = useState<LabelTemplate[]>([]);
  const [loadedId, setLoadedId] = useState<number | null>(null);
  const [name, setName] = useState('');
  const [layout, setLayout] = useState<LabelLayout>(() => defaultLayout(companyName));
  const [preview, setPreview] = useState<Preview | null>(null);
  const [search, setSearch] = useState('');
  const [hits, setHits] = useState<ProductRow[]>([]);
  const [busy, setBusy] = useState(false);
  const optionsRef = useRef<AttributeOption[]>([]);
  const searchRequest = useRef(0);
  // Whether the company's name may still replace the store name of an
  // untouched new layout (the company loads after the page opens).
  const freshLayout = useRef(true);

  const loadTemplate = useCallback(
    (template: LabelTemplate | null) => {
      freshLayout.current = template === null;
      setLoadedId(template?.id ?? null);
      setName(template?.template_name ?? '');
      setLayout(template ? layoutFromStored(template.config_json, companyName) : defaultLayout(companyName));
    },
    [companyName],
  );

  // The list; with `pick`, the default template (or the first) is loaded.
  const reload = useCallback(
    async (pick: boolean) => {
      try {
        const list = await labelTemplates();
        setTemplates(list);
        if (pick && list.length > 0) loadTemplate(list.find((t) => t.is_default) ?? list[0]);
      } catch (error) {
        console.error('Label templates error:', error);
        await showMessage(`Error: ${errorText(error)}`);
      }
    },
    [loadTemplate],
  );

  useEffect(() => {
    // Only when the designer opens.
    void reload(true);
  }, []);

  useEffect(() => {
    if (freshLayout.current && companyName.trim() !== '') {
      setLayout((current) => ({ ...current, companyName: defaultLayout(companyName).companyName }));
    }
  }, [companyName]);

  const showProduct = useCallback(async (productId: number) => {
    try {
      const detail = await loadProduct(productId);
      setPreview(previewOf(detail, optionsRef.current));
    } catch (error) {
      console.error('Label preview error:', error);
      await showMessage(`Error: ${errorText(error)}`);
    }
  }, []);

  // The option values for the specs, and at first the newest product that
  // has SKUs.
  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const found = await lookups('catalog');
        if (!live) return;
        optionsRef.current = found.attributeOptions;
        const first = await loadProducts({ page: 0, pageSize: 50 });
        const withSkus = first.rows.find((row) => row.sku_count > 0);
        if (live && withSkus) await showProduct(withSkus.id);
      } catch (error) {
        console.error('Label preview error:', error);
      }
    })();
    return () => {
      live = false;
    };
  }, [showProduct]);

  useEffect(() => {
    const text = search.trim();
    const mine = ++searchRequest.current;
    if (text === '') {
      setHits([]);
      return;
    }
    const timer = window.setTimeout(() => {
      loadProducts({ text, page: 0, pageSize: DROP_DOWN_SIZE })
        .then((page) => {
          if (mine === searchRequest.current) setHits(page.rows);
        })
        .catch((error: unknown) => console.error('Label preview search error:', error));
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search]);

  const edit = (key: keyof LabelLayout, value: string | boolean) => {
    freshLayout.current = false;
    setLayout((current) => ({ ...current, [key]: value }));
  };

  const save = async () => {
    if (name.trim() === '') {
      await showMessage('Please enter a template name');
      return;
    }
    setBusy(true);
    try {
      await saveLabelTemplate(name, layout, loadedId);
      await showMessage('Template Saved successfully!');
      // A new template is not loaded after its save: the list loads the
      // default (or the newest) again.
      if (loadedId === null) await reload(true);
      else await reload(false);
    } catch (error) {
      await showMessage(`Error: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (loadedId === null) return;
    if (!(await askConfirm('Are you sure you want to delete this template?'))) return;
    try {
      await deleteLabelTemplate(loadedId);
      loadTemplate(null);
      await reload(false);
    } catch (error) {
      await showMessage(`Error: ${errorText(error)}`);
    }
  };

  const makeDefault = async () => {
    if (loadedId === null) return;
    try {
      await setDefaultLabelTemplate(loadedId);
      await showMessage('This layout is now your default.');
      await reload(false);
    } catch (error) {
      await showMessage(`Error: ${errorText(error)}`);
    }
  };

  const measures = useMemo(() => measuresOf(layout), [layout]);
  const measure = useMemo(() => canvasMeasure(), []);
  const previewSvg = useMemo(() => {
    if (!preview) return '';
    const { page } = designerPage(measures, preview.item, measure, PREVIEW);
    return pageSvg(page, {
      idPrefix: 'label-preview',
      pageFill: '#d0d4d9',
      stickerFill: '#ffffff',
      className: 'tv-labels-preview-svg',
    });
  }, [preview, measures, measure]);

  const testPrint = async () => {
    if (!preview || busy) return;
    setBusy(true);
    try {
      const job = testPrintJob(measures, preview.item, measure);
      if (job.unencodable.length > 0) await showMessage(noBarcodeWarning(job.unencodable, 'code128'));
      await printLabels(job, 'Test label', TEST_PRINT_DELAY_MS);
    } catch (error) {
      console.error('Test label print failed:', error);
      await showMessage(`Label print failed: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const numberField = (key: NumberKey, label: string, step?: string) => (
    <input
      type="number"
      step={step}
      className="tv-kit-input tv-labels-number"
      aria-label={label}
      value={String(layout[key])}
      onChange={(event) => edit(key, event.target.value)}
    />
  );

  return (
    <div className="tv-labels-designer">
      <div className="tv-labels-topbar">
        <label className="tv-labels-topfield">
          <span>LOAD TEMPLATE</span>
          <select
            className="tv-kit-input"
            value={loadedId ?? ''}
            onChange={(event) => {
              const id = Number(event.target.value);
              loadTemplate(templates.find((t) => t.id === id) ?? null);
            }}
          >
            <option value="">-- NEW LAYOUT --</option>
            {templates.map((t) => (
              <option key={t.id} value={t.id}>
                {t.is_default ? `⭐ ${t.template_name ?? ''}` : (t.template_name ?? '')}
              </option>
            ))}
          </select>
        </label>
        <label className="tv-labels-topfield">
          <span>SAVE AS</span>
          <input className="tv-kit-input" placeholder="Enter Name..." value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        <div className="tv-labels-topbuttons">
          <Button tone="good" title="Save Template" aria-label="Save Template" disabled={busy} onClick={() => void save()}>
            <i className="fas fa-save" aria-hidden="true" />
          </Button>
          {loadedId !== null && (
            <>
              <Button tone="primary" title="Set as Default" aria-label="Set as Default" onClick={() => void makeDefault()}>
                <i className="fas fa-star" aria-hidden="true" />
              </Button>
              <Button tone="danger" title="Delete Template" aria-label="Delete Template" onClick={() => void remove()}>
                <i className="fas fa-trash" aria-hidden="true" />
              </Button>
            </>
          )}
          <Button title="New Empty Template" aria-label="New Empty Template" onClick={() => loadTemplate(null)}>
            <i className="fas fa-plus" aria-hidden="true" />
          </Button>
        </div>
      </div>

      <div className="tv-labels-cards">
        <section className="tv-labels-card" aria-label="Elements">
          <label className="tv-labels-topfield">
            <span>STORE NAME DISPLAY</span>
            <input className="tv-kit-input" value={layout.companyName} onChange={(event) => edit('companyName', event.target.value)} />
          </label>
          <table className="tv-labels-table tv-labels-elements">
            <thead>
              <tr>
                <th>ELEMENT</th>
                <th>SIZE</th>
                <th>ORDER</th>
                <th>SHOW</th>
              </tr>
            </thead>
            <tbody>
              {ELEMENTS.map((element) => (
                <tr key={element.kind}>
                  <td>{element.label}</td>
                  <td>{numberField(element.size, `${element.label} size`)}</td>
                  <td>{numberField(element.order, `${element.label} order`)}</td>
                  <td>
                    <input
                      type="checkbox"
                      role="switch"
                      className="form-check-input"
                      aria-label={`Show ${element.label}`}
                      checked={layout[element.show]}
                      onChange={(event) => edit(element.show, event.target.checked)}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
        <section className="tv-labels-card" aria-label="DIMENSIONS, MARGINS & PADDING (MM)">
          <h6 className="tv-labels-card-title">
            <i className="fas fa-ruler-combined" aria-hidden="true" /> DIMENSIONS, MARGINS &amp; PADDING (MM)
          </h6>
          <div className="tv-labels-dimensions">
            {DIMENSIONS.map(([label, key]) => (
              <label key={key} className="tv-labels-dimension">
                <span>{label}</span>
                {numberField(key, label, '0.1')}
              </label>
            ))}
          </div>
        </section>
      </div>

      <section className="tv-labels-card tv-labels-live" aria-label="LIVE PREVIEW">
        <div className="tv-labels-live-head">
          <h6 className="tv-labels-card-title">LIVE PREVIEW</h6>
          <div className="tv-labels-search">
            <input
              type="search"
              className="tv-kit-input"
              placeholder="Search by Name, SKU, Category or Brand..."
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            {search.trim() !== '' && hits.length > 0 && (
              <ul className="tv-labels-dropdown" role="listbox">
                {hits.map((row) => {
                  const first = row.skus[0];
                  return (
                    <li key={row.id} role="option" aria-selected={false}>
                      <button
                        type="button"
                        onClick={() => {
                          setSearch('');
                          setHits([]);
                          void showProduct(row.id);
                        }}
                      >
                        <span className="tv-labels-hit-name">{row.name}</span>
                        <span className="tv-labels-hit-meta">
                          SKU: {first?.sku || 'N/A'} | Cat: {row.cat_name || 'N/A'} | Brand: {row.brand_name || 'N/A'} |
                        </span>
                        <span className="tv-labels-hit-meta">
                          Specs: {first?.variant_label ? first.variant_label.split(' / ').join(' | ') : 'Standard'}
                        </span>
                        <Badge tone="good">Rs. {priceText(first?.sale_price ?? 0)}</Badge>
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        </div>
        {preview ? (
          <>
            <div className="tv-labels-live-product">
              <Badge tone="info">{preview.product.name}</Badge>
              <Button tone="primary" small disabled={busy} onClick={() => void testPrint()}>
                <i className="fas fa-print" aria-hidden="true" /> PRINT TEST LABEL
              </Button>
            </div>
            <div className="tv-labels-preview" data-testid="label-preview" dangerouslySetInnerHTML={{ __html: previewSvg }} />
          </>
        ) : (
          <div className="tv-labels-empty">Search for a product to generate live preview...</div>
        )}
      </section>
    </div>
  );
}
