import type { JournalVoucherInput, PostingAccount } from '../../lib/commands';
import { parseCents } from '../../lib/money';

// The journal voucher being typed: its lines, their totals and whether it
// balances, by the book's one rule: each amount rounded to cents first, then
// debits equal to credits and more than nothing.

export interface EditLine {
  key: number;
  account: PostingAccount | null;
  debit: string;
  credit: string;
}

export function emptyLine(key: number): EditLine {
  return { key, account: null, debit: '0', credit: '0' };
}

// A line carries one side only: typing more than 0 on one side empties the other.
export function withDebit(line: EditLine, debit: string): EditLine {
  return (parseCents(debit) ?? 0) > 0 ? { ...line, debit, credit: '0' } : { ...line, debit };
}

export function withCredit(line: EditLine, credit: string): EditLine {
  return (parseCents(credit) ?? 0) > 0 ? { ...line, credit, debit: '0' } : { ...line, credit };
}

// Two lines at least: removing one of the last two does nothing.
export function withoutLine(lines: EditLine[], key: number): EditLine[] {
  return lines.length > 2 ? lines.filter((line) => line.key !== key) : lines;
}

export interface VoucherTotals {
  debit: number; // cents
  credit: number;
  // Every amount is blank or a number of 0 or more (what the core takes).
  readable: boolean;
  balances: boolean;
}

export function voucherTotals(lines: readonly Pick<EditLine, 'debit' | 'credit'>[]): VoucherTotals {
  let debit = 0;
  let credit = 0;
  let readable = true;
  for (const line of lines) {
    for (const [text, add] of [
      [line.debit, (c: number) => (debit += c)],
      [line.credit, (c: number) => (credit += c)],
    ] as const) {
      if (text.trim() === '') continue;
      const cents = parseCents(text);
      if (cents === null || cents < 0) readable = false;
      else add(cents);
    }
  }
  return { debit, credit, readable, balances: readable && debit === credit && debit > 0 };
}

export function voucherInput(uuid: string, date: string, description: string, lines: EditLine[]): JournalVoucherInput {
  return {
    uuid,
    date,
    description,
    lines: lines.map((line) => ({ accountId: line.account?.id ?? null, debit: line.debit, credit: line.credit })),
  };
}

// Today as the book dates it: the calendar date of the current UTC time.
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}
