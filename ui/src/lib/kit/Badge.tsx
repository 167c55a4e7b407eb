import type { HTMLAttributes } from 'react';
import { classes } from './classes';

export type BadgeTone = 'good' | 'info' | 'primary' | 'warning' | 'danger' | 'muted';

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  tone?: BadgeTone; // none: the family's muted colour
  shape?: 'pill' | 'tag'; // rounded ends, or square corners
  outline?: boolean; // coloured edge and text on no background
}

// A short status or type word in a coloured box.
export function Badge({ tone, shape = 'pill', outline, className, ...rest }: BadgeProps) {
  return (
    <span
      className={classes('tv-kit-badge', tone && `is-${tone}`, shape === 'tag' && 'is-tag', outline && 'is-outline', className)}
      {...rest}
    />
  );
}
