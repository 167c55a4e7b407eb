import { escapeHtml } from '../../sales/receipt/receipt';
import printStylesheet from './print-a4.css?url';
import { pagesOfRows, printDocument } from '../../lib/printFrame';
import { ROWS_PER_A4 } from './stockModel';

// A4 documents (the stock summary, the audit report) printed through an
// off-screen frame as the receipt is: the frame inherits the pages'
// Content-Security-Policy, so the document has no script and no inline style,
// only the stylesheet of our own origin. WebKitGTK prints a long table as one
// strip cut into pages and does not repeat its <thead>, so the rows are laid
// out a page at a time: each page is its own table with the heading row, and
// the next begins on a new sheet.

export interface A4Table {
  title: string;
  subtitle?: string;
  aside?: string[]; // right of the title: branch, date
  headings: string[];
  rows: string[][]; // plain texts, escaped here
  numeric?: number[]; // the columns set right
  footerHtml?: string; // trusted markup of our own (signature blocks)
  darkHead?: boolean;
}

export function buildA4Html(doc: A4Table, stylesheet: string): string {
  const numeric = new Set(doc.numeric ?? []);
  const cell = (tag: 'th' | 'td', text: string, column: number) =>
    `<${tag}${numeric.has(column) ? ' class="num"' : ''}>${escapeHtml(text)}</${tag}>`;
  const head = doc.headings.map((h, i) => cell('th', h, i)).join('');
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<title>${escapeHtml(doc.title)}</title>` +
    `<link rel="stylesheet" href="${escapeHtml(stylesheet)}"></head><body>` +
    '<header class="a4-head"><div>' +
    `<h1>${escapeHtml(doc.title)}</h1>` +
    (doc.subtitle ? `<div class="a4-sub">${escapeHtml(doc.subtitle)}</div>` : '') +
    '</div><div class="a4-aside">' +
    (doc.aside ?? []).map((line) => `<div>${escapeHtml(line)}</div>`).join('') +
    '</div></header>' +
    pagesOfRows(doc.rows, ROWS_PER_A4)
      .map(
        (rows, page) =>
          `<table class="a4-table${doc.darkHead ? ' is-dark' : ''}${page > 0 ? ' a4-next-page' : ''}"><thead><tr>` +
          head +
          '</tr></thead><tbody>' +
          rows.map((row) => `<tr>${row.map((text, i) => cell('td', text, i)).join('')}</tr>`).join('') +
          '</tbody></table>',
      )
      .join('') +
    (doc.footerHtml ?? '') +
    '</body></html>'
  );
}

// The shared off-screen print frame, on A4 portrait: the window lays the
// pages out on A4 whatever the printer's usual paper is. A failure is thrown
// to the screen, which shows it.
export async function printA4(doc: A4Table): Promise<void> {
  await printDocument({
    html: buildA4Html(doc, new URL(printStylesheet, document.baseURI).href),
    paper: { kind: 'a4-portrait' },
    frameWidth: '210mm',
    frameHeight: '297mm',
    printDelayMs: 200,
  });
}
