import type { ReactNode } from 'react';
import { Modal } from '../../lib/kit';
import './PartyModal.css';

// The frame of the party screens' dialogs, which also open over the point of
// sale: the party look travels with them. Clicking beside it does nothing:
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
    <Modal title={title} size={size} placement="top" className="tv-party-kit">
      {children}
    </Modal>
  );
}
