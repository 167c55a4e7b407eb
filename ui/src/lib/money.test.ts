import { describe, expect, it } from 'vitest';
import sharedTable from '../../../tests/fixtures/book_cents.json';
import { formatAmount, formatCents, formatMoney, MAX_AMOUNT, MAX_AMOUNT_TEXT, parseCents } from './money';

// One way of writing an amount for every sales screen and the receipt.
describe('formatMoney', () => {
  it.each([
    [0, '0.00'],
    [4124658332.1, '4,124,658,332.10'], // a history card
    [77690.16, '77,690.16'], // a history cell
    [1234.5, '1,234.50'],
    [999.999, '1,000.00'],
    [1.005, '1.01'], // stored as 1.00499999...: the cent as the core rounds it
    [-1.005, '-1.01'],
    [0.1 + 0.2, '0.30'],
    [-0.001, '0.00'], // never "-0.00"
    [-1234567.891, '-1,234,567.89'],
    [500000099.94, '500,000,099.94'],
    [MAX_AMOUNT, '1,000,000,000,000.00'],
    [Number.NaN, '0.00'],
  ])('%s -> %s', (value, text) => {
    expect(formatMoney(value)).toBe(text);
  });

  it('leaves the thousands unseparated when asked', () => {
    expect(formatMoney(1234567.891, false)).toBe('1234567.89');
    expect(formatMoney(-1234.5, false)).toBe('-1234.50');
  });

  it('writes nothing given as 0.00', () => {
    expect(formatMoney(null)).toBe('0.00');
    expect(formatMoney(undefined)).toBe('0.00');
  });

  it('names the limit as it writes it', () => {
    expect(`${MAX_AMOUNT_TEXT}.00`).toBe(formatMoney(MAX_AMOUNT));
  });
});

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
