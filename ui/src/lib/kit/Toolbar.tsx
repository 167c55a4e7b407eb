import type { ReactNode } from 'react';
import { classes } from './classes';

export interface ToolbarProps {
  children?: ReactNode; // from the left: a title, filters, buttons
  end?: ReactNode; // kept at the right edge
  align?: 'center' | 'top' | 'bottom';
  className?: string;
}

// The row of title, filters and actions over a list.
export function Toolbar({ children, end, align = 'center', className }: ToolbarProps) {
  return (
    <div className={classes('tv-kit-toolbar', align !== 'center' && `is-${align}`, className)}>
      {children}
      {end !== undefined && <div className="tv-kit-toolbar-end">{end}</div>}
    </div>
  );
}
