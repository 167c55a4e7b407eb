import { describe, expect, it } from 'vitest';
import { formatMoney, MAX_AMOUNT, MAX_AMOUNT_TEXT } from './money';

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
