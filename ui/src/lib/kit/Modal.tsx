import { useEffect, useRef, type ReactNode } from 'react';
import { classes } from './classes';

export interface ModalProps {
  title: ReactNode;
  label?: string; // the dialog's accessible name when the title is not plain text
  children: ReactNode;
  footer?: ReactNode; // buttons, at the right under the body
  size?: 'sm' | 'md' | 'lg' | 'xl'; // 420, 500, 800, 1140 px at most
  width?: number; // an exact width in px instead of a size
  placement?: 'center' | 'top'; // centred, or from the top with the page scrolling
  // The close button (×) calls it, and Escape unless closeOnEscape is false.
  // Clicking beside the dialog never closes it: a half-typed record is
  // closed only on purpose.
  onClose?: () => void;
  closeOnEscape?: boolean;
  className?: string; // on the backdrop: a family's theme class goes here
}

// A dialog over the page. It is drawn in place (no portal), so the family
// variables of the page it opens on reach it.
export function Modal({
  title,
  label,
  children,
  footer,
  size = 'sm',
  width,
  placement = 'center',
  onClose,
  closeOnEscape = true,
  className,
}: ModalProps) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const closable = onClose !== undefined;
  const escapes = closable && closeOnEscape;

  useEffect(() => {
    if (!escapes) return;
    const onKey = (event: KeyboardEvent) => {
      // A pop-up message above the dialog takes its own Escape.
      if (event.key === 'Escape' && !event.defaultPrevented && !document.querySelector('.tv-dialog')) closeRef.current?.();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [escapes]);

  return (
    <div className={classes('tv-kit-backdrop', placement === 'top' && 'is-top', className)}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label ?? (typeof title === 'string' ? title : undefined)}
        className={classes('tv-kit-modal', width === undefined && `is-${size}`)}
        style={width === undefined ? undefined : { maxWidth: width }}
      >
        <div className="tv-kit-modal-head">
          <h5 className="tv-kit-modal-title">{title}</h5>
          {closable && (
            <button type="button" className="tv-kit-modal-close" aria-label="Close" onClick={() => onClose()}>
              ×
            </button>
          )}
        </div>
        {children}
        {footer !== undefined && <div className="tv-kit-modal-foot">{footer}</div>}
      </div>
    </div>
  );
}
