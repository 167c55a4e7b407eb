// When a scanned or typed code goes into the cart. A scanner types the code
// and then Enter, fast; a person types and pauses. A code that is the start
// of another code (123 vs 12345) must not be added while the longer one may
// still be arriving.

export const SCAN_PAUSE_MS = 250;

export type ScanDecision = 'add' | 'wait' | 'none';

// What to do with the exact match when a search answer arrives.
// enterPending: Enter was pressed for this text before its answer came.
export function scanDecision(answer: { exact: object | null; exactIsPrefix: boolean }, enterPending: boolean): ScanDecision {
  if (!answer.exact) return 'none';
  if (enterPending || !answer.exactIsPrefix) return 'add';
  return 'wait';
}

// What Enter adds: the exact code unless the user has moved the highlight to
// choose a row; otherwise the highlighted row; null when there is nothing.
export function enterChoice<T>(answer: { entries: readonly T[]; exact: T | null }, highlight: number, highlightMoved: boolean): T | null {
  if (answer.exact && !highlightMoved) return answer.exact;
  return answer.entries[highlight] ?? answer.entries[0] ?? answer.exact ?? null;
}

// Up and Down move the highlight within the rows, stopping at the ends.
export function moveHighlight(current: number, key: 'ArrowDown' | 'ArrowUp', count: number): number {
  if (count <= 0) return 0;
  if (key === 'ArrowDown') return Math.min(current + 1, count - 1);
  return Math.max(current - 1, 0);
}
