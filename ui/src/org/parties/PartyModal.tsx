import type { ReactNode } from 'react';
import './PartyModal.css';

// The frame of the party screens' dialogs. Clicking beside it does nothing:
// a half-typed record is closed only by its own buttons.
export default function PartyModal({
  title,
  size,
  children,
}: {
  title: string;
  size: 'md' | 'lg' | 'xl';
  children: ReactNode;
}) {
  return (
    <div className="tv-party-overlay">
      <div role="dialog" aria-modal="true" aria-label={title} className={`tv-party-modal is-${size}`}>
        <h5 className="tv-party-modal-title">{title}</h5>
        {children}
      </div>
    </div>
  );
}
