import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fieldsOf, localDate, localDateTime } from './localTime';
import { formatPrefixed } from './money';

// The suite runs in the zone of the machine; the expectations are built from
// the same moments, so they hold in any zone.
describe('stored UTC moments read as local dates and times', () => {
  const stamp = '2026-03-01T21:30:00.000Z';
  const at = new Date(Date.UTC(2026, 2, 1, 21, 30));
  const pad = (n: number) => String(n).padStart(2, '0');
  const day = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;

  it('shows the local calendar day and clock of a stamp', () => {
    expect(localDate(stamp)).toBe(day);
    expect(localDateTime(stamp)).toBe(`${day} ${pad(at.getHours())}:${pad(at.getMinutes())}`);
    expect(fieldsOf(stamp)).toEqual({ date: day, time: `${pad(at.getHours())}:${pad(at.getMinutes())}` });
  });

  it('keeps a date alone as it is and shows nothing for none', () => {
    expect(localDate('2026-03-01')).toBe('2026-03-01');
    expect(localDateTime('2026-03-01')).toBe('2026-03-01');
    expect(localDate(null)).toBe('');
    expect(localDateTime('not a date')).toBe('');
  });

  it('fills empty fields with now', () => {
    expect(fieldsOf(null, new Date(2026, 0, 5, 7, 4))).toEqual({ date: '2026-01-05', time: '07:04' });
  });
});

describe('money on the screens', () => {
  beforeEach(() => {
    // The grouping is the user's locale; pin one for the expectations.
    const original = Number.prototype.toLocaleString;
    vi.spyOn(Number.prototype, 'toLocaleString').mockImplementation(function (this: number, _locales, options) {
      return original.call(this, 'en-US', options);
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it('has two decimals, thousands separators and the prefix', () => {
    const cases: [number | null | undefined, string][] = [
      [1234.5, 'Rs. 1,234.50'],
      [1234567.891, 'Rs. 1,234,567.89'],
      [0, 'Rs. 0.00'],
      [-0.001, 'Rs. 0.00'],
      [-600, 'Rs. -600.00'],
      [null, 'Rs. 0.00'],
      [Number.NaN, 'Rs. 0.00'],
    ];
    for (const [amount, text] of cases) expect(formatPrefixed(amount)).toBe(text);
    expect(formatPrefixed(5, 'Rs ')).toBe('Rs 5.00');
  });
});
