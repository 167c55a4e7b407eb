import { afterEach, describe, expect, it, vi } from 'vitest';
import type { InvoiceFigures } from '../../lib/commands';
import { computeFigures, type BillFields } from '../figures';
import { barcodeSvg, buildReceiptHtml, type ReceiptInput, type ReceiptLine } from './receipt';

const maker = { credit: 'Norvik Group', web: 'www.norvikgroup.com', phone: '+92 300 0000000' };

// The receipt of a cart as the checkout panel hands it over: figures from the
// same computation the invoice service stores, paid/balance/change as set by
// the action.
function receiptOf(lines: ReceiptLine[], bill: Partial<BillFields>, extra: Partial<ReceiptInput> = {}): ReceiptInput {
  const figures: InvoiceFigures = computeFigures(lines, { payment: 0, discount: 0, discountType: '%', finalTax: 0, ...bill });
  return {
    invoiceNumber: 'MB-1042',
    at: new Date(2026, 2, 7, 9, 5),
    customerName: 'Ana Khan',
    lines,
    figures,
    paid: bill.payment ?? 0,
    balance: figures.balance,
    change: figures.change,
    refund: 0,
    quotation: false,
    deliverDate: '',
    company: { name: 'Corner Shop', address: 'Main Road 1', phone: '042 111' },
    branch: { name: 'Gulberg', address: null, phone: null },
    ...extra,
  };
}

const line = (name: string, qty: number, price: number, more: Partial<ReceiptLine> = {}): ReceiptLine => ({
  name,
  qty,
  price,
  tax: 0,
  discount: 0,
  ...more,
});

// Label → value of every label/value row, in document order.
function rows(html: string): [string, string][] {
  const found: [string, string][] = [];
  const pattern = /<span class="r-row-label">(.*?)<\/span><span class="r-row-value">(.*?)<\/span>/g;
  for (let m = pattern.exec(html); m !== null; m = pattern.exec(html)) found.push([m[1], m[2]]);
  return found;
}

function textOf(html: string, cls: string): string | null {
  const m = new RegExp(`class="${cls}">(.*?)</`).exec(html);
  return m === null ? null : m[1];
}

// Cells of the item table's body rows.
function itemRows(html: string): string[][] {
  const body = /<tbody>(.*?)<\/tbody>/.exec(html)?.[1] ?? '';
  return [...body.matchAll(/<tr>(.*?)<\/tr>/g)].map((tr) => [...tr[1].matchAll(/<td[^>]*>(.*?)<\/td>/g)].map((td) => td[1]));
}

describe('buildReceiptHtml', () => {
  const cash = (() => {
    const lines = [line('Tea', 2, 150)];
    const net = computeFigures(lines, { payment: 0, discount: 10, discountType: '%', finalTax: 0 }).netTotal;
    return receiptOf(lines, { discount: 10, discountType: '%', payment: net });
  })();

  const cases: {
    name: string;
    input: ReceiptInput;
    rows: [string, string][];
    status: string;
    type?: string;
  }[] = [
    {
      name: 'a cash sale of 2 × 150 with a 10 % bill discount',
      input: cash,
      rows: [
        ['Subtotal:', '300.00'],
        ['Discount:', '- 30.00'],
        ['NET TOTAL', 'Rs 270.00'],
        ['PAID CASH:', 'Rs 270.00'],
        ['BALANCE:', 'Rs 0.00'],
        ['CHANGE:', 'Rs 0.00'],
      ],
      status: 'PAID',
    },
    {
      name: 'a partial payment of 200 on 500',
      input: receiptOf([line('Rice', 1, 500)], { payment: 200 }),
      rows: [
        ['Subtotal:', '500.00'],
        ['NET TOTAL', 'Rs 500.00'],
        ['PAID CASH:', 'Rs 200.00'],
        ['BALANCE:', 'Rs 300.00'],
        ['CHANGE:', 'Rs 0.00'],
      ],
      status: 'PARTIAL',
    },
    {
      name: 'cash received above the total gives change',
      input: receiptOf([line('Rice', 1, 480)], { payment: 500 }),
      rows: [
        ['Subtotal:', '480.00'],
        ['NET TOTAL', 'Rs 480.00'],
        ['PAID CASH:', 'Rs 500.00'],
        ['BALANCE:', 'Rs 0.00'],
        ['CHANGE:', 'Rs 20.00'],
      ],
      status: 'PAID',
    },
    {
      name: 'a quotation, even with a payment typed in',
      input: receiptOf([line('Rice', 1, 500)], { payment: 0 }, { quotation: true }),
      rows: [
        ['Subtotal:', '500.00'],
        ['NET TOTAL', 'Rs 500.00'],
        ['PAID CASH:', 'Rs 0.00'],
        ['BALANCE:', 'Rs 500.00'],
        ['CHANGE:', 'Rs 0.00'],
      ],
      status: 'QUOTATION',
    },
    {
      name: 'a credit sale',
      input: receiptOf([line('Rice', 2, 12.5)], {}),
      rows: [
        ['Subtotal:', '25.00'],
        ['NET TOTAL', 'Rs 25.00'],
        ['PAID CASH:', 'Rs 0.00'],
        ['BALANCE:', 'Rs 25.00'],
        ['CHANGE:', 'Rs 0.00'],
      ],
      status: 'UNPAID',
    },
    {
      name: 'an empty cart printed from the panel is never PAID',
      input: receiptOf([], { payment: 0 }),
      rows: [
        ['Subtotal:', '0.00'],
        ['NET TOTAL', 'Rs 0.00'],
        ['PAID CASH:', 'Rs 0.00'],
        ['BALANCE:', 'Rs 0.00'],
        ['CHANGE:', 'Rs 0.00'],
      ],
      status: 'UNPAID',
    },
    {
      // Line discounts and taxes change the stored total, so they are shown:
      // 200 − 20 + 9 = 189, then a fixed bill discount of 9 and 5 % bill tax.
      name: 'item discount and tax, a fixed bill discount and a bill tax',
      input: receiptOf([line('Oil', 2, 100, { discount: 10, tax: 5 })], {
        discount: 9,
        discountType: 'Rs',
        finalTax: 5,
        payment: 189,
      }),
      rows: [
        ['Subtotal:', '200.00'],
        ['Item Discount:', '- 20.00'],
        ['Item Tax:', '+ 9.00'],
        ['Discount:', '- 9.00'],
        ['Bill Tax:', '+ 9.00'],
        ['NET TOTAL', 'Rs 189.00'],
        ['PAID CASH:', 'Rs 189.00'],
        ['BALANCE:', 'Rs 0.00'],
        ['CHANGE:', 'Rs 0.00'],
      ],
      status: 'PAID',
    },
    {
      name: 'a return with a replacement on an opened invoice',
      input: receiptOf(
        [line('Tea', 3, 150), line('Tea', -1, 150, { isReturn: true }), line('Coffee', 1, 200, { isReplace: true })],
        {},
        { deliverDate: '2026-03-09' },
      ),
      rows: [
        ['Subtotal:', '650.00'],
        ['Return Amount:', '- 150.00'],
        ['Replacement:', '200.00'],
        ['NET TOTAL', 'Rs 500.00'],
        ['PAID CASH:', 'Rs 0.00'],
        ['BALANCE:', 'Rs 500.00'],
        ['CHANGE:', 'Rs 0.00'],
      ],
      status: 'UNPAID',
      type: 'DELIVERY: 2026-03-09',
    },
    {
      // One of three returned on a paid invoice: the invoice keeps 199.60 and
      // 99.80 goes back to the customer, as the save answered.
      name: 'a return that hands money back',
      input: receiptOf(
        [line('Tea', 3, 99.8), line('Tea', -1, 99.8, { isReturn: true })],
        { payment: 199.6, paidBefore: 299.4 },
        { refund: 99.8 },
      ),
      rows: [
        ['Subtotal:', '299.40'],
        ['Return Amount:', '- 99.80'],
        ['NET TOTAL', 'Rs 199.60'],
        ['PAID CASH:', 'Rs 199.60'],
        ['BALANCE:', 'Rs 0.00'],
        ['CHANGE:', 'Rs 0.00'],
        ['REFUND:', 'Rs 99.80'],
      ],
      status: 'PAID',
    },
  ];

  it.each(cases)('$name', ({ input, rows: expected, status, type }) => {
    const html = buildReceiptHtml(input, maker);
    expect(rows(html)).toEqual(expected);
    expect(textOf(html, 'r-state')).toBe(`STATUS: ${status}`);
    expect(textOf(html, 'r-type')).toBe(type ?? 'TYPE: TAKEAWAY');
  });

  it('lists the lines in cart order, a return line marked (R) with its quantity in parentheses', () => {
    const html = buildReceiptHtml(
      receiptOf([line('Green tea', 2, 150), line('', 1, 5.5), line('Tea', -1, 150, { isReturn: true })], {}),
      maker,
    );
    expect(itemRows(html)).toEqual([
      ['GREEN TEA', '2', '150.00', '300.00'],
      ['ITEM', '1', '5.50', '5.50'],
      ['TEA (R)', '(1)', '150.00', '-150.00'],
    ]);
  });

  // Figures are never cut, shrunk or run together: when they do not fit
  // beside the name they go on their own row under it, each whole.
  it('puts figures too wide to stand beside the name on a row of their own', () => {
    const html = buildReceiptHtml(
      receiptOf([line('Gold bar', 5, 99999999.99), line('Tea', 2, 150)], {}),
      maker,
    );
    const body = /<tbody>(.*?)<\/tbody>/.exec(html)?.[1] ?? '';
    expect(body).toContain('<tr class="r-long"><td class="c-item" colspan="4">GOLD BAR</td></tr>');
    expect(body).toContain(
      '<div class="c-figures"><span class="c-qty">5</span><span class="c-rate">99,999,999.99</span>' +
        '<span class="c-total">499,999,999.95</span></div>',
    );
    expect(itemRows(html)).toContainEqual(['TEA', '2', '150.00', '300.00']);
  });

  it('prints the stored number, the header fallbacks and the maker credit', () => {
    const html = buildReceiptHtml(receiptOf([line('Tea', 1, 1)], {}, { invoiceNumber: 'GB-77' }), maker);
    expect(textOf(html, 'r-value r-number')).toBe('#GB-77');
    expect(textOf(html, 'r-company')).toBe('CORNER SHOP');
    expect(textOf(html, 'r-branch')).toBe('GULBERG');
    // The branch has no address or phone: the company's are printed.
    expect(textOf(html, 'r-address')).toBe('MAIN ROAD 1');
    expect(textOf(html, 'r-phone')).toBe('042 111');
    expect(textOf(html, 'r-value r-time')).toMatch(/^\d{2}[:.]\d{2}/);
    expect(textOf(html, 'r-by')).toBe('SOFTWARE DEVELOPED BY');
    expect(textOf(html, 'r-maker-name')).toBe('NORVIK GROUP');
    expect(html).toContain('<b>www.norvikgroup.com</b>');
    expect(html).toContain('<b>+92 300 0000000</b>');

    const bare = buildReceiptHtml(receiptOf([], {}, { company: null, branch: { name: '  ', address: '', phone: '' } }), maker);
    expect(textOf(bare, 'r-company')).toBe('COMPANY NAME');
    expect(textOf(bare, 'r-branch')).toBe('MAIN BRANCH');
    expect(textOf(bare, 'r-address')).toBe('ADDRESS NOT SET');
    expect(textOf(bare, 'r-phone')).toBe('N/A');
  });

  it.each([null, '', '   '])('names a missing customer (%j) Walk-in Customer', (customerName) => {
    const html = buildReceiptHtml(receiptOf([], {}, { customerName }), maker);
    expect(textOf(html, 'r-value r-customer')).toBe('WALK-IN CUSTOMER');
  });

  it('escapes every text that comes from people', () => {
    const evil = '<script>alert("x")</script>&\'';
    const html = buildReceiptHtml(
      receiptOf([line(evil, 1, 1)], {}, {
        customerName: evil,
        invoiceNumber: '<b>1</b>',
        deliverDate: evil,
        company: { name: evil, address: evil, phone: evil },
        branch: { name: evil },
      }),
      { credit: evil, web: evil, phone: evil },
    );
    expect(html).not.toMatch(/<script/i);
    expect(html).not.toContain('<b>1</b>');
    expect(html).toContain('&lt;SCRIPT&gt;ALERT(&quot;X&quot;)&lt;/SCRIPT&gt;&amp;&#39;');
    expect(html).toContain('DELIVERY: &lt;script&gt;');
  });

  it('keeps the document free of scripts and inline styles, styled by its stylesheet', () => {
    const html = buildReceiptHtml(cash, maker, { stylesheet: 'http://127.0.0.1:1/assets/receipt.css' });
    expect(html).not.toMatch(/<script|<style|\sstyle=|\son\w+=/i);
    expect(html).toContain('<link rel="stylesheet" href="http://127.0.0.1:1/assets/receipt.css">');
  });
});

describe('the barcode', () => {
  afterEach(() => vi.restoreAllMocks());

  it('draws the invoice number as Code 128 bars 1.5 px a module and 30 px high, without text', () => {
    // Digits stand alone here, so the encoder stays in code set B: one symbol
    // per character.
    const html = buildReceiptHtml(receiptOf([], {}, { invoiceNumber: 'MB-1A2B' }), maker);
    const svg = /<div class="r-barcode">(<svg.*?<\/svg>)<\/div>/.exec(html)?.[1] ?? '';
    expect(svg).not.toBe('');
    expect(svg).not.toMatch(/<text/);
    const width = Number(/ width="([\d.]+)"/.exec(svg)?.[1]);
    expect(/ height="(\d+)"/.exec(svg)?.[1]).toBe('30');
    // Code 128 of 7 characters: start, 7 symbols, check symbol (11 modules
    // each) and the 13-module stop pattern.
    expect(width).toBe((11 * 9 + 13) * 1.5);
    const bars = [...svg.matchAll(/<rect x="([\d.]+)" y="0" width="([\d.]+)" height="30"\/>/g)];
    // Every symbol has three bars, the stop pattern four.
    expect(bars).toHaveLength(3 * 9 + 4);
    expect(Number(bars[0][1])).toBe(0);
    const last = bars[bars.length - 1];
    expect(Number(last[1]) + Number(last[2])).toBe(width);
  });

  it('draws different bars for different numbers', () => {
    expect(barcodeSvg('MB-1042')).not.toBe(barcodeSvg('MB-1043'));
  });

  it.each(['', 'Ünïcode-№1'])('leaves the area empty for %j and logs the failure', (number) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const html = buildReceiptHtml(receiptOf([line('Tea', 1, 10)], {}, { invoiceNumber: number }), maker);
    expect(html).toContain('<div class="r-barcode"></div>');
    expect(log).toHaveBeenCalledWith('Barcode generation error:', expect.anything());
    // The rest of the receipt is still there.
    expect(rows(html)[0]).toEqual(['Subtotal:', '10.00']);
  });
});
