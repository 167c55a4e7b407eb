import { describe, expect, it } from 'vitest';
import { OPEN_SALE_ABANDONED_MS, openSaleToKeep, pickKeptSale, readOpenSale, type OpenSale } from './openSale';

const line = { id: 1, variant_id: 11, name: 'Shirt', qty: 2, price: 150, total: 300, tax: 0, discount: 0 };
const sale: OpenSale = {
  cart: [line as never],
  customer: { id: 4, name: 'Ana', phone: '0300', address: 'Mall Road' },
  search: 'Ana',
  billDate: '2026-03-01',
  isDelivery: true,
  deliverDate: '2026-03-02',
  payment: 100,
  discount: 10,
  discountType: 'Rs',
  finalTax: 5,
  returnStage: 'return',
  editingInvoiceId: 9,
  invoiceNumber: 'MB00009',
  status: 'paid',
  paidBefore: 300,
};

// What the store gives back is read as a sale or not at all: a damaged
// entry must not put half a sale into the cart.
describe('the kept open sale', () => {
  it('comes back as it was kept', () => {
    expect(readOpenSale(JSON.parse(JSON.stringify(sale)))).toEqual(sale);
  });

  it('keeps nothing for an empty cart', () => {
    expect(openSaleToKeep({ ...sale, cart: [] })).toBeNull();
    expect(openSaleToKeep(sale)).toBe(sale);
  });

  it.each([
    ['nothing', null],
    ['not a record', 'cart'],
    ['an empty cart', { ...sale, cart: [] }],
    ['a line without a number', { ...sale, cart: [{ ...line, qty: 'two' }] }],
    ['a line without a name', { ...sale, cart: [{ ...line, name: undefined }] }],
  ])('reads %s as no sale', (_name, stored) => {
    expect(readOpenSale(stored)).toBeNull();
  });

  it('drops what belongs to an opened invoice when none is named', () => {
    const kept = readOpenSale({ ...sale, editingInvoiceId: null });
    expect(kept).toMatchObject({ editingInvoiceId: null, returnStage: 'normal', paidBefore: 0 });
  });

  it('reads a walk-in customer, and figures that are no numbers, as their defaults', () => {
    const kept = readOpenSale({ ...sale, customer: { id: null, name: 'Walking Customer' }, payment: 'x', discountType: '?' });
    expect(kept).toMatchObject({
      customer: { id: null, name: 'Walking Customer', phone: '', address: '' },
      payment: 0,
      discountType: '%',
    });
  });
});

// Two counters share the store: a reload takes back its own sale, a new
// window only one whose counter has gone quiet, the newest of those.
describe('the sale a starting counter takes back', () => {
  const now = 10_000_000;
  const quiet = now - OPEN_SALE_ABANDONED_MS - 1;
  const busy = now - 5_000;
  const kept = (aliveAt: number, search: string) => ({ sale: { ...sale, search }, aliveAt });
  it.each([
    ['its own, even while fresh', [['sale:me', kept(busy, 'mine')], ['sale:old', kept(quiet, 'old')]], 'sale:me'],
    ['none of a counter still at work', [['sale:other', kept(busy, 'theirs')]], null],
    ['the newest of the quiet ones', [['sale:a', kept(quiet - 50, 'a')], ['sale:b', kept(quiet, 'b')]], 'sale:b'],
    ['nothing that is no sale', [['sale:x', { aliveAt: quiet }], ['other', kept(quiet, 'x')]], null],
  ] as const)('%s', (_name, entries, key) => {
    const picked = pickKeptSale(entries as unknown as [string, unknown][], 'sale:me', now);
    expect(picked?.key ?? null).toBe(key);
  });
});
