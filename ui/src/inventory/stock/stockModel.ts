import { formatMoney, roundCent } from '../../lib/money';

// What the stock screens compute on the page: only how things are shown and
// what a form sends. Every figure that is written is checked and computed in
// the core.

// A stored ledger time, UTC "YYYY-MM-DD HH:MM:SS", as a moment; null when it
// is no such time.
export function storedMoment(stored: string | null | undefined): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?/.exec(stored ?? '');
  if (!match) return null;
  const [, y, mo, d, h, mi, s] = match;
  return new Date(Date.UTC(+y, +mo - 1, +d, +h, +mi, s ? +s : 0));
}

// The local date and time of a stored ledger time; the text itself when it is
// not one.
export function localTime(stored: string | null | undefined): string {
  const moment = storedMoment(stored);
  if (!moment) return stored ?? '';
  const pad = (n: number) => String(n).padStart(2, '0');
  return (
    `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())} ` +
    `${pad(moment.getHours())}:${pad(moment.getMinutes())}`
  );
}

// Today as a local "YYYY-MM-DD".
export function localToday(at: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

// The serials typed one per line: trimmed, blank lines dropped. A comma is
// part of a serial, never a separator.
export function serialLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

export interface DraftLine {
  skuId: number;
  name: string;
  sku: string;
  quantity: number;
  unitCost: number;
  serialText: string;
  expiry: string;
  needsSerials: boolean;
  needsExpiry: boolean;
}

// A serial-tracked line holds as many units as serials typed (1 with none).
export function lineQuantity(line: DraftLine): number {
  if (!line.needsSerials) return line.quantity;
  return Math.max(1, serialLines(line.serialText).length);
}

export function lineSubtotal(line: DraftLine): number {
  return roundCent(lineQuantity(line) * line.unitCost);
}

export interface BatchTotals {
  skuCount: number;
  units: number;
  total: number;
}

export function batchTotals(lines: readonly DraftLine[]): BatchTotals {
  let units = 0;
  let cents = 0;
  for (const line of lines) {
    units += lineQuantity(line);
    cents += Math.round(lineSubtotal(line) * 100);
  }
  return { skuCount: lines.length, units, total: cents / 100 };
}

export function moneyText(value: number): string {
  return formatMoney(value);
}

// The history is in audit mode while it follows an adjustment or transfer.
export function isAuditReference(text: string): boolean {
  return text.startsWith('TRF-') || text.startsWith('ADJ-');
}

// Rows a printed A4 page holds (the window prints an A4 page 945 CSS pixels
// tall: the title, the heading row and 30 rows of 25 pixels leave room for a
// few rows whose text wraps), and the page count above which a print asks first.
export const ROWS_PER_A4 = 30;
export const WARN_PAGES = 300;

export function a4Pages(rows: number): number {
  return Math.max(1, Math.ceil(rows / ROWS_PER_A4));
}

// "+5" in green, "-3" (or 0) in red: how a ledger quantity is written.
export function signedQuantity(quantity: number): string {
  return quantity > 0 ? `+${quantity}` : String(quantity);
}

// The audit's variance: an up arrow and "+" above zero, a down arrow otherwise.
export function varianceText(variance: number): string {
  return variance > 0 ? `▲ +${variance}` : `▼ ${variance}`;
}
