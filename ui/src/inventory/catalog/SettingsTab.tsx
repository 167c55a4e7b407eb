import { useCallback, useEffect, useState } from 'react';
import type { CatalogLookups, Category, LoggedFailure, LookupFields, Ok, SkuSegment } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, Table, VirtualTable } from '../../lib/kit';
import { addLookup, deleteEntity, lookups as loadLookups, nextLookupCode, syncSkuSegment, updateEntity } from '../api';
import CompactLookup, { type LookupRow } from './CompactLookup';
import { errorText } from './list';
import { MAX_LEVEL_MESSAGE, linkedValues, parentChoices, segmentNumber, segmentsByPosition, treeLabel, underLimit } from './settings';
import './catalog.css';

type Write = () => Promise<Ok | LoggedFailure>;

// How the shop builds SKU codes and the lookups products refer to. Every
// change is written at once and the lists are read again; a refused write is
// shown (the core names what is wrong) and nothing of it is stored.
export default function SettingsTab() {
  const [data, setData] = useState<CatalogLookups | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      setData(await loadLookups('inventory'));
      setLoadError(null);
    } catch (error) {
      console.error('Database Refresh Error:', error);
      setLoadError(errorText(error));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  // One write, then the lists again; resolves whether it was stored.
  const write = async (run: Write, logPrefix: string): Promise<boolean> => {
    let failure: string | null = null;
    try {
      const result = await run();
      if (!result.ok) failure = result.error;
    } catch (error) {
      failure = errorText(error);
    }
    await reload();
    if (failure !== null) {
      console.error(logPrefix, failure);
      await showMessage(failure);
      return false;
    }
    return true;
  };

  const codeOr = async (typed: string, table: string, attributeId: number | null = null) =>
    typed.trim() !== '' ? typed.trim() : nextLookupCode(table, attributeId);

  const addNamed = async (table: string, name: string, code: string) => {
    try {
      const fields: LookupFields = table === 'units' ? { name } : { name, code: await codeOr(code, table) };
      return await write(() => addLookup('inventory', table, fields), 'Add Lookup Error:');
    } catch (error) {
      await showMessage(errorText(error));
      return false;
    }
  };

  const remove = (table: string, row: { id: number }) =>
    void write(() => deleteEntity('inventory', table, row.id), 'Delete Entity Error:');

  if (!data) {
    return loadError ? (
      <div className="tv-cat-failed" role="alert">
        The catalogue settings could not be read: {loadError}
      </div>
    ) : (
      <div className="tv-cat-loading">Loading...</div>
    );
  }

  const units: LookupRow[] = data.units.map((unit) => ({ id: unit.id, name: unit.name, code: unit.short_code }));

  return (
    <div className="tv-cat-settings">
      <SkuArchitecture
        segments={data.segments}
        onChange={(segment) => {
          // Shown at once; the read after the write has the last word.
          setData((current) =>
            current && { ...current, segments: current.segments.map((s) => (s.id === segment.id ? segment : s)) },
          );
          void write(() => syncSkuSegment(segment), 'Sync SKU Error:');
        }}
      />
      <Categories
        categories={data.categories}
        onAdd={async (fields) => write(() => addLookup('inventory', 'categories', fields), 'Add Lookup Error:')}
        onFlag={(category, column, on) => {
          setData((current) =>
            current && {
              ...current,
              categories: current.categories.map((c) => (c.id === category.id ? { ...c, [column]: on ? 1 : 0 } : c)),
            },
          );
          void write(async () => updateEntity('categories', category.id, { [column]: on ? 1 : 0 }), 'Update Entity Error:');
        }}
        onDelete={(category) => remove('categories', category)}
      />
      <CompactLookup title="Brands" table="brands" rows={data.brands} onAdd={addNamed} onDelete={remove} accent="blue" />
      <CompactLookup title="Units" table="units" rows={units} onAdd={addNamed} onDelete={remove} needsCode={false} accent="grey" />
      <CompactLookup
        title="Attr Types"
        table="product_attributes"
        rows={data.attributes}
        onAdd={addNamed}
        onDelete={remove}
        accent="green"
      />
      <ValueLinker
        data={data}
        onAdd={async (attributeId, value, code) => {
          try {
            const fields = { attribute_id: attributeId, value, code: await codeOr(code, 'attribute_options', attributeId) };
            return await write(() => addLookup('inventory', 'attribute_options', fields), 'Add Lookup Error:');
          } catch (error) {
            await showMessage(errorText(error));
            return false;
          }
        }}
        onDelete={(option) => remove('attribute_options', option)}
      />
      {data.cut.length > 0 && (
        <div className="tv-cat-small tv-cat-span-10">Long lists cut to their first 5000 rows: {data.cut.join(', ')}</div>
      )}
    </div>
  );
}

// ---- SKU architecture --------------------------------------------------------------

function SkuArchitecture({ segments, onChange }: { segments: SkuSegment[]; onChange: (segment: SkuSegment) => void }) {
  return (
    <section className="tv-cat-card tv-cat-span-7 tv-cat-accent-cyan" aria-label="SKU ARCHITECTURE">
      <div className="tv-cat-card-head">
        <span>
          <i className="fas fa-cogs" aria-hidden="true" />
          SKU ARCHITECTURE
        </span>
        <Badge tone="good">Live Sync</Badge>
      </div>
      <div className="tv-cat-box">
        <Table maxHeight={200} label="SKU segments">
          <thead>
            <tr>
              <th>SEGMENT</th>
              <th>IN SKU?</th>
              <th>LEN</th>
              <th>POS</th>
            </tr>
          </thead>
          <tbody>
            {segmentsByPosition(segments).map((segment) => (
              <tr key={String(segment.id)} data-testid="segment-row">
                <td className={segment.type === 'attribute' ? 'tv-cat-attribute' : 'tv-cat-core'}>{segment.label}</td>
                <td>
                  <div className="form-check form-switch tv-cat-switch">
                    <input
                      className="form-check-input"
                      type="checkbox"
                      role="switch"
                      aria-label={`${segment.label} in SKU`}
                      checked={segment.enabled}
                      onChange={(event) => onChange({ ...segment, enabled: event.target.checked })}
                    />
                  </div>
                </td>
                <td>
                  <SegmentNumber
                    label={`${segment.label} length`}
                    value={segment.len}
                    onChange={(len) => onChange({ ...segment, len })}
                  />
                </td>
                <td>
                  <SegmentNumber
                    label={`${segment.label} position`}
                    value={segment.pos}
                    onChange={(pos) => onChange({ ...segment, pos })}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </Table>
      </div>
    </section>
  );
}

// A LEN or POS field: every edit is stored at once as a whole number (0 when
// it is not one); what is typed stays in the field while it reads the same.
function SegmentNumber({ label, value, onChange }: { label: string; value: number; onChange: (value: number) => void }) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((current) => (segmentNumber(current) === value ? current : String(value)));
  }, [value]);
  return (
    <input
      className="tv-kit-input tv-cat-number"
      type="number"
      aria-label={label}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        onChange(segmentNumber(event.target.value));
      }}
    />
  );
}

// ---- categories ----------------------------------------------------------------------

type Flag = 'is_serial_enabled' | 'is_expiry_enabled';

interface CategoriesProps {
  categories: Category[];
  onAdd: (fields: Record<string, string | number | null>) => Promise<boolean>;
  onFlag: (category: Category, column: Flag, on: boolean) => void;
  onDelete: (category: Category) => void;
}

function Categories({ categories, onAdd, onFlag, onDelete }: CategoriesProps) {
  const [name, setName] = useState('');
  const [code, setCode] = useState('');
  const [parent, setParent] = useState('');
  const [serial, setSerial] = useState(false);
  const [expiry, setExpiry] = useState(false);
  const [busy, setBusy] = useState(false);

  const add = async () => {
    if (name.trim() === '' || busy) return;
    const parentRow = parent === '' ? null : (categories.find((c) => String(c.id) === parent) ?? null);
    if (!underLimit(parentRow)) {
      await showMessage(MAX_LEVEL_MESSAGE);
      return;
    }
    setBusy(true);
    try {
      const typed = code.trim();
      const fields = {
        name,
        code: typed !== '' ? typed : await nextLookupCode('categories'),
        parent_id: parent === '' ? null : Number(parent),
        is_serial_enabled: serial ? 1 : 0,
        is_expiry_enabled: expiry ? 1 : 0,
      };
      if (await onAdd(fields)) {
        setName('');
        setCode('');
        setParent('');
        setSerial(false);
        setExpiry(false);
      }
    } catch (error) {
      await showMessage(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="tv-cat-card tv-cat-span-8 tv-cat-accent-cyan" aria-label="5-LEVEL CATEGORIES">
      <div className="tv-cat-card-head">
        <span>
          <i className="fas fa-folder-tree" aria-hidden="true" />
          5-LEVEL CATEGORIES
        </span>
        <Badge tone="muted">{categories.length}</Badge>
      </div>
      <div className="tv-cat-inputs">
        <input
          className="tv-kit-input"
          placeholder="Name"
          aria-label="Category name"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <input
          className="tv-kit-input tv-cat-code"
          placeholder="ID"
          aria-label="Category code"
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
        <select className="tv-kit-input" aria-label="Parent category" value={parent} onChange={(event) => setParent(event.target.value)}>
          <option value="">Top Level (Root)</option>
          {parentChoices(categories).map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.label}
            </option>
          ))}
        </select>
        <Button small tone="primary" aria-label="Add category" disabled={busy} onClick={() => void add()}>
          <i className="fas fa-plus" aria-hidden="true" />
        </Button>
      </div>
      <div className="tv-cat-checks">
        <label>
          <input type="checkbox" checked={serial} onChange={(event) => setSerial(event.target.checked)} /> Serial
        </label>
        <label>
          <input type="checkbox" checked={expiry} onChange={(event) => setExpiry(event.target.checked)} /> Expiry
        </label>
      </div>
      <div className="tv-cat-box">
        <VirtualTable
          label="Category tree"
          rows={categories}
          rowKey={(category) => category.id}
          rowHeight={29}
          height={200}
          columns={[
            {
              key: 'name',
              header: 'NAME',
              cell: (category) => <span className={category.level === 1 ? 'tv-cat-root' : undefined}>{treeLabel(category)}</span>,
            },
            { key: 'code', header: 'CODE', className: 'tv-cat-mono', cell: (category) => category.code },
            { key: 's', header: 'S', width: 44, cell: (category) => <FlagSwitch category={category} column="is_serial_enabled" onFlag={onFlag} /> },
            { key: 'e', header: 'E', width: 44, cell: (category) => <FlagSwitch category={category} column="is_expiry_enabled" onFlag={onFlag} /> },
            {
              key: 'del',
              header: 'DEL',
              width: 40,
              cell: (category) => (
                <button
                  type="button"
                  className="tv-cat-del"
                  aria-label={`Delete ${category.name}`}
                  onClick={() => onDelete(category)}
                >
                  <i className="fas fa-trash" aria-hidden="true" />
                </button>
              ),
            },
          ]}
        />
      </div>
    </section>
  );
}

function FlagSwitch({ category, column, onFlag }: { category: Category; column: Flag; onFlag: CategoriesProps['onFlag'] }) {
  return (
    <div className="form-check form-switch tv-cat-switch">
      <input
        className="form-check-input"
        type="checkbox"
        role="switch"
        aria-label={`${category.name} ${column === 'is_serial_enabled' ? 'serial' : 'expiry'}`}
        checked={Boolean(category[column])}
        onChange={(event) => onFlag(category, column, event.target.checked)}
      />
    </div>
  );
}

// ---- value linker ----------------------------------------------------------------------

interface LinkerProps {
  data: CatalogLookups;
  onAdd: (attributeId: number, value: string, code: string) => Promise<boolean>;
  onDelete: (option: { id: number }) => void;
}

function ValueLinker({ data, onAdd, onDelete }: LinkerProps) {
  const [type, setType] = useState('');
  const [value, setValue] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const typeId = type === '' ? null : Number(type);
  const typeName = new Map(data.attributes.map((attribute) => [attribute.id, attribute.name ?? '']));

  const add = async () => {
    if (typeId === null || value.trim() === '' || busy) return;
    setBusy(true);
    if (await onAdd(typeId, value, code)) {
      setValue('');
      setCode('');
    }
    setBusy(false);
  };

  return (
    <section className="tv-cat-card tv-cat-span-10 tv-cat-accent-amber" aria-label="VALUE LINKER">
      <div className="tv-cat-card-head tv-cat-linker-head">
        <span>
          <i className="fas fa-link" aria-hidden="true" />
          VALUE LINKER
        </span>
      </div>
      <div className="tv-cat-inputs">
        <select className="tv-kit-input" aria-label="Attribute type" value={type} onChange={(event) => setType(event.target.value)}>
          <option value="">Select Type...</option>
          {data.attributes.map((attribute) => (
            <option key={attribute.id} value={attribute.id}>
              {attribute.name}
            </option>
          ))}
        </select>
        <input
          className="tv-kit-input"
          placeholder="Value"
          aria-label="Attribute value"
          value={value}
          onChange={(event) => setValue(event.target.value)}
        />
        <input
          className="tv-kit-input tv-cat-code"
          placeholder="ID"
          aria-label="Value code"
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
        <Button small tone="primary" aria-label="Add value" disabled={busy} onClick={() => void add()}>
          <i className="fas fa-plus" aria-hidden="true" />
        </Button>
      </div>
      <div className="tv-cat-box">
        <VirtualTable
          label="Linked values"
          className="tv-cat-stripes"
          head={false}
          rows={linkedValues(data.attributeOptions, typeId)}
          rowKey={(option) => option.id}
          rowHeight={27}
          height={200}
          columns={[
            {
              key: 'type',
              header: 'Type',
              className: 'tv-cat-muted',
              cell: (option) => (option.attribute_id === null ? '' : typeName.get(option.attribute_id)),
            },
            { key: 'value', header: 'Value', cell: (option) => <strong>{option.value}</strong> },
            { key: 'code', header: 'Code', className: 'tv-cat-mono', cell: (option) => option.code },
            {
              key: 'del',
              header: 'Delete',
              width: 30,
              cell: (option) => (
                <button type="button" className="tv-cat-del" aria-label={`Delete ${option.value ?? option.id}`} onClick={() => onDelete(option)}>
                  <i className="fas fa-trash" aria-hidden="true" />
                </button>
              ),
            },
          ]}
        />
      </div>
    </section>
  );
}
