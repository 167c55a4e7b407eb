import { describe, expect, it } from 'vitest';
import { buildA4Html } from './printA4';
import { ROWS_PER_A4 } from './stockModel';

describe('A4 document', () => {
  const html = buildA4Html(
    {
      title: 'STOCK AUDIT REPORT',
      aside: ['Main <Branch>'],
      headings: ['Product', 'Qty'],
      rows: [['Mug <img src=x onerror=alert(1)>', '5'], ['Jug & "Co"', '-2']],
      numeric: [1],
    },
    'https://app.local/print-a4.css',
  );

  it('writes outside text as text, never as markup', () => {
    expect(html).not.toContain('<img');
    expect(html).toContain('<td>Mug &lt;img src=x onerror=alert(1)&gt;</td>');
    expect(html).toContain('<td>Jug &amp; &quot;Co&quot;</td>');
    expect(html).toContain('<div>Main &lt;Branch&gt;</div>');
  });

  it('puts the headings in the table head, sets the figures right and carries no inline style', () => {
    expect(html).toContain('<thead><tr><th>Product</th><th class="num">Qty</th></tr></thead>');
    expect(html).toContain('<tr><td>Jug &amp; &quot;Co&quot;</td><td class="num">-2</td></tr>');
    expect(html).toContain('<link rel="stylesheet" href="https://app.local/print-a4.css">');
    expect(html).not.toMatch(/<script|<style|style=/);
  });

  // The window does not repeat a table head on each printed page: every page
  // is its own table with the heading row, the next one on a new sheet.
  it('lays the rows out a page at a time, each page with the heading row', () => {
    const rowsOf = (n: number) => Array.from({ length: n }, (_, i) => [`Item ${i + 1}`, String(i + 1)]);
    const count = (text: string, part: string) => text.split(part).length - 1;
    for (const [rows, pages] of [[0, 1], [ROWS_PER_A4, 1], [ROWS_PER_A4 + 1, 2], [2 * ROWS_PER_A4 + 1, 3]]) {
      const doc = buildA4Html({ title: 'T', headings: ['Product', 'Qty'], rows: rowsOf(rows), numeric: [1] }, 'x.css');
      expect(count(doc, '<thead><tr><th>Product</th><th class="num">Qty</th></tr></thead>')).toBe(pages);
      expect(count(doc, 'a4-next-page')).toBe(pages - 1);
      expect(count(doc, '<tr><td>Item ')).toBe(rows);
    }
    const two = buildA4Html({ title: 'T', headings: ['Product', 'Qty'], rows: rowsOf(ROWS_PER_A4 + 1) }, 'x.css');
    const second = two.slice(two.indexOf('a4-next-page'));
    expect(second).toContain(`<td>Item ${ROWS_PER_A4 + 1}</td>`);
    expect(second).not.toContain(`<td>Item ${ROWS_PER_A4}</td>`);
  });
});
