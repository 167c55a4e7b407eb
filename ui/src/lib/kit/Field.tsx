import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from 'react';
import { classes } from './classes';

export interface FieldProps {
  label: ReactNode;
  children: ReactElement<{ id?: string }>; // the one control the label names
  id?: string; // the control's id; one is made when neither this nor the control has one
  error?: ReactNode; // shown under the control
  className?: string;
}

// A control with its label above it (and an error under it). The label is
// tied to the control by id, so it is the control's accessible name.
export function Field({ label, children, id, error, className }: FieldProps) {
  const made = useId();
  const own = isValidElement(children) ? children.props.id : undefined;
  const controlId = id ?? own ?? made;
  return (
    <div className={classes('tv-kit-field', className)}>
      <label className="tv-kit-label" htmlFor={controlId}>
        {label}
      </label>
      {own === controlId ? children : cloneElement(children, { id: controlId })}
      {error !== undefined && error !== null && error !== '' && (
        <div className="tv-kit-field-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}
