import type { ButtonHTMLAttributes } from 'react';
import { classes } from './classes';

export type ButtonTone = 'plain' | 'primary' | 'good' | 'danger';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: ButtonTone;
  small?: boolean;
  full?: boolean; // the whole width of its box
}

// The kit's button; type="button" unless said otherwise, so a button in a
// form submits only when it is meant to.
export function Button({ tone = 'plain', small, full, className, type = 'button', ...rest }: ButtonProps) {
  return (
    <button
      type={type}
      className={classes('tv-kit-btn', tone !== 'plain' && `is-${tone}`, small && 'is-small', full && 'is-full', className)}
      {...rest}
    />
  );
}
