import type { ReactNode } from 'react';

// The frame of the rental dialogs. Clicking beside it does nothing: a form
// half filled in is closed only by its own buttons.
export default function RentalModal({
  title,
  size,
  children,
  footer,
}: {
  title: string;
  size: 'lg' | 'xl';
  children: ReactNode;
  footer?: ReactNode;
}) {
  return (
    <div className="tv-rent-overlay">
      <div role="dialog" aria-modal="true" aria-label={title} className={`tv-rent-modal is-${size}`}>
        <h5 className="tv-rent-modal-title">{title}</h5>
        <div className="tv-rent-modal-body">{children}</div>
        {footer && <div className="tv-rent-modal-footer">{footer}</div>}
      </div>
    </div>
  );
}
