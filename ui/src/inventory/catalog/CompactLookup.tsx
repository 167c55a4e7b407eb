import { useState } from 'react';
import { Badge, Button, VirtualTable } from '../../lib/kit';

export interface LookupRow {
  id: number;
  name: string | null;
  code: string | null;
}

export type Accent = 'blue' | 'grey' | 'green' | 'amber' | 'cyan';

interface Props {
  title: string;
  table: string;
  rows: readonly LookupRow[];
  // Adds a row; a blank code asks the core for the next one. Resolves false
  // when the core refused it (the typed text then stays).
  onAdd: (table: string, name: string, code: string) => Promise<boolean>;
  onDelete: (table: string, row: LookupRow) => void;
  needsCode?: boolean;
  accent: Accent;
}

// One lookup list of the catalogue settings: its rows with a count, a name
// (and code) to add, and a delete on each row.
export default function CompactLookup({ title, table, rows, onAdd, onDelete, needsCode = true, accent }: Props) {
  const [name, setName] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);

  const add = async () => {
    if (name.trim() === '' || busy) return;
    setBusy(true);
    const added = await onAdd(table, name, needsCode ? code : '');
    setBusy(false);
    if (added) {
      setName('');
      setCode('');
    }
  };

  return (
    <section className={`tv-cat-card tv-cat-span-5 tv-cat-accent-${accent}`} aria-label={title}>
      <div className="tv-cat-card-head">
        <span>{title}</span>
        <Badge tone="muted" data-testid="lookup-count">
          {rows.length}
        </Badge>
      </div>
      <div className="tv-cat-inputs">
        <input
          className="tv-kit-input"
          placeholder="Name"
          aria-label={`${title} name`}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        {needsCode && (
          <input
            className="tv-kit-input tv-cat-code"
            placeholder="ID"
            aria-label={`${title} code`}
            value={code}
            onChange={(event) => setCode(event.target.value)}
          />
        )}
        <Button small tone="primary" aria-label={`Add ${title}`} disabled={busy} onClick={() => void add()}>
          <i className="fas fa-plus" aria-hidden="true" />
        </Button>
      </div>
      <div className="tv-cat-box">
        <VirtualTable
          label={title}
          head={false}
          rows={rows}
          columns={[
            { key: 'name', header: 'Name', cell: (row) => row.name },
            ...(needsCode ? [{ key: 'code', header: 'Code', className: 'tv-cat-mono', cell: (row: LookupRow) => row.code }] : []),
            {
              key: 'del',
              header: 'Delete',
              width: 30,
              cell: (row) => (
                <button type="button" className="tv-cat-del" aria-label={`Delete ${row.name ?? row.id}`} onClick={() => onDelete(table, row)}>
                  <i className="fas fa-trash" aria-hidden="true" />
                </button>
              ),
            },
          ]}
          rowKey={(row) => row.id}
          rowHeight={27}
          height={200}
        />
      </div>
    </section>
  );
}
