import type { DbColumn, JsonValue } from '../lib/commands';

// How the database tool shows what it reads.

// The table chosen after the list is (re)read: the one already chosen while it
// still exists, else the first.
export function chooseTable(tables: readonly string[], chosen: string | null): string | null {
  if (chosen !== null && tables.includes(chosen)) return chosen;
  return tables[0] ?? null;
}

// Column heads are the keys of the first row.
export function columnKeys(rows: readonly Record<string, JsonValue>[]): string[] {
  return rows.length === 0 ? [] : Object.keys(rows[0]);
}

// A stored NULL gets its own marker, so it cannot be mistaken for the text "NULL".
export function cellText(value: JsonValue | undefined): { text: string; isNull: boolean } {
  if (value === null || value === undefined) return { text: 'NULL', isNull: true };
  if (typeof value === 'object') return { text: JSON.stringify(value), isNull: false };
  return { text: String(value), isNull: false };
}

// "name (TYPE)" for each column, as the dump lists a table's fields.
export function fieldList(columns: readonly DbColumn[]): string[] {
  return columns.map((column) => `${column.name} (${column.type})`);
}
