import { describe, expect, it } from 'vitest';
import sharedTable from '../../../../tests/fixtures/book_cents.json';
import { emptyLine, voucherTotals, withCredit, withDebit, withoutLine } from './voucherModel';

describe('voucherTotals', () => {
  // The vouchers the core's tests post: the badge says what the core will do.
  it.each(sharedTable.vouchers)('$name: balances $balances', ({ lines, balances }) => {
    expect(voucherTotals(lines.map(([debit, credit]) => ({ debit, credit }))).balances).toBe(balances);
  });

  it.each([
    { why: 'a negative amount', debit: '-5', credit: '0' },
    { why: 'text that is no number', debit: '5x', credit: '0' },
  ])('never balances with $why on a line', ({ debit, credit }) => {
    const totals = voucherTotals([{ debit, credit }, { debit: '5', credit: '0' }, { debit: '0', credit: '5' }]);
    expect(totals.readable).toBe(false);
    expect(totals.balances).toBe(false);
  });

  it('sums whole cents', () => {
    expect(voucherTotals([{ debit: '0.1', credit: '0' }, { debit: '0.2', credit: '0' }, { debit: '0', credit: '0.3' }])).toEqual({
      debit: 30,
      credit: 30,
      readable: true,
      balances: true,
    });
  });
});

describe('editing lines', () => {
  it('keeps one side per line', () => {
    const line = { ...emptyLine(1), credit: '40' };
    expect(withDebit(line, '12.5')).toMatchObject({ debit: '12.5', credit: '0' });
    expect(withDebit(line, '0')).toMatchObject({ debit: '0', credit: '40' });
    expect(withDebit(line, '')).toMatchObject({ debit: '', credit: '40' });
    expect(withCredit({ ...line, debit: '7' }, '0.01')).toMatchObject({ debit: '0', credit: '0.01' });
  });

  it('keeps two lines at least', () => {
    const two = [emptyLine(1), emptyLine(2)];
    expect(withoutLine(two, 1)).toBe(two);
    expect(withoutLine([...two, emptyLine(3)], 1).map((l) => l.key)).toEqual([2, 3]);
  });
});
