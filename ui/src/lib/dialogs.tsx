import { useEffect, useRef, type KeyboardEvent } from 'react';
import { createRoot } from 'react-dom/client';
import './dialogs.css';

// The two blocking ways a screen talks to the user: a pop-up message with an
// OK button, and a question answered with OK or Cancel. Each call draws its own
// modal over the whole window and resolves once it has been answered, so a
// screen can simply await it.

interface DialogProps {
  message: string;
  withCancel: boolean;
  onAnswer: (ok: boolean) => void;
}

function Dialog({ message, withCancel, onAnswer }: DialogProps) {
  const okRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    okRef.current?.focus();
  }, []);

  // Keyboard stays inside the dialog while it is open: Escape answers
  // Cancel (or OK for a plain message); Tab cycles the dialog's own buttons.
  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      onAnswer(!withCancel);
    } else if (event.key === 'Tab') {
      event.preventDefault();
      const next = withCancel && document.activeElement === okRef.current ? cancelRef.current : okRef.current;
      next?.focus();
    }
  };

  return (
    <div className="tv-dialog-backdrop" onKeyDown={onKeyDown}>
      <div className="tv-dialog" role={withCancel ? 'alertdialog' : 'dialog'} aria-modal="true" aria-label={message}>
        <p className="tv-dialog-message">{message}</p>
        <div className="tv-dialog-buttons">
          <button ref={okRef} type="button" className="tv-dialog-ok" onClick={() => onAnswer(true)}>
            OK
          </button>
          {withCancel && (
            <button ref={cancelRef} type="button" className="tv-dialog-cancel" onClick={() => onAnswer(false)}>
              Cancel
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

function openDialog(message: string, withCancel: boolean): Promise<boolean> {
  return new Promise((resolve) => {
    const previousFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const host = document.createElement('div');
    document.body.appendChild(host);
    const root = createRoot(host);
    const answer = (ok: boolean) => {
      root.unmount();
      host.remove();
      previousFocus?.focus();
      resolve(ok);
    };
    root.render(<Dialog message={message} withCancel={withCancel} onAnswer={answer} />);
  });
}

// Pop-up message: resolves when OK is pressed.
export async function showMessage(message: string): Promise<void> {
  await openDialog(message, false);
}

// Confirmation question: resolves true for OK, false for Cancel.
export function askConfirm(message: string): Promise<boolean> {
  return openDialog(message, true);
}
