import { useEffect, useMemo, useRef, useState, type ChangeEvent } from 'react';
import type { Attribute, AttributeOption, CatalogLookups, SavedProduct } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, Field, Modal } from '../../lib/kit';
import { composeSkuCodes, lookups as loadLookups, nextProductCode, product as loadProduct, profit, saveProduct, skuPicture } from '../api';
import {
  activeTypesOf,
  applyComposed,
  blankRow,
  categoryLabel,
  composeRequest,
  designerTitle,
  emptyForm,
  figureOf,
  formOf,
  modeLabel,
  PRICE_FIELDS,
  productForm,
  rowOf,
  skuInputs,
  toggleOption,
  toggleType,
  TYPE_CHOICES,
  type DesignForm,
  type DesignRow,
  type PriceKey,
  type ProductType,
} from './designer';
import { errorText } from './list';
import { pictureForSku } from './picture';
import './catalog.css';

const COMPOSE_DELAY_MS = 150;
const NET_DELAY_MS = 250;

interface Props {
  editId: number | null; // none: a new product
  onClose: () => void;
  onSaved: (saved: SavedProduct) => void;
}

// The product designer. Each opening loads the lookups and the one product
// (never the whole catalogue) and starts afresh; the owner mounts it under a
// new key for each opening. SKU codes are composed by the core; a refused
// save keeps the dialog open with everything typed.
export default function ProductDesignerModal({ editId, onClose, onSaved }: Props) {
  const [lookups, setLookups] = useState<CatalogLookups | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [form, setForm] = useState<DesignForm>(emptyForm);
  const [rows, setRows] = useState<DesignRow[]>(() => (editId === null ? [blankRow()] : []));
  const [active, setActive] = useState<number[]>([]);
  const [composing, setComposing] = useState(false);
  const [composeError, setComposeError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const composeGeneration = useRef(0);

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const [found, detail] = await Promise.all([loadLookups('catalog'), editId === null ? null : loadProduct(editId)]);
        if (!live) return;
        setLookups(found);
        if (detail) {
          setForm(formOf(detail));
          setRows(detail.skus.map(rowOf));
          setActive(activeTypesOf(detail.attribute_ids, found.attributes));
        } else {
          const code = await nextProductCode();
          if (!live) return;
          setForm((current) => (current.product_code === '' ? { ...current, product_code: code } : current));
        }
        setLoaded(true);
      } catch (error) {
        console.error('Catalog Refresh Error:', error);
        if (live) setLoadError(errorText(error));
      }
    })();
    return () => {
      live = false;
    };
  }, [editId]);

  // Stored pictures come one SKU at a time, after the rows are shown.
  const pictureIds = rows.filter((row) => row.hasImage && row.id !== null).map((row) => row.id as number);
  const pictureKey = pictureIds.join(',');
  useEffect(() => {
    if (!loaded || pictureKey === '') return;
    let live = true;
    (async () => {
      for (const id of pictureKey.split(',').map(Number)) {
        try {
          const image = await skuPicture(id);
          if (!live) return;
          setRows((current) =>
            current.map((row) => (row.id === id && !row.pictureChanged && row.picture === '' ? { ...row, picture: image } : row)),
          );
        } catch (error) {
          console.error('Picture Load Error:', error);
        }
      }
    })();
    return () => {
      live = false;
    };
    // Loaded once per opening: the stored SKUs do not change while it is open.
  }, [loaded]);

  // Composed rows follow the product code, brand, category and their options.
  const request = composeRequest(rows);
  const composeKey = JSON.stringify([form.product_code, form.brand_id, form.category_id, request.keys, request.options]);
  useEffect(() => {
    if (!loaded || request.keys.length === 0) {
      setComposing(false);
      return;
    }
    const mine = ++composeGeneration.current;
    setComposing(true);
    const sent = request;
    const codeForm = productForm(form);
    const timer = window.setTimeout(() => {
      composeSkuCodes(
        { product_code: codeForm.product_code, brand_id: codeForm.brand_id, category_id: codeForm.category_id },
        sent.rows,
      )
        .then((codes) => {
          if (mine !== composeGeneration.current) return;
          setRows((current) => applyComposed(current, sent, codes));
          setComposeError(null);
        })
        .catch((error: unknown) => {
          if (mine !== composeGeneration.current) return;
          console.error('Compose SKU Error:', error);
          setComposeError(errorText(error));
        })
        .finally(() => {
          if (mine === composeGeneration.current) setComposing(false);
        });
    }, COMPOSE_DELAY_MS);
    return () => window.clearTimeout(timer);
    // composeKey stands for the form fields and rows it is made of.
  }, [composeKey, loaded]);

  const optionsByType = useMemo(() => {
    const map = new Map<number, AttributeOption[]>();
    for (const option of lookups?.attributeOptions ?? []) {
      if (option.attribute_id === null) continue;
      const list = map.get(option.attribute_id) ?? [];
      list.push(option);
      map.set(option.attribute_id, list);
    }
    return map;
  }, [lookups]);

  const activeTypes = active
    .map((id) => lookups?.attributes.find((attribute) => attribute.id === id))
    .filter((attribute): attribute is Attribute => attribute !== undefined);

  const changeRow = (key: number, change: (row: DesignRow) => DesignRow) =>
    setRows((current) => current.map((row) => (row.key === key ? change(row) : row)));

  const choosePicture = async (key: number, event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    try {
      const picture = await pictureForSku(file);
      changeRow(key, (row) => ({ ...row, picture, pictureChanged: true }));
    } catch (error) {
      await showMessage(errorText(error));
    }
  };

  const save = async () => {
    if (saving || composing) return;
    setSaving(true);
    try {
      const saved = await saveProduct('catalog', productForm(form), skuInputs(rows), editId);
      if (!saved.ok) throw new Error(saved.error);
      setSaving(false);
      onSaved(saved);
    } catch (error) {
      console.error('SQL SAVE ERROR:', error);
      setSaving(false);
      await showMessage(`SAVE ERROR: ${errorText(error)}`);
    }
  };

  const canSave = loaded && form.name !== '' && form.product_code !== '' && !saving && !composing;
  const set = (field: keyof DesignForm) => (event: ChangeEvent<HTMLInputElement | HTMLSelectElement>) =>
    setForm((current) => ({ ...current, [field]: event.target.value }));

  return (
    <Modal
      title={lookups ? designerTitle(lookups.segments) : 'PRODUCTION ENGINE'}
      label="Product designer"
      size="xl"
      className="tv-cat-kit"
      onClose={onClose}
      closeOnEscape={false}
      footer={
        <>
          {composing && <span className="tv-cat-saving">Composing SKU codes...</span>}
          <Button tone="primary" disabled={!canSave} onClick={() => void save()}>
            {editId === null ? 'CONFIRM & SAVE ALL' : 'UPDATE PRODUCT'}
          </Button>
        </>
      }
    >
      {loadError !== null ? (
        <div className="tv-cat-failed" role="alert">
          The product could not be opened: {loadError}
        </div>
      ) : !loaded || !lookups ? (
        <div className="tv-cat-loading">Loading...</div>
      ) : (
        <>
          {lookups.cut.length > 0 && (
            <div className="tv-cat-small">Long lists cut to their first 5000 rows: {lookups.cut.join(', ')}</div>
          )}
          <div className="tv-cat-form">
            <Field label="Product Name">
              <input className="tv-kit-input" value={form.name} onChange={set('name')} />
            </Field>
            <Field label="P-Code">
              <input className="tv-kit-input tv-cat-code-input" value={form.product_code} onChange={set('product_code')} />
            </Field>
            <Field label="Type">
              <select
                className="tv-kit-input"
                value={form.type}
                onChange={(event) => setForm((current) => ({ ...current, type: event.target.value as ProductType }))}
              >
                {TYPE_CHOICES.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Category">
              <select className="tv-kit-input" value={form.category_id} onChange={set('category_id')}>
                <option value="">Select...</option>
                {lookups.categories.map((category) => (
                  <option key={category.id} value={category.id}>
                    {categoryLabel(category)}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Brand">
              <select className="tv-kit-input" value={form.brand_id} onChange={set('brand_id')}>
                <option value="">Select...</option>
                {lookups.brands.map((brand) => (
                  <option key={brand.id} value={brand.id}>
                    {brand.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Unit">
              <select className="tv-kit-input" value={form.unit_id} onChange={set('unit_id')}>
                <option value="">Select...</option>
                {lookups.units.map((unit) => (
                  <option key={unit.id} value={unit.id}>
                    {unit.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>

          <div className="tv-cat-variants" role="group" aria-label="Enable variants">
            ENABLE VARIANTS:
            {lookups.attributes.map((attribute) => (
              <button
                key={attribute.id}
                type="button"
                className={active.includes(attribute.id) ? 'tv-cat-pick is-on' : 'tv-cat-pick'}
                aria-pressed={active.includes(attribute.id)}
                onClick={() => setActive((current) => toggleType(current, attribute.id))}
              >
                {attribute.name}
              </button>
            ))}
          </div>

          {composeError !== null && (
            <div className="tv-cat-failed" role="alert">
              SKU codes could not be composed: {composeError}
            </div>
          )}

          <div className="tv-cat-rows">
            {rows.map((row, index) => (
              <SkuCard
                key={row.key}
                index={index}
                row={row}
                types={activeTypes}
                optionsByType={optionsByType}
                allOptions={lookups.attributeOptions}
                onChange={(change) => changeRow(row.key, change)}
                onRemove={() => setRows((current) => current.filter((r) => r.key !== row.key))}
                onPicture={(event) => void choosePicture(row.key, event)}
              />
            ))}
          </div>
          <Button full onClick={() => setRows((current) => [...current, blankRow()])}>
            + ADD VARIANT
          </Button>
        </>
      )}
    </Modal>
  );
}

interface CardProps {
  index: number;
  row: DesignRow;
  types: Attribute[];
  optionsByType: Map<number, AttributeOption[]>;
  allOptions: AttributeOption[];
  onChange: (change: (row: DesignRow) => DesignRow) => void;
  onRemove: () => void;
  onPicture: (event: ChangeEvent<HTMLInputElement>) => void;
}

// One SKU row: picture, code and its mode, one option per active type, the
// net figure, and the seven prices.
function SkuCard({ index, row, types, optionsByType, allOptions, onChange, onRemove, onPicture }: CardProps) {
  const file = useRef<HTMLInputElement>(null);
  const net = useNet(row);

  const setPrice = (key: PriceKey, value: string) => onChange((r) => ({ ...r, prices: { ...r.prices, [key]: value } }));

  return (
    <div className="tv-cat-row" role="group" aria-label={`SKU row ${index + 1}`} data-testid="sku-row">
      <div className="tv-cat-row-main">
        <button
          type="button"
          className="tv-cat-picture"
          aria-label="Picture"
          title="Choose a picture (PNG, JPEG, WebP or GIF)"
          onClick={() => file.current?.click()}
        >
          {row.picture !== '' ? <img src={row.picture} alt="" /> : '+'}
        </button>
        <input
          ref={file}
          type="file"
          hidden
          accept="image/png,image/jpeg,image/webp,image/gif"
          aria-label="Picture file"
          onChange={onPicture}
        />
        <div className="tv-cat-sku">
          <div className="tv-cat-sku-head">
            <span>SKU {modeLabel(row)}</span>
            <button type="button" className="tv-cat-mode" onClick={() => onChange((r) => ({ ...r, isManual: !r.isManual }))}>
              MODE
            </button>
          </div>
          <input
            className={row.isManual ? 'tv-kit-input tv-cat-sku-code is-manual' : 'tv-kit-input tv-cat-sku-code'}
            aria-label="SKU code"
            value={row.sku}
            readOnly={!row.isManual}
            onChange={(event) => onChange((r) => ({ ...r, sku: event.target.value }))}
          />
        </div>
        <div className="tv-cat-options">
          {types.map((type) => (
            <div key={type.id} className="tv-cat-option-line" role="group" aria-label={type.name ?? ''}>
              <span className="tv-cat-option-name">{type.name}:</span>
              {(optionsByType.get(type.id) ?? []).map((option) => {
                const on = row.option_ids.includes(option.id);
                return (
                  <button
                    key={option.id}
                    type="button"
                    className={on ? 'tv-cat-pick is-on' : 'tv-cat-pick'}
                    aria-pressed={on}
                    onClick={() => onChange((r) => ({ ...r, option_ids: toggleOption(r.option_ids, option, allOptions) }))}
                  >
                    {option.value}
                  </button>
                );
              })}
            </div>
          ))}
        </div>
        <div className="tv-cat-row-end">
          <Badge tone={net !== null && net.startsWith('-') ? 'danger' : 'good'} data-testid="sku-net">
            Net: {net ?? '--'}
          </Badge>
          <Button small tone="danger" onClick={onRemove}>
            REMOVE
          </Button>
        </div>
      </div>
      <div className="tv-cat-prices">
        {PRICE_FIELDS.map(({ key, label }) => (
          <Field key={key} label={label}>
            <input
              className="tv-kit-input"
              type="number"
              step="any"
              value={row.prices[key]}
              onChange={(event) => setPrice(key, event.target.value)}
            />
          </Field>
        ))}
      </div>
    </div>
  );
}

// The row's net figure from the core, after the figures stop changing;
// unknown ("--") while a figure is not a number.
function useNet(row: DesignRow): string | null {
  const { sale_price, cost_price, overhead_cost, tax_percent, discount_percent } = row.prices;
  const [net, setNet] = useState<string | null>(null);
  useEffect(() => {
    const figures = [sale_price, cost_price, overhead_cost, tax_percent, discount_percent].map(figureOf);
    if (figures.some((figure) => figure === null)) {
      setNet(null);
      return;
    }
    const [sale, cost, overhead, tax, discount] = figures as number[];
    let live = true;
    const timer = window.setTimeout(() => {
      profit({ sale_price: sale, cost_price: cost, overhead_cost: overhead, tax_percent: tax, discount_percent: discount })
        .then((answer) => {
          if (live) setNet(answer.net);
        })
        .catch((error: unknown) => {
          console.error('Profit Error:', error);
          if (live) setNet(null);
        });
    }, NET_DELAY_MS);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [sale_price, cost_price, overhead_cost, tax_percent, discount_percent]);
  return net;
}
