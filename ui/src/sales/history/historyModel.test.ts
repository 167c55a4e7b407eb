import { describe, expect, it } from 'vitest';
import type { InvoiceRow } from '../../lib/commands';
import {
  chooseStatus,
  clampConsumed,
  filterArgs,
  hasFilters,
  historyBadge,
  initialSearch,
  itemName,
  localDateTime,
  newBalanceCents,
  NO_MATCH,
  openSettlement,
  queueBadge,
  textToCents,
  type HistoryFilterState,
} from './historyModel';

const blank: HistoryFilterState = { search: '', status: 'all', from: '', to: '', routeId: undefined };

function row(fields: Partial<InvoiceRow>): InvoiceRow {
  return {
    id: 1,
    invoice_no: 'INV-1',
    invoice_date: '2026-03-01T10:00:00Z',
    status: 'paid',
    total_amount: 1000,
    paid_amount: 1000,
    balance_amount: 0,
    customer_id: null,
    customer_name: null,
    branch_id: 1,
    profit: 0,
    ...fields,
  };
}

describe('filter arguments', () => {
  it.each([
    ['nothing set sends no filter', blank, {}],
    ['"all" is no status filter', { ...blank, status: 'all' }, {}],
    [
      'dates, status and a trimmed search',
      { ...blank, from: '2026-01-01', to: '2026-01-31', status: 'partial', search: '  walk ' },
      { from: '2026-01-01', to: '2026-01-31', status: 'partial', search: 'walk' },
    ],
    ['a blank search is left out', { ...blank, search: '   ' }, {}],
    [
      'a route id wins over every other filter',
      { ...blank, routeId: '7', search: '7', status: 'unpaid', from: '2030-01-01' },
      { id: 7 },
    ],
  ])('%s', (_name, state, expected) => {
    expect(filterArgs(state)).toEqual(expected);
  });

  it.each(['abc', '0', '-3', '1.5', '99999999999999999999'])('route id %s matches no invoice', (routeId) => {
    expect(filterArgs({ ...blank, routeId })).toBe(NO_MATCH);
  });

  it('Clear shows while anything narrows the list', () => {
    expect(hasFilters(blank)).toBe(false);
    for (const change of [{ search: 'a' }, { from: '2026-01-01' }, { to: '2026-01-01' }, { status: 'hold' }, { routeId: '7' }])
      expect(hasFilters({ ...blank, ...change })).toBe(true);
  });

  it('opens with the customer of the address, else the route id', () => {
    expect(initialSearch('Ali Khan', '7')).toBe('Ali Khan');
    expect(initialSearch(null, '7')).toBe('7');
    expect(initialSearch(null, undefined)).toBe('');
  });
});

describe('badges', () => {
  it.each([
    ['paid', 'good', 'PAID'],
    ['PAID', 'good', 'PAID'],
    ['', 'good', 'PAID'],
    [null, 'good', 'PAID'],
    ['partial', 'info', 'PARTIAL'],
    ['processing', 'primary', 'PROCESSING'],
    ['hold', 'warning', 'HOLD'],
    ['shipped', 'danger', 'SHIPPED'],
    ['unpaid', 'danger', 'UNPAID'],
  ])('history: %s reads %s %s', (status, tone, label) => {
    expect(historyBadge(status)).toEqual({ tone, label });
  });

  it.each([
    ['processing', 'info', 'PROCESSING'],
    ['pending_payment', 'warning', 'PENDING_PAYMENT'],
  ])('queue: %s reads %s', (status, tone, label) => {
    expect(queueBadge(status)).toEqual({ tone, label });
  });
});

// Running Services shows when an order came in, in the shop's own time.
describe('order time', () => {
  it.each([
    ['2026-12-16T01:25:56.822Z', 'Asia/Karachi', '12/16/2026, 06:25 AM'],
    ['2026-12-16T21:05:00.000Z', 'Asia/Karachi', '12/17/2026, 02:05 AM'],
    ['2026-12-16T01:25:56.822Z', 'UTC', '12/16/2026, 01:25 AM'],
  ])('%s in %s', (stored, zone, shown) => {
    expect(localDateTime(stored, 'en-US', zone)).toBe(shown);
  });
  it.each([null, '', 'not a time'])('keeps %j as it is', (stored) => {
    expect(localDateTime(stored)).toBe(stored ?? '');
  });
});

describe('decimal text to cents', () => {
  it.each([
    ['400', 40000],
    ['400.5', 40050],
    ['0.1', 10],
    ['.25', 25],
    ['19.995', 2000],
    ['19.994', 1999],
    ['-5', -500],
    [' 12 ', 1200],
    ['', null],
    ['.', null],
    ['12a', null],
    ['1e3', null],
  ])('%j is %j', (text, cents) => {
    expect(textToCents(text)).toBe(cents);
  });
});

describe('settlement dialog', () => {
  it('opens with the paid amount and the stored status, paid when empty', () => {
    expect(openSettlement(row({ status: 'partial', paid_amount: 250 }))).toMatchObject({
      amount: '250',
      status: 'partial',
    });
    expect(openSettlement(row({ status: '' })).status).toBe('paid');
  });

  it('keeps a status that is none of the three choices until one is chosen', () => {
    const hold = openSettlement(row({ status: 'hold', paid_amount: 0 }));
    expect(hold.status).toBeNull();
    expect(hold.storedStatus).toBe('hold');
    expect(chooseStatus(hold, 'partial').status).toBe('partial');
  });

  it.each([
    ['paid', '1000'],
    ['unpaid', '0'],
    ['partial', '400'],
  ] as const)('choosing %s leaves the amount at %s', (status, amount) => {
    const opened = { ...openSettlement(row({ total_amount: 1000, status: 'unpaid' })), amount: '400' };
    expect(chooseStatus(opened, status)).toMatchObject({ status, amount });
  });

  it('new balance is total minus the amount, exact to the cent', () => {
    const opened = openSettlement(row({ total_amount: 1000.1, paid_amount: 0 }));
    expect(newBalanceCents({ ...opened, amount: '400.05' })).toBe(60005);
    expect(newBalanceCents({ ...opened, amount: '1200' })).toBe(-19990);
    expect(newBalanceCents({ ...opened, amount: 'x' })).toBe(100010);
  });
});

describe('consumption', () => {
  it.each([
    ['3', 5, 3],
    ['7', 5, 5],
    ['2.5', 5, 2.5],
    ['', 5, 0],
    ['abc', 5, 0],
    ['-2', 5, 0],
    ['Infinity', 5, 0],
  ])('typing %j for a line of %d stores %d', (text, sold, stored) => {
    expect(clampConsumed(text, sold)).toBe(stored);
  });

  it('names a line by its saved name, else the current one, else unknown', () => {
    expect(itemName({ saved_product_name: 'Old', current_product_name: 'New' })).toBe('Old');
    expect(itemName({ saved_product_name: '', current_product_name: 'New' })).toBe('New');
    expect(itemName({ saved_product_name: null, current_product_name: null })).toBe('Unknown Product');
  });
});
