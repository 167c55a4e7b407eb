import type { TdHTMLAttributes } from 'react';
import { formatMoney } from '../money';
import { classes } from './classes';

export interface MoneyCellProps extends Omit<TdHTMLAttributes<HTMLTableCellElement>, 'children'> {
  value: number | null | undefined;
  prefix?: string; // the currency as the screen writes it: "Rs", "Rs." or "Rs " (default "Rs ")
  grouped?: boolean; // thousands separators (default true)
  right?: boolean; // right-aligned, figures of equal width
  signed?: boolean; // red below zero, green otherwise
}

// A table cell with an amount: two decimals, thousands separated.
export function MoneyCell({ value, prefix = 'Rs ', grouped = true, right, signed, className, ...rest }: MoneyCellProps) {
  const tone = signed ? ((value ?? 0) < 0 ? 'is-bad' : 'is-good') : undefined;
  return (
    <td className={classes('tv-kit-money', right && 'is-right', tone, className)} {...rest}>
      {prefix}
      {formatMoney(value, grouped)}
    </td>
  );
}
