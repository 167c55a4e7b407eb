import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';

// A virtualised list: of many rows of one fixed height, only those in view
// (and a few around them) are drawn; spacers above and below keep the
// scrollbar true to the whole list.

export interface RowWindow {
  first: number; // the first row drawn
  end: number; // one past the last
}

export function visibleWindow(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan: number): RowWindow {
  if (count <= 0 || rowHeight <= 0) return { first: 0, end: 0 };
  const top = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const first = Math.min(top, Math.max(0, count - 1));
  const end = Math.min(count, Math.ceil((scrollTop + Math.max(viewport, 0)) / rowHeight) + overscan);
  return { first, end: Math.max(end, first) };
}

// The window of `count` rows drawn in the scrolling element `container`.
export function useRowWindow(container: RefObject<HTMLElement | null>, rowHeight: number, count: number, overscan = 10) {
  const [view, setView] = useState({ top: 0, height: 600 });
  const frame = useRef(0);
  const measure = useCallback(() => {
    const el = container.current;
    if (el) setView({ top: el.scrollTop, height: el.clientHeight });
  }, [container]);
  const onScroll = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(measure);
  }, [measure]);
  useEffect(() => {
    measure();
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('resize', measure);
      cancelAnimationFrame(frame.current);
    };
  }, [measure]);
  return { window: visibleWindow(view.top, view.height, rowHeight, count, overscan), onScroll };
}
