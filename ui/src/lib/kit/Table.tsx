import type { CSSProperties, ReactNode } from 'react';
import { classes } from './classes';

export interface TableProps {
  children: ReactNode; // thead and tbody, as in a plain table
  maxHeight?: CSSProperties['maxHeight']; // the body scrolls under its head past this height
  className?: string; // on the table
  wrapClassName?: string; // on its scrolling box
  label?: string;
}

// A short table (a page of a list): every row drawn. Long lists use
// VirtualTable, which draws only the rows in view.
export function Table({ children, maxHeight, className, wrapClassName, label }: TableProps) {
  return (
    <div className={classes('tv-kit-table-wrap', wrapClassName)} style={maxHeight === undefined ? undefined : { maxHeight }}>
      <table className={classes('tv-kit-table', className)} aria-label={label}>
        {children}
      </table>
    </div>
  );
}
