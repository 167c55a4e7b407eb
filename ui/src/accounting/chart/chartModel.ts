import type { ChartRow } from '../../lib/commands';

// What the chart screen decides on its own: which rows of the levels it has
// read are drawn, and the colours of the type badges. The core does the sums.

export interface Level {
  rows: ChartRow[];
  total: number; // accounts at this level, read or not
}

export interface DrawnRow {
  row: ChartRow;
  depth: number;
  // The level is not read to its end: a "Show more" line follows the last row.
  moreAfter: { parentId: number | null; shown: number; total: number } | null;
}

export function opens(row: ChartRow): boolean {
  // A stored posting account may still have accounts under it: they are shown.
  return row.is_group || row.child_count > 0;
}

// The rows drawn without a search: the roots, and the children of every
// expanded account whose level has been read, depth first.
export function drawnRows(roots: Level, levels: ReadonlyMap<number, Level>, expanded: ReadonlySet<number>): DrawnRow[] {
  const out: DrawnRow[] = [];
  const walk = (level: Level, parentId: number | null, depth: number, path: ReadonlySet<number>) => {
    level.rows.forEach((row, index) => {
      const last = index === level.rows.length - 1;
      out.push({
        row,
        depth,
        moreAfter: last && level.rows.length < level.total ? { parentId, shown: level.rows.length, total: level.total } : null,
      });
      const children = levels.get(row.id);
      // A path that comes back to an account is not walked again.
      if (expanded.has(row.id) && children && !path.has(row.id)) {
        walk(children, row.id, depth + 1, new Set(path).add(row.id));
      }
    });
  };
  walk(roots, null, 0, new Set());
  return out;
}

// The badge colour of a type, on the lower-cased type.
export function typeClass(type: string): string {
  const known = ['asset', 'liability', 'equity', 'income', 'expense'];
  const lower = type.toLowerCase();
  return `tv-type-${known.includes(lower) ? lower : 'other'}`;
}

// What a row shows: a group (or any account with accounts under it) its whole
// subtree, a posting account its own money.
export function shownBalance(row: ChartRow): number {
  return opens(row) ? row.rollup : row.balance;
}
