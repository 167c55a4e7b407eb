import { useEffect, useRef, useState } from 'react';
import type { CatalogLookups } from '../../lib/commands';
import { Badge, Button, Modal } from '../../lib/kit';
import { product as loadProduct, saveProduct } from '../api';
import { newRow, rowProfit, rowsOf, skuInputOf, toggleOption, type EditorRow } from './master';

interface Form {
  name: string;
  category_id: string;
  brand_id: string;
  unit_id: string;
  type: string;
}

const EMPTY_FORM: Form = { name: '', category_id: '', brand_id: '', unit_id: '', type: 'stockable' };

const idOrNull = (value: string): number | null => (value === '' ? null : Number(value));
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

interface Props {
  editId: number | null;
  lookups: CatalogLookups;
  onClose: () => void;
  onSaved: (message: string) => void;
}

// The inventory master's own product editor: SKU codes typed by hand, cost,
// sale, overhead, discount and tax per row, one option per attribute type.
// Stored SKUs keep their ids (and with them their stock and history); a
// refused save keeps the dialog open with everything typed.
export default function InventoryEditor({ editId, lookups, onClose, onSaved }: Props) {
  const [form, setForm] = useState<Form>(EMPTY_FORM);
  const [rows, setRows] = useState<EditorRow[]>(() => (editId === null ? [newRow(1)] : []));
  const [active, setActive] = useState<number[]>([]);
  const [state, setState] = useState<'loading' | 'ready' | 'saving'>(editId === null ? 'ready' : 'loading');
  const [error, setError] = useState('');
  const nextKey = useRef(1000);

  useEffect(() => {
    if (editId === null) return;
    let live = true;
    loadProduct(editId)
      .then((detail) => {
        if (!live) return;
        setForm({
          name: detail.name ?? '',
          category_id: detail.category_id === null ? '' : String(detail.category_id),
          brand_id: detail.brand_id === null ? '' : String(detail.brand_id),
          unit_id: detail.unit_id === null ? '' : String(detail.unit_id),
          type: detail.type ?? 'stockable',
        });
        setRows(rowsOf(detail, 1));
        setActive(detail.attribute_ids);
        setState('ready');
      })
      .catch((failure: unknown) => {
        if (live) setError(errorText(failure));
      });
    return () => {
      live = false;
    };
  }, [editId]);

  const change = (key: number, field: keyof EditorRow, value: string) =>
    setRows((current) => current.map((row) => (row.key === key ? { ...row, [field]: value } : row)));

  const save = async () => {
    if (state !== 'ready') return;
    setState('saving');
    setError('');
    try {
      const result = await saveProduct(
        'inventory',
        {
          name: form.name,
          category_id: idOrNull(form.category_id),
          brand_id: idOrNull(form.brand_id),
          unit_id: idOrNull(form.unit_id),
          type: form.type,
        },
        rows.map(skuInputOf),
        editId,
      );
      if (result.ok === false) throw new Error(result.error);
      onSaved(editId === null ? 'Product saved' : 'Product updated');
    } catch (failure) {
      setError(errorText(failure));
      setState('ready');
    }
  };

  const select = (label: string, field: keyof Form, none: string, list: readonly { id: number; name: string | null }[]) => (
    <label className="tv-inv-field">
      <span>{label}</span>
      <select className="tv-kit-input" value={form[field]} onChange={(event) => setForm({ ...form, [field]: event.target.value })}>
        <option value="">{none}</option>
        {list.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.name}
          </option>
        ))}
      </select>
    </label>
  );

  const figure = (row: EditorRow, field: keyof EditorRow, label: string) => (
    <label className="tv-inv-field tv-inv-figure">
      <span>{label}</span>
      <input
        className="tv-kit-input"
        inputMode="decimal"
        aria-label={`${label} of row ${rows.indexOf(row) + 1}`}
        value={row[field] as string}
        onChange={(event) => change(row.key, field, event.target.value)}
      />
    </label>
  );

  return (
    <Modal
      title="PRODUCT DESIGNER"
      size="xl"
      placement="top"
      className="tv-cat-kit"
      onClose={onClose}
      footer={
        <Button tone="primary" disabled={state !== 'ready'} onClick={() => void save()}>
          {state === 'saving' ? 'SAVING…' : 'SAVE'}
        </Button>
      }
    >
      <div className="tv-inv-editor">
        {error !== '' && (
          <div className="tv-inv-error" role="alert">
            {error}
          </div>
        )}
        {state === 'loading' ? (
          error === '' && <div className="tv-cat-muted">Loading…</div>
        ) : (
          <>
            <div className="tv-inv-form">
              <label className="tv-inv-field tv-inv-name">
                <span>NAME</span>
                <input className="tv-kit-input" value={form.name} onChange={(event) => setForm({ ...form, name: event.target.value })} />
              </label>
              {select('UNIT', 'unit_id', 'Select...', lookups.units)}
              {select('CATEGORY', 'category_id', 'None', lookups.categories)}
              {select('BRAND', 'brand_id', 'None', lookups.brands)}
            </div>
            <div className="tv-inv-attributes">
              <span>Enable Product Attributes:</span>
              {lookups.attributes.map((attribute) => {
                const on = active.includes(attribute.id);
                return (
                  <button
                    key={attribute.id}
                    type="button"
                    className={on ? 'tv-cat-pick is-on' : 'tv-cat-pick'}
                    aria-pressed={on}
                    onClick={() => setActive(on ? active.filter((id) => id !== attribute.id) : [...active, attribute.id])}
                  >
                    {attribute.name}
                  </button>
                );
              })}
            </div>
            {rows.map((row, index) => (
              <div key={row.key} className="tv-inv-row" data-testid="editor-row">
                <div className="tv-inv-row-main">
                  <label className="tv-inv-field">
                    <span>SKU</span>
                    <input
                      className="tv-kit-input tv-cat-mono"
                      aria-label={`SKU of row ${index + 1}`}
                      value={row.sku}
                      onChange={(event) => change(row.key, 'sku', event.target.value)}
                    />
                  </label>
                  {figure(row, 'cost_price', 'COST')}
                  {figure(row, 'sale_price', 'SALE')}
                  <div className="tv-inv-row-end">
                    <Badge tone="good">PROFIT: Rs {rowProfit(row)}</Badge>
                    <button
                      type="button"
                      className="tv-inv-delete"
                      onClick={() => setRows((current) => current.filter((r) => r.key !== row.key))}
                    >
                      [DELETE]
                    </button>
                  </div>
                </div>
                {active.map((attributeId) => {
                  const attribute = lookups.attributes.find((a) => a.id === attributeId);
                  const options = lookups.attributeOptions.filter((o) => o.attribute_id === attributeId);
                  return (
                    <div key={attributeId} className="tv-inv-options">
                      <span>{attribute?.name}:</span>
                      {options.map((option) => {
                        const on = row.option_ids.includes(option.id);
                        return (
                          <button
                            key={option.id}
                            type="button"
                            className={on ? 'tv-cat-pick is-on' : 'tv-cat-pick'}
                            aria-pressed={on}
                            onClick={() =>
                              setRows((current) =>
                                current.map((r) =>
                                  r.key === row.key ? { ...r, option_ids: toggleOption(r.option_ids, option.id, lookups.attributeOptions) } : r,
                                ),
                              )
                            }
                          >
                            {option.value}
                          </button>
                        );
                      })}
                    </div>
                  );
                })}
                <div className="tv-inv-row-more">
                  {figure(row, 'overhead_cost', 'OVR')}
                  {figure(row, 'discount_percent', 'DISC')}
                  {figure(row, 'tax_percent', 'TAX %')}
                </div>
              </div>
            ))}
            <Button full onClick={() => setRows((current) => [...current, newRow(nextKey.current++)])}>
              + ADD ROW
            </Button>
          </>
        )}
      </div>
    </Modal>
  );
}
