import { describe, expect, it } from 'vitest';
import { buildClosingHtml, buildLedgerHtml, CLOSING_ROWS_PER_PAGE, LEDGER_ROWS_PER_PAGE } from './reportDocument';

const account = { id: 7, name: 'Cash <main>', code: '1001', type: 'asset', is_group: false, opening_balance_cents: 0 };
const line = (id: number, debit: number, credit: number, running: number, description: string | null = 'Sale') => ({
  id,
  voucher_id: id,
  date: '2026-01-0' + id,
  voucher_type: 'journal',
  description,
  debit,
  credit,
  running,
});

describe('the printed ledger', () => {
  const html = buildLedgerHtml(
    {
      account,
      from: '2026-01-01',
      to: '2026-01-31',
      opening: 100000,
      closing: 115000,
      rows: [line(1, 20000, 0, 120000), line(2, 0, 5000, 115000, '<b>refund</b> & "fee"')],
    },
    '/assets/report.css',
  );

  it('has its heading row and links its own style sheet', () => {
    expect(html).toMatch(/<thead><tr><th[^>]*>DATE<\/th><th[^>]*>TYPE<\/th><th>DESCRIPTION<\/th>.*BALANCE<\/th><\/tr><\/thead>/);
    expect(html).toContain('<link rel="stylesheet" href="/assets/report.css">');
    // Nothing the frame's policy would refuse.
    expect(html).not.toMatch(/<script|<style|style=/);
  });

  it('writes the figures of the screen', () => {
    expect(html).toContain('Opening Balance / Brought Forward');
    expect(html).toContain('<td class="rp-num rp-strong">1,000.00</td>');
    expect(html).toContain('<td class="rp-num">200.00</td><td class="rp-num">-</td><td class="rp-num rp-strong">1,200.00</td>');
    expect(html).toContain('<div class="rp-closing rp-num">1,150.00</div>');
  });

  it('escapes what the book holds', () => {
    expect(html).toContain('Cash &lt;main&gt;');
    expect(html).toContain('&lt;b&gt;refund&lt;/b&gt; &amp; &quot;fee&quot;');
    expect(html).not.toContain('<b>refund</b>');
  });

  it('says when the range has no lines', () => {
    const empty = buildLedgerHtml({ account: null, from: 'a', to: 'b', opening: 0, closing: 0, rows: [] }, 'x.css');
    expect(empty).toContain('Account Ledger');
    expect(empty).toContain('No voucher details found.');
  });
});

describe('the printed closing balances', () => {
  it('lists every row with its total under a repeated heading', () => {
    const html = buildClosingHtml(
      { reportDate: '3/7/2026', sum: -50, rows: [{ id: 1, code: '1', name: 'Cash', type: 'asset', closing: 150 }, { id: 2, code: null, name: 'Loan', type: 'liability', closing: -200 }] },
      'x.css',
    );
    expect(html).toMatch(/<thead><tr><th[^>]*>CODE<\/th><th>ACCOUNT NAME<\/th><th[^>]*>TYPE<\/th>/);
    expect(html).toContain('<td>1</td><td>Cash</td><td>asset</td><td class="rp-num">1.50</td>');
    expect(html).toContain('<td></td><td>Loan</td><td>liability</td><td class="rp-num">-2.00</td>');
    expect(html).toContain('<td class="rp-num">-0.50</td>');
    expect(html).toContain('Report Date: 3/7/2026');
  });
});

// WebKitGTK prints a heading row on a table's first page only: a long report
// is cut into pages of its own, each a table that starts with the heading.
describe('a report longer than a page', () => {
  const tables = (html: string) => html.split('<table').slice(1);
  const bodyRows = (table: string) => (table.split('<tbody>')[1].split('</tbody>')[0].match(/<tr/g) ?? []).length;

  it.each([
    { lines: 0, rowsPerTable: [2] },
    { lines: LEDGER_ROWS_PER_PAGE - 1, rowsPerTable: [LEDGER_ROWS_PER_PAGE] },
    { lines: LEDGER_ROWS_PER_PAGE, rowsPerTable: [LEDGER_ROWS_PER_PAGE, 1] },
    { lines: 2 * LEDGER_ROWS_PER_PAGE + 3, rowsPerTable: [LEDGER_ROWS_PER_PAGE, LEDGER_ROWS_PER_PAGE, 4] },
  ])('a ledger of $lines lines: the opening row, then pages with their heading', ({ lines, rowsPerTable }) => {
    const rows = Array.from({ length: lines }, (_, k) => line(k + 1, 100, 0, 100 * (k + 1)));
    const html = buildLedgerHtml({ account, from: 'a', to: 'b', opening: 0, closing: 0, rows }, 'x.css');
    const pages = tables(html);
    expect(pages.map(bodyRows)).toEqual(rowsPerTable);
    pages.forEach((table, k) => {
      expect(table).toMatch(/^ class="rp-table( rp-page-break)?"><thead><tr><th[^>]*>DATE<\/th>/);
      expect(table.startsWith(' class="rp-table rp-page-break"')).toBe(k < pages.length - 1);
    });
    // The opening row first, then every line once.
    expect(pages[0].split('<tbody>')[1].startsWith('<tr class="rp-opening">')).toBe(true);
    expect((html.match(/<td class="rp-num rp-strong">/g) ?? []).length).toBe(lines + 1);
  });

  it('puts the closing total under the last page only', () => {
    const rows = Array.from({ length: CLOSING_ROWS_PER_PAGE + 1 }, (_, k) => ({ id: k, code: String(k), name: `A${k}`, type: 'asset', closing: 1 }));
    const pages = tables(buildClosingHtml({ reportDate: 'd', sum: rows.length, rows }, 'x.css'));
    expect(pages.map(bodyRows)).toEqual([CLOSING_ROWS_PER_PAGE, 1]);
    expect(pages.map((table) => table.includes('<thead><tr><th class="rp-col-code">CODE</th>'))).toEqual([true, true]);
    expect(pages.map((table) => table.includes('<tfoot>'))).toEqual([false, true]);
  });
});
