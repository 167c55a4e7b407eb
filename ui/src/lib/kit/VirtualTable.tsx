import { useVirtualizer } from '@tanstack/react-virtual';
import { Fragment, useEffect, useRef, type CSSProperties, type Key, type ReactElement, type ReactNode } from 'react';
import { classes } from './classes';

export interface Column<T> {
  key: string;
  header: ReactNode;
  // The cell's content; or, with `td`, the whole cell (a MoneyCell, say).
  cell?: (row: T, index: number) => ReactNode;
  td?: (row: T, index: number) => ReactElement;
  className?: string; // on the column's cells and its head
  width?: CSSProperties['width'];
}

export interface VirtualTableProps<T> {
  rows: readonly T[];
  columns: readonly Column<T>[];
  rowKey: (row: T, index: number) => Key;
  rowHeight: number; // a first guess in px; drawn rows are measured
  height: CSSProperties['height']; // the scrolling box
  empty?: ReactNode; // shown in one wide cell when there is no row
  head?: boolean; // the row of column heads (default true)
  rowClassName?: (row: T, index: number) => string | undefined;
  // Called once per length of `rows` when the rows in view come within
  // `endMargin` rows of the end: the place to ask the core for the next page.
  onEndReached?: () => void;
  endMargin?: number;
  className?: string;
  wrapClassName?: string;
  label?: string;
  overscan?: number;
}

// A table for long lists: it draws the rows in view (and a few around
// them) and keeps the scroll height with two spacer rows, so a list of
// 100,000 rows costs as much to draw as one of 30.
export function VirtualTable<T>({
  rows,
  columns,
  rowKey,
  rowHeight,
  height,
  empty,
  head = true,
  rowClassName,
  onEndReached,
  endMargin = 10,
  className,
  wrapClassName,
  label,
  overscan = 10,
}: VirtualTableProps<T>) {
  const box = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => box.current,
    estimateSize: () => rowHeight,
    overscan,
    getItemKey: (index) => rowKey(rows[index], index),
    initialRect: { width: 0, height: typeof height === 'number' ? height : 600 },
  });
  const items = virtualizer.getVirtualItems();
  const before = items.length > 0 ? items[0].start : 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - items[items.length - 1].end : 0;

  const lastShown = items.length > 0 ? items[items.length - 1].index : -1;
  const askedAt = useRef(-1);
  useEffect(() => {
    if (!onEndReached || rows.length === 0 || askedAt.current === rows.length) return;
    if (lastShown >= rows.length - 1 - endMargin) {
      askedAt.current = rows.length;
      onEndReached();
    }
  }, [lastShown, rows.length, endMargin, onEndReached]);

  return (
    <div ref={box} className={classes('tv-kit-table-wrap', wrapClassName)} style={{ height }}>
      <table className={classes('tv-kit-table', className)} aria-label={label} aria-rowcount={rows.length + (head ? 1 : 0)}>
        {head && (
          <thead>
            <tr>
              {columns.map((column) => (
                <th
                  key={column.key}
                  className={column.className}
                  style={column.width === undefined ? undefined : { width: column.width }}
                >
                  {column.header}
                </th>
              ))}
            </tr>
          </thead>
        )}
        <tbody>
          {rows.length === 0 && empty !== undefined ? (
            <tr>
              <td colSpan={columns.length} className="tv-kit-empty">
                {empty}
              </td>
            </tr>
          ) : (
            <>
              {before > 0 && (
                <tr className="tv-kit-spacer" aria-hidden="true">
                  <td colSpan={columns.length} style={{ height: before }} />
                </tr>
              )}
              {items.map((item) => {
                const row = rows[item.index];
                return (
                  <tr
                    key={item.key}
                    ref={virtualizer.measureElement}
                    data-index={item.index}
                    aria-rowindex={item.index + (head ? 2 : 1)}
                    className={rowClassName?.(row, item.index)}
                  >
                    {columns.map((column) =>
                      column.td ? (
                        <Fragment key={column.key}>{column.td(row, item.index)}</Fragment>
                      ) : (
                        <td key={column.key} className={column.className}>
                          {column.cell?.(row, item.index)}
                        </td>
                      ),
                    )}
                  </tr>
                );
              })}
              {after > 0 && (
                <tr className="tv-kit-spacer" aria-hidden="true">
                  <td colSpan={columns.length} style={{ height: after }} />
                </tr>
              )}
            </>
          )}
        </tbody>
      </table>
    </div>
  );
}
