import { useEffect, useRef, type KeyboardEvent } from 'react';
import { createRoot } from 'react-dom/client';
import './dialogs.css';

// The blocking ways a screen talks to the user: a pop-up message with an OK
// button, a question answered with OK or Cancel, and a question asking for a
// line of text. Each call draws its own modal over the whole window and
// resolves once it has been answered, so a screen can simply await it.

export interface DialogOptions {
  title?: string;
  okText?: string;
  cancelText?: string;
}

interface DialogProps extends DialogOptions {
  message: string;
  withCancel: boolean;
  // Present: the dialog asks for a text, prefilled with this.
  initialText?: string;
  onAnswer: (ok: boolean, text: string) => void;
}

function Dialog({ message, withCancel, initialText, title, okText, cancelText, onAnswer }: DialogProps) {
  const okRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const asksText = initialText !== undefined;
  useEffect(() => {
    if (asksText) inputRef.current?.select();
    else okRef.current?.focus();
  }, [asksText]);
  const answer = (ok: boolean) => onAnswer(ok, inputRef.current?.value ?? '');

  // Keyboard stays inside the dialog while it is open: Escape answers
  // Cancel (or OK for a plain message); Tab cycles the dialog's own buttons.
  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      answer(!withCancel);
    } else if (event.key === 'Enter' && event.target === inputRef.current) {
      event.preventDefault();
      answer(true);
    } else if (event.key === 'Tab') {
      event.preventDefault();
      const order = [inputRef.current, okRef.current, withCancel ? cancelRef.current : null].filter(
        (el): el is HTMLInputElement | HTMLButtonElement => el !== null,
      );
      const at = order.indexOf(document.activeElement as HTMLInputElement | HTMLButtonElement);
      order[(at + 1) % order.length]?.focus();
    }
  };

  return (
    <div className="tv-dialog-backdrop" onKeyDown={onKeyDown}>
      <div
        className="tv-dialog"
        role={withCancel ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-label={title ?? message}
      >
        {title && <h5 className="tv-dialog-title">{title}</h5>}
        {asksText ? (
          <label className="tv-dialog-message tv-dialog-label">
            {message}
            <input ref={inputRef} className="tv-dialog-input" type="text" defaultValue={initialText} />
          </label>
        ) : (
          <p className="tv-dialog-message">{message}</p>
        )}
        <div className="tv-dialog-buttons">
          <button ref={okRef} type="button" className="tv-dialog-ok" onClick={() => answer(true)}>
            {okText ?? 'OK'}
          </button>
          {withCancel && (
            <button ref={cancelRef} type="button" className="tv-dialog-cancel" onClick={() => answer(false)}>
              {cancelText ?? 'Cancel'}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

interface Answer {
  ok: boolean;
  text: string;
}

function openDialog(props: Omit<DialogProps, 'onAnswer'>): Promise<Answer> {
  return new Promise((resolve) => {
    const previousFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const host = document.createElement('div');
    document.body.appendChild(host);
    const root = createRoot(host);
    const answer = (ok: boolean, text: string) => {
      root.unmount();
      host.remove();
      previousFocus?.focus();
      resolve({ ok, text });
    };
    root.render(<Dialog {...props} onAnswer={answer} />);
  });
}

// Pop-up message: resolves when OK is pressed.
export async function showMessage(message: string): Promise<void> {
  await openDialog({ message, withCancel: false });
}

// Confirmation question: resolves true for OK, false for Cancel.
export async function askConfirm(message: string, options: DialogOptions = {}): Promise<boolean> {
  return (await openDialog({ message, withCancel: true, ...options })).ok;
}

// A line of text: resolves with what was typed on OK, null on Cancel.
export async function askText(message: string, initialText = '', options: DialogOptions = {}): Promise<string | null> {
  const { ok, text } = await openDialog({ message, withCancel: true, initialText, ...options });
  return ok ? text : null;
}
