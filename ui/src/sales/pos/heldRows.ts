import type { PosEntry, PosSearchResult, PosTab } from '../posApi';

// Answers a text from rows the panel already holds. A scanner types a code
// faster than the core answers each prefix; once the core has answered a
// shorter text with every row that holds it (no "more"), every row holding
// the longer text is among those rows, so the code's row, and whether
// another code starts with it, are known at the keystroke: the line goes into
// the cart without another round trip. The rows are matched the way the core
// matches them (its search text: product name, code and variant label,
// lower-cased ASCII; the typed text trimmed and lower-cased).

export interface HeldAnswer {
  tab: PosTab;
  branchId: number;
  needle: string;
  result: PosSearchResult;
}

const lowerAscii = (text: string) => text.replace(/[A-Z]+/g, (s) => s.toLowerCase());

export const searchNeedle = (text: string) => lowerAscii(text.trim());

const searchText = (entry: PosEntry) => lowerAscii(`${entry.parentProduct?.name ?? ''} ${entry.sku} ${entry.variant_label}`);

// A held answer keeps its rows only while they are complete; packages are
// searched in the database by other rules and are never answered here.
export function holdable(tab: PosTab, result: PosSearchResult): boolean {
  return tab !== 'package' && !result.more;
}

// The answer for `text`, or null when the held rows cannot tell it for sure.
// Only an answer with the exact code is given: without one, the core still
// has to say whether a service has that code (and it costs a scan nothing).
export function answerFromHeld(held: readonly HeldAnswer[], tab: PosTab, branchId: number, text: string): PosSearchResult | null {
  const needle = searchNeedle(text);
  if (needle === '' || tab === 'package') return null;
  const source = held.find((h) => h.tab === tab && h.branchId === branchId && !h.result.more && needle.includes(h.needle));
  if (!source) return null;
  const entries = source.result.entries.filter((e) => searchText(e).includes(needle));
  const exact = entries.find((e) => e.cleanSku === needle) ?? null;
  if (!exact) return null;
  const prefixed = entries.filter((e) => e.cleanSku.startsWith(needle)).length;
  return { entries, more: false, exact, exactIsPrefix: prefixed >= 2, serviceCode: null };
}
