import type { InvoiceFilter, InvoiceRow, SettleStatus } from '../../lib/commands';
import { formatMoney } from '../../lib/money';

// What the history and queue screens decide on their own: which filter goes to
// the core, badge colours, and the settlement dialog's choices. The core does
// the filtering, summing and checking.

export interface HistoryFilterState {
  search: string;
  status: string; // "all" or a lower-case status
  from: string; // YYYY-MM-DD or ""
  to: string;
  routeId: string | undefined; // the ":id" of the address, as written
}

// The history covers every branch, so no branch goes with the filter.
export type HistoryArgs = Omit<InvoiceFilter, 'page' | 'pageSize' | 'branchId'>;

export const STATUS_CHOICES: readonly { value: string; label: string }[] = [
  { value: 'all', label: '📊 ALL' },
  { value: 'paid', label: '✅ PAID' },
  { value: 'partial', label: '🌓 PARTIAL' },
  { value: 'unpaid', label: '❌ UNPAID' },
  { value: 'processing', label: '⚙️ PROC' },
  { value: 'hold', label: '⏸️ HOLD' },
];

// A route id that no invoice can carry (not a whole positive number).
export const NO_MATCH = 'none' as const;

// The arguments of the list and the summary, without paging. A route id wins
// over every other filter; one that is not a whole positive number matches
// nothing, so the screen does not ask at all.
export function filterArgs(state: HistoryFilterState): HistoryArgs | typeof NO_MATCH {
  if (state.routeId !== undefined && state.routeId !== '') {
    if (!/^\d+$/.test(state.routeId) || Number(state.routeId) < 1 || !Number.isSafeInteger(Number(state.routeId)))
      return NO_MATCH;
    return { id: Number(state.routeId) };
  }
  const args: HistoryArgs = {};
  if (state.from) args.from = state.from;
  if (state.to) args.to = state.to;
  if (state.status && state.status !== 'all') args.status = state.status;
  const search = state.search.trim();
  if (search) args.search = search;
  return args;
}

// The Clear button shows while anything narrows the list.
export function hasFilters(state: HistoryFilterState): boolean {
  return state.search !== '' || state.from !== '' || state.to !== '' || state.status !== 'all' || !!state.routeId;
}

// The search text the screen opens with: the customer of the address, else
// the route id.
export function initialSearch(customerParam: string | null, routeId: string | undefined): string {
  if (customerParam !== null) return customerParam;
  return routeId ?? '';
}

export type BadgeTone = 'good' | 'info' | 'primary' | 'warning' | 'danger';

// An empty status reads as paid, in colour as in text.
export function historyBadge(status: string | null | undefined): { tone: BadgeTone; label: string } {
  const value = (status ?? '').trim().toLowerCase() || 'paid';
  const tone: BadgeTone =
    value === 'paid'
      ? 'good'
      : value === 'partial'
        ? 'info'
        : value === 'processing'
          ? 'primary'
          : value === 'hold'
            ? 'warning'
            : 'danger';
  return { tone, label: value.toUpperCase() };
}

export function queueBadge(status: string | null | undefined): { tone: BadgeTone; label: string } {
  const value = (status ?? '').toLowerCase();
  return { tone: value === 'processing' ? 'info' : 'warning', label: value.toUpperCase() };
}

export function customerLabel(row: Pick<InvoiceRow, 'customer_name'>): string {
  return row.customer_name && row.customer_name.trim() !== '' ? row.customer_name : 'Walk-in';
}

// ---- money and times shown on the screens --------------------------------------

// "Rs. 1,234.50": the table cells, the cards and the dialog.
export function rupees(amount: number | null | undefined): string {
  return `Rs. ${formatMoney(amount ?? 0)}`;
}

// A stored moment (ISO 8601 UTC) as the local date and time; the text as
// stored when it is no moment.
export function localDateTime(stored: string | null | undefined, locale?: string, timeZone?: string): string {
  const text = stored ?? '';
  const moment = new Date(text);
  if (text === '' || Number.isNaN(moment.getTime())) return text;
  return moment.toLocaleString(locale, {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    timeZone,
  });
}

// Whole cents of a decimal text, without binary floats; null when it is not a
// plain decimal number.
export function textToCents(text: string): number | null {
  const match = /^\s*([-+])?(\d*)(?:\.(\d*))?\s*$/.exec(text);
  if (!match || (match[2] === '' && (match[3] ?? '') === '')) return null;
  const whole = match[2] === '' ? 0 : Number(match[2]);
  const fraction = (match[3] ?? '').padEnd(3, '0');
  // Half away from zero on the third decimal, as the invoice service rounds.
  let cents = whole * 100 + Number(fraction.slice(0, 2)) + (Number(fraction[2]) >= 5 ? 1 : 0);
  if (match[1] === '-') cents = -cents;
  return Number.isSafeInteger(cents) ? cents : null;
}

// ---- the settlement dialog -----------------------------------------------------

export interface Settlement {
  invoiceId: number;
  total: number;
  amount: string; // as typed; the core reads it as a decimal
  // The chosen status, or null while an invoice whose stored status is none of
  // the three keeps it.
  status: SettleStatus | null;
  storedStatus: string;
}

const SETTLE_STATUSES: readonly SettleStatus[] = ['paid', 'partial', 'unpaid'];

export const SETTLE_CHOICES: readonly { value: SettleStatus; label: string }[] = [
  { value: 'paid', label: 'PAID' },
  { value: 'partial', label: 'PARTIAL' },
  { value: 'unpaid', label: 'UNPAID' },
];

export function openSettlement(row: InvoiceRow): Settlement {
  const stored = (row.status ?? '').trim().toLowerCase() || 'paid';
  return {
    invoiceId: row.id,
    total: row.total_amount ?? 0,
    amount: String(row.paid_amount ?? 0),
    status: (SETTLE_STATUSES as readonly string[]).includes(stored) ? (stored as SettleStatus) : null,
    storedStatus: stored,
  };
}

// PAID fills the total, UNPAID empties the amount, PARTIAL leaves it.
export function chooseStatus(settlement: Settlement, status: SettleStatus): Settlement {
  if (status === 'paid') return { ...settlement, status, amount: String(settlement.total) };
  if (status === 'unpaid') return { ...settlement, status, amount: '0' };
  return { ...settlement, status };
}

// total − amount received in cents; the total alone while the amount is not a number.
export function newBalanceCents(settlement: Settlement): number {
  const total = Math.round(settlement.total * 100);
  const amount = textToCents(settlement.amount);
  return total - (amount ?? 0);
}

// ---- consumption ------------------------------------------------------------------

// A typed consumed quantity as stored: not a number reads 0, and it stays
// within 0..sold.
export function clampConsumed(text: string, sold: number): number {
  const value = text.trim() === '' ? 0 : Number(text);
  if (!Number.isFinite(value) || value < 0) return 0;
  return Math.min(value, sold);
}

export function itemName(item: { saved_product_name: string | null; current_product_name: string | null }): string {
  return item.saved_product_name || item.current_product_name || 'Unknown Product';
}
