import { describe, expect, it } from 'vitest';
import type { Invoice } from '../lib/commands';
import { addToCart, cartFromStored, type CartLine } from './cart';
import {
  buildSaveArgs,
  canNavigate,
  LatestOnly,
  openedInvoiceState,
  SingleFlight,
  statusLabel,
  WALKING_CUSTOMER,
  type InvoiceDraft,
} from './invoiceState';

const stored: Invoice = {
  id: 42,
  invoiceNumber: 'MAIN00042',
  status: 'paid',
  branchId: 3,
  customer: { id: null, name: '', phone: '', address: '' },
  billDate: '2026-05-01T10:20:30.000Z',
  isDelivery: false,
  deliveryDate: '2026-05-03',
  totalAmount: 150,
  paidAmount: 150,
  balanceAmount: 0,
  discount: 5,
  discountType: 'Rs',
  finalTax: 0,
  lines: [
    {
      productId: 1,
      skuId: 11,
      name: 'Shirt',
      qty: 1,
      price: 150,
      tax: 0,
      discount: 0,
      costPrice: 90,
      total: 150,
      custom: false,
      maxStock: 4,
    },
  ],
};

describe('openedInvoiceState', () => {
  it('fills the header from the stored invoice, the walk-in when it has no customer', () => {
    const opened = openedInvoiceState(stored);
    expect(opened).toMatchObject({
      editingInvoiceId: 42,
      customer: WALKING_CUSTOMER,
      search: 'Walking Customer',
      billDate: '2026-05-01',
      isDelivery: false,
      deliverDate: '', // not a delivery: the stored date is not shown
      invoiceNumber: 'MAIN00042',
      status: 'paid',
      payment: 150,
      discount: 5,
      discountType: 'Rs',
    });
    expect(opened.cart).toHaveLength(1);
    expect(opened.cart[0]).toMatchObject({ id: 1, variant_id: 11, qty: 1, cost_price: 90, max_stock: 5, stored: true });
    expect(opened.cart[0].isReturn).toBeUndefined();
  });

  it('keeps the delivery date of a delivery and the named customer', () => {
    const opened = openedInvoiceState({
      ...stored,
      isDelivery: true,
      deliveryDate: '2026-05-03 09:00:00',
      customer: { id: 7, name: 'Asma', phone: '0300', address: 'Mall Road' },
    });
    expect(opened).toMatchObject({ isDelivery: true, deliverDate: '2026-05-03', search: 'Asma' });
    expect(opened.customer).toEqual({ id: 7, name: 'Asma', phone: '0300', address: 'Mall Road' });
  });
});

describe('buildSaveArgs', () => {
  const shirt = { id: 1, name: 'Shirt' };
  const sku = { id: 11, sale_price: 150, current_stock: 3 };
  const draft = (over: Partial<InvoiceDraft> = {}): InvoiceDraft => ({
    cart: [],
    customer: WALKING_CUSTOMER,
    editingInvoiceId: null,
    returnStage: 'normal',
    payment: 100,
    discount: 10,
    discountType: '%',
    finalTax: 16,
    billDate: '2026-12-15',
    isDelivery: false,
    deliverDate: '2026-12-16',
    ...over,
  });

  it('sends a new sale for the walk-in with the checkout fields and the branch', () => {
    const result = addToCart([], shirt, sku, 2, { status: 'draft', returnStage: 'normal', invoiceNumber: 'INV00001' });
    if (!result.ok) throw new Error('refused');
    expect(buildSaveArgs(draft({ cart: result.cart }), 3, 'paid')).toEqual({
      cart: [{ productId: 1, skuId: 11, name: 'Shirt', qty: 2, price: 150, tax: 0, discount: 0, isReturn: false, isReplace: false }],
      customerId: null,
      branchId: 3,
      editingInvoiceId: null,
      returnStage: 'normal',
      label: 'PAID',
      payment: 100,
      discount: 10,
      discountType: '%',
      finalTax: 16,
      billDate: '2026-12-15',
      isDelivery: false,
      deliveryDate: '', // only a delivery has one
    });
  });

  it('sends a return on an opened invoice with its id, customer and the delivery date', () => {
    const opened = cartFromStored(stored.lines);
    const withReturn = addToCart(opened, shirt, sku, 1, { status: 'paid', returnStage: 'return', invoiceNumber: 'MAIN00042' });
    if (!withReturn.ok) throw new Error('refused');
    const args = buildSaveArgs(
      draft({
        cart: withReturn.cart,
        customer: { id: 7, name: 'Asma', phone: '', address: '' },
        editingInvoiceId: 42,
        returnStage: 'return',
        isDelivery: true,
      }),
      3,
      null,
    );
    expect(args).toMatchObject({ customerId: 7, editingInvoiceId: 42, returnStage: 'return', label: null, deliveryDate: '2026-12-16' });
    expect(args.cart.map((l) => [l.qty, l.isReturn])).toEqual([
      [1, false],
      [-1, true],
    ]);
  });

  it('treats no customer (a fresh invoice) as the walk-in', () => {
    expect(buildSaveArgs(draft({ customer: null, cart: [] as CartLine[] }), 1, undefined).customerId).toBeNull();
  });
});

describe('statusLabel', () => {
  it.each([
    [null, null],
    [undefined, null],
    ['', null],
    ['paid', 'PAID'],
    ['Hold', 'HOLD'],
    ['QUOTATION', 'QUOTATION'],
    ['refunded', 'refunded'], // left for the core to refuse
  ])('%j -> %j', (label, expected) => expect(statusLabel(label)).toBe(expected));
});

describe('canNavigate', () => {
  it.each([
    ['NO-Branch', false],
    ['', false],
    ['MAIN-A', false],
    ['MAIN00009', true],
    ['000001', true],
  ])('%s -> %s', (number, expected) => expect(canNavigate(number)).toBe(expected));
});

describe('SingleFlight', () => {
  it('answers false to a second run while the first is running, and runs again after', async () => {
    const flight = new SingleFlight();
    let finish!: (ok: boolean) => void;
    const first = flight.run(() => new Promise<boolean>((resolve) => (finish = resolve)));
    expect(flight.busy).toBe(true);
    let secondRan = false;
    expect(
      await flight.run(async () => {
        secondRan = true;
        return true;
      }),
    ).toBe(false);
    expect(secondRan).toBe(false);
    finish(true);
    expect(await first).toBe(true);
    expect(flight.busy).toBe(false);
    expect(await flight.run(async () => true)).toBe(true);
  });

  it('is free again after a task that throws', async () => {
    const flight = new SingleFlight();
    await expect(flight.run(async () => Promise.reject(new Error('down')))).rejects.toThrow('down');
    expect(await flight.run(async () => true)).toBe(true);
  });
});

describe('LatestOnly', () => {
  it('marks every answer but the last asked for as stale', () => {
    const latest = new LatestOnly();
    const first = latest.next();
    const second = latest.next();
    expect([first(), second()]).toEqual([false, true]);
  });
});
