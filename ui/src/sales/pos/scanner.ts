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

// A scanner types its keys a few milliseconds apart, a person tens to
// hundreds. The rows of the first few digits of a barcode (most of the
// catalogue holds them) are of no use while keys come at scanner pace, and
// asking for them keeps the core and the page busy while the code's own
// answer, or a longer text's rows that answer it at once (see heldRows), is
// what counts. Such a short run of digits is asked only once the keys pause
// for SCANNER_GAP_MS (or on Enter); a first digit waits the same, as its pace
// is not known yet. Letters (a person's search by name) and longer texts are
// asked at once whatever their pace, as before.
export const SCANNER_GAP_MS = 25;
export const SHORTEST_TEXT_ASKED_AT_PACE = 4;

// Whether a text typed at this pace waits before it is asked.
export function holdAsk(needle: string, atScannerPace: boolean): boolean {
  if (needle.length >= SHORTEST_TEXT_ASKED_AT_PACE || !/^[0-9]+$/.test(needle)) return false;
  return atScannerPace || needle.length === 1;
}

export class KeyPace {
  private last = Number.NEGATIVE_INFINITY;

  // Whether this key came within SCANNER_GAP_MS of the one before it.
  atScannerPace(now: number): boolean {
    const fast = now - this.last < SCANNER_GAP_MS;
    this.last = now;
    return fast;
  }

  reset(): void {
    this.last = Number.NEGATIVE_INFINITY;
  }
}
