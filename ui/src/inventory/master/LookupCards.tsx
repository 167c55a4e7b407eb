import { useState } from 'react';
import type { Attribute, AttributeOption } from '../../lib/commands';
import { Button } from '../../lib/kit';

interface Row {
  id: number;
  name: string | null;
}

// A lookup list with an add field: units, categories, brands or attribute
// types. Rows added here have no code.
export function LookupCard({
  title,
  rows,
  onAdd,
  onDelete,
}: {
  title: string;
  rows: readonly Row[];
  onAdd: (name: string) => void;
  onDelete: (id: number) => void;
}) {
  const [name, setName] = useState('');
  return (
    <section className="tv-cat-card tv-inv-lookup" aria-label={title}>
      <h6 className="tv-inv-card-title">{title.toUpperCase()}</h6>
      <div className="tv-inv-add">
        <input className="tv-kit-input" placeholder="Add..." aria-label={`Add to ${title}`} value={name} onChange={(event) => setName(event.target.value)} />
        <Button
          small
          tone="primary"
          aria-label={`Add ${title}`}
          onClick={() => {
            if (name.trim() !== '') onAdd(name.trim());
            setName('');
          }}
        >
          +
        </Button>
      </div>
      <ul className="tv-inv-lookup-list">
        {rows.map((row) => (
          <li key={row.id}>
            <span>{row.name}</span>
            <button type="button" className="tv-inv-x" aria-label={`Delete ${row.name ?? row.id}`} onClick={() => onDelete(row.id)}>
              <i className="fas fa-trash" aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

// The values of the attribute types. Values added here have no code.
export function AttributeValueCard({
  attributes,
  options,
  onAdd,
  onDelete,
}: {
  attributes: readonly Attribute[];
  options: readonly AttributeOption[];
  onAdd: (attributeId: number, value: string) => void;
  onDelete: (id: number) => void;
}) {
  const [type, setType] = useState('');
  const [value, setValue] = useState('');
  return (
    <section className="tv-cat-card tv-inv-values" aria-label="VALUE MAPPING">
      <h6 className="tv-inv-card-title">VALUE MAPPING</h6>
      <div className="tv-inv-add">
        <select className="tv-kit-input" aria-label="Attribute type" value={type} onChange={(event) => setType(event.target.value)}>
          <option value="">Type...</option>
          {attributes.map((a) => (
            <option key={a.id} value={a.id}>
              {a.name}
            </option>
          ))}
        </select>
        <input className="tv-kit-input" placeholder="Value..." value={value} onChange={(event) => setValue(event.target.value)} />
        <Button
          small
          tone="primary"
          aria-label="Add value"
          onClick={() => {
            if (type !== '' && value.trim() !== '') onAdd(Number(type), value.trim());
            setValue('');
          }}
        >
          +
        </Button>
      </div>
      <ul className="tv-inv-lookup-list tv-inv-value-list">
        {options.map((option) => (
          <li key={option.id}>
            <span className="tv-cat-accent-cyan">{attributes.find((a) => a.id === option.attribute_id)?.name}</span>
            <span className="tv-cat-mono">{option.value}</span>
            <button type="button" className="tv-inv-x" aria-label={`Delete ${option.value ?? option.id}`} onClick={() => onDelete(option.id)}>
              <i className="fas fa-trash" aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
