import { describe, expect, it } from 'vitest';
import { buildA4Html } from './printA4';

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

  it('puts the headings in the head the print repeats, sets the figures right and carries no inline style', () => {
    expect(html).toContain('<thead><tr><th>Product</th><th class="num">Qty</th></tr></thead>');
    expect(html).toContain('<tr><td>Jug &amp; &quot;Co&quot;</td><td class="num">-2</td></tr>');
    expect(html).toContain('<link rel="stylesheet" href="https://app.local/print-a4.css">');
    expect(html).not.toMatch(/<script|<style|style=/);
  });
});
