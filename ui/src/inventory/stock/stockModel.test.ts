import { describe, expect, it } from 'vitest';
import { a4Pages, batchTotals, isAuditReference, lineQuantity, serialLines, storedMoment, type DraftLine } from './stockModel';

const line = (over: Partial<DraftLine>): DraftLine => ({
  skuId: 1,
  name: 'Item',
  sku: 'SKU',
  quantity: 1,
  unitCost: 0,
  serialText: '',
  expiry: '',
  needsSerials: false,
  needsExpiry: false,
  ...over,
});

describe('stock screens model', () => {
  it('reads a stored ledger time as UTC, whatever the local zone', () => {
    expect(storedMoment('2026-03-01 23:30:05')?.toISOString()).toBe('2026-03-01T23:30:05.000Z');
    expect(storedMoment('yesterday')).toBeNull();
    expect(storedMoment(null)).toBeNull();
  });

  it('keeps a serial holding a comma whole and drops blank lines', () => {
    expect(serialLines(' A1 \n\nB,2\r\n  \n')).toEqual(['A1', 'B,2']);
  });

  it.each([
    { why: 'three serials', over: { needsSerials: true, serialText: 'a\nb\nc', quantity: 9 }, qty: 3 },
    { why: 'no serial yet', over: { needsSerials: true, serialText: '\n ', quantity: 9 }, qty: 1 },
    { why: 'an untracked line', over: { quantity: 4, serialText: 'a\nb' }, qty: 4 },
  ])('counts the units of $why', ({ over, qty }) => {
    expect(lineQuantity(line(over))).toBe(qty);
  });

  it('totals a batch in cents', () => {
    const totals = batchTotals([line({ quantity: 2, unitCost: 10 }), line({ quantity: 4, unitCost: 5.5 }), line({ quantity: 3, unitCost: 0.1 })]);
    expect(totals).toEqual({ skuCount: 3, units: 9, total: 42.3 });
  });

  it('enters audit mode only for transfer and adjustment numbers', () => {
    expect(isAuditReference('TRF-1700000000000 rebalance')).toBe(true);
    expect(isAuditReference('ADJ-1700000000000')).toBe(true);
    expect(isAuditReference('Invoice: INV-1')).toBe(false);
    expect(isAuditReference('trf-1')).toBe(false);
  });

  it('counts A4 pages, one for an empty print', () => {
    expect([a4Pages(0), a4Pages(30), a4Pages(31)]).toEqual([1, 1, 2]);
  });
});
