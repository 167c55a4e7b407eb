import { describe, expect, it } from 'vitest';
import sharedTable from '../../../tests/fixtures/book_cents.json';
import { formatAmount, formatCents, parseCents } from './money';

// The table the core's tests read too, so a typed amount means the same
// cents on the screen (the journal's badge) and in the book.
describe('parseCents', () => {
  it.each(sharedTable.cents)('reads "$text" as $cents', ({ text, cents }) => {
    expect(parseCents(text)).toBe(cents);
  });
});

describe('formatCents', () => {
  it.each([
    { cents: 0, text: '0.00' },
    { cents: 5, text: '0.05' },
    { cents: -5, text: '-0.05' },
    { cents: 123456, text: '1,234.56' },
    { cents: -100000000, text: '-1,000,000.00' },
    { cents: 100000000000001, text: '1,000,000,000,000.01' },
  ])('writes $cents as $text', ({ cents, text }) => {
    expect(formatCents(cents)).toBe(text);
  });

  it('writes a rounded currency amount the same way', () => {
    expect(formatAmount(1234.5)).toBe('1,234.50');
    expect(formatAmount(0.1 + 0.2)).toBe('0.30');
    expect(formatAmount(Number.NaN)).toBe('0.00');
  });
});
