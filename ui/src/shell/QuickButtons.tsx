import { useRef, useState, type MouseEvent } from 'react';

export interface QuickButton {
  label: string;
  icon: string;
  onClick: () => void;
}

interface Ripple {
  id: number;
  x: number;
  y: number;
}

const RIPPLE_MS = 600;

function QuickButtonView({ button }: { button: QuickButton }) {
  const [ripples, setRipples] = useState<Ripple[]>([]);
  const nextId = useRef(0);

  const onClick = (event: MouseEvent<HTMLButtonElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const ripple = { id: nextId.current++, x: event.clientX - box.left, y: event.clientY - box.top };
    setRipples((list) => [...list, ripple]);
    setTimeout(() => setRipples((list) => list.filter((r) => r.id !== ripple.id)), RIPPLE_MS);
    button.onClick();
  };

  return (
    <button type="button" className="tv-quick-button" aria-label={button.label} onClick={onClick}>
      <i className={`fas ${button.icon} tv-quick-glyph`} aria-hidden="true" />
      <span className="tv-quick-tooltip" aria-hidden="true">
        {button.label}
      </span>
      {ripples.map((r) => (
        <span key={r.id} className="tv-ripple" style={{ left: r.x, top: r.y }} />
      ))}
    </button>
  );
}

// The row of quick buttons between the Start box and the tiles.
export default function QuickButtons({ buttons }: { buttons: readonly QuickButton[] }) {
  return (
    <div className="tv-quick-buttons">
      {buttons.map((button) => (
        <QuickButtonView key={button.label} button={button} />
      ))}
    </div>
  );
}
