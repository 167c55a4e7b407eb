import { describe, expect, it } from 'vitest';
import type { CartLine } from '../cart';
import { computeFigures } from '../figures';
import {
  billRefusal,
  DISCOUNT_OVER_BILL,
  paymentBefore,
  returnAmount,
  returnButtonLabel,
  returnStep,
  SALE_RULES,
  storedReceipt,
  takeSnapshot,
} from './checkout';

describe('paymentBefore', () => {
  const figures = { netTotal: 270 };
  it.each([
    ['Hold', 0],
    ['Processing', 0],
    ['Cash', 270],
    ['Quotation', 0],
    ['Credit', 0],
    ['Partial', 200],
  ] as const)('%s sets the payment to %d', (action, expected) => {
    expect(paymentBefore(SALE_RULES[action], figures, 200)).toBe(expected);
  });
});

// The counter refuses what the core refuses: a fixed discount above what the
// bill comes to (after line discounts and taxes).
describe('billRefusal', () => {
  it.each([
    ['a fixed discount above the bill', 100.01, 'Rs', 100, DISCOUNT_OVER_BILL],
    ['a fixed discount of the whole bill', 100, 'Rs', 100, null],
    ['any fixed discount on a bill of nothing', 0.01, 'Rs', 0, DISCOUNT_OVER_BILL],
    ['a fixed discount on a refund-only bill', 5, 'Rs', -20, DISCOUNT_OVER_BILL],
    ['no discount on a refund-only bill', 0, 'Rs', -20, null],
    ['a percentage (at most 100)', 100, '%', 50, null],
    ['a half cent above, as typed', 100.004, 'Rs', 100, null],
  ] as const)('%s', (_name, discount, discountType, grossTotal, expected) => {
    expect(billRefusal({ discount, discountType }, { grossTotal })).toBe(expected);
  });
});

describe('returnAmount', () => {
  const figures = { change: 5, refund: 99.8 };
  it('is the change of a sale and what goes back on a return or replacement', () => {
    expect(['normal', 'return', 'replace'].map((stage) => returnAmount(stage as 'normal', figures))).toEqual([5, 99.8, 99.8]);
  });
});

describe('returnStep', () => {
  it.each([
    ['normal, nothing opened', 'normal', null, 3, { kind: 'toast', stage: 'normal', message: 'Open invoice first', type: 'warning' }],
    ['normal, an opened invoice', 'normal', 5, 3, { kind: 'toast', stage: 'return', message: 'Return mode started', type: 'info' }],
    ['return', 'return', 5, 3, { kind: 'toast', stage: 'replace', message: 'Replacement mode started', type: 'info' }],
    ['replace with lines', 'replace', 5, 3, { kind: 'save' }],
    ['replace with an empty cart', 'replace', 5, 0, { kind: 'reset' }],
  ] as const)('%s', (_name, stage, editing, count, expected) => {
    expect(returnStep(stage, editing, count)).toEqual(expected);
  });

  it('labels the button REPLACE only in replacement mode', () => {
    expect(['normal', 'return', 'replace'].map((s) => returnButtonLabel(s as 'normal'))).toEqual(['RETURN', 'RETURN', 'REPLACE']);
  });
});

const line = (over: Partial<CartLine>): CartLine => ({
  id: 1, variant_id: 7, name: 'Shirt', displayName: 'Shirt', type: 'stockable', unit_name: 'Pcs', cost_price: 90,
  qty: 2, price: 150, total: 300, tax: 0, discount: 0, sku: 'ABC', sold_qty: 2, returned_qty: 0, ...over,
});

describe('the receipt of a stored sale', () => {
  const cart = [line({}), line({ name: 'Cap', qty: -1, price: 50, isReturn: true })];

  it.each([
    ['walk-in, no delivery', { id: null, name: 'Walking Customer' }, false, '2026-12-20', null, ''],
    ['a customer, delivery ticked', { id: 4, name: 'Ana' }, true, '2026-12-20', 'Ana', '2026-12-20'],
  ])('snapshot: %s', (_name, customer, isDelivery, date, name, deliver) => {
    const snap = takeSnapshot(cart, customer, isDelivery, date, { name: 'Shop' }, null);
    expect(snap.customerName).toBe(name);
    expect(snap.deliverDate).toBe(deliver);
    expect(snap.lines.map((l) => [l.name, l.qty, l.isReturn])).toEqual([['Shirt', 2, false], ['Cap', -1, true]]);
  });

  it('takes the stored number and figures, not the ones on screen', () => {
    const snap = takeSnapshot(cart, null, false, '', null, null);
    const stored = computeFigures([{ qty: 2, price: 150, tax: 0, discount: 0 }], { payment: 270, discount: 10, discountType: '%', finalTax: 0 });
    const receipt = storedReceipt(snap, { id: 9, invoiceNumber: 'INV-000012', status: 'paid', figures: stored, paidAmount: 270, balanceAmount: 0, refund: 0, onHand: [] }, false);
    expect(receipt).toMatchObject({ invoiceNumber: 'INV-000012', paid: 270, balance: 0, change: 0, quotation: false });
    expect(receipt.figures.netTotal).toBe(270);
    expect(receipt.figures.billDiscount).toBe(30);
  });
});
