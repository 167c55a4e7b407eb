import { describe, expect, it } from 'vitest';
import { formatMoney } from './money';

describe('formatMoney', () => {
  it.each([
    [0, true, '0.00'],
    [1234.5, true, '1,234.50'],
    [1234567.891, true, '1,234,567.89'],
    [1234.5, false, '1234.50'],
    [-1234.5, true, '-1,234.50'],
    // 1.005 is stored as 1.00499999…; the cent is taken from the decimal it stands for.
    [1.005, true, '1.01'],
    [-0.004, true, '0.00'],
    [Number.NaN, true, '0.00'],
    [null, true, '0.00'],
    [undefined, false, '0.00'],
  ])('%s (grouped %s) shows %s', (amount, grouped, text) => {
    expect(formatMoney(amount as number | null | undefined, grouped)).toBe(text);
  });
});
