import { useEffect, useRef, useState } from 'react';
import { toastLook } from './toastLook';
import './ToastAlert.css';

interface ToastAlertProps {
  type?: string;
  message?: string;
  duration?: number;
}

type Phase = 'hidden' | 'shown' | 'leaving';

// A short-lived notice in the top-right corner. It appears whenever the
// message or the duration changes to something worth showing; handing it the
// same text again changes nothing, so it does not come back. A new text
// replaces the shown one and starts the time again.
export default function ToastAlert({ type = 'success', message = '', duration = 5000 }: ToastAlertProps) {
  const [phase, setPhase] = useState<Phase>('hidden');
  const [showing, setShowing] = useState(0); // restarts the slide-in for a replacement
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => {
    window.clearTimeout(timer.current);
    if (!message) {
      setPhase('hidden');
      return undefined;
    }
    setPhase('shown');
    setShowing((n) => n + 1);
    timer.current = window.setTimeout(() => setPhase('leaving'), duration);
    return () => window.clearTimeout(timer.current);
  }, [message, duration]);

  // The slide-out ends the notice; the timer covers a page without animations.
  useEffect(() => {
    if (phase !== 'leaving') return undefined;
    const gone = window.setTimeout(() => setPhase('hidden'), 450);
    return () => window.clearTimeout(gone);
  }, [phase]);

  if (phase === 'hidden' || !message) return null;

  const look = toastLook(type);
  const close = () => {
    window.clearTimeout(timer.current); // a closed notice stays closed
    setPhase('leaving');
  };

  return (
    <div
      key={showing}
      className={`tv-toast ${look.className} ${phase === 'leaving' ? 'tv-toast-leave' : 'tv-toast-enter'}`}
      role={type === 'error' ? 'alert' : 'status'}
      onAnimationEnd={() => {
        if (phase === 'leaving') setPhase('hidden');
      }}
    >
      {look.glyph && <i className={`fa-solid ${look.glyph} tv-toast-glyph`} aria-hidden="true" />}
      <span className="tv-toast-message">{message}</span>
      <button type="button" className="tv-toast-close" aria-label="Close" onClick={close}>
        <i className="fa-solid fa-xmark" aria-hidden="true" />
      </button>
    </div>
  );
}
