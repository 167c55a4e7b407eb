import { escapeHtml } from '../../sales/receipt/receipt';
import printStylesheet from './print-a4.css?url';
import { ROWS_PER_A4 } from './stockModel';

// A4 documents (the stock summary, the audit report) printed through an
// off-screen frame as the receipt is: the frame inherits the pages'
// Content-Security-Policy, so the document has no script and no inline style,
// only the stylesheet of our own origin. WebKitGTK prints a long table as one
// strip cut into pages and does not repeat its <thead>, so the rows are laid
// out a page at a time: each page is its own table with the heading row, and
// the next begins on a new sheet. No paper is asked for: the printer keeps
// its usual paper.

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

// The rows of each printed page (one empty page when there are none).
function pagesOf(rows: string[][]): string[][][] {
  const pages: string[][][] = [];
  for (let at = 0; at < rows.length; at += ROWS_PER_A4) pages.push(rows.slice(at, at + ROWS_PER_A4));
  return pages.length > 0 ? pages : [[]];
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
    pagesOf(doc.rows)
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

const PRINT_DELAY_MS = 200;
const REMOVE_DELAY_MS = 500;
const LOAD_LIMIT_MS = 5000;

// The frame stays on the page while the system print dialog is open and is
// removed afterwards. A failure is thrown to the screen, which shows it.
export async function printA4(doc: A4Table): Promise<void> {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.setAttribute('data-print', 'a4');
  frame.tabIndex = -1;
  // Off-screen but laid out: a frame with no size prints blank.
  Object.assign(frame.style, { position: 'fixed', left: '-10000px', top: '0', width: '210mm', height: '297mm', border: '0' });
  document.body.appendChild(frame);
  try {
    const view = frame.contentWindow;
    const written = frame.contentDocument;
    if (!view || !written) throw new Error('the print frame has no document');
    written.open();
    written.write(buildA4Html(doc, new URL(printStylesheet, document.baseURI).href));
    written.close();
    if (written.readyState !== 'complete') {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, LOAD_LIMIT_MS);
        frame.addEventListener('load', () => {
          clearTimeout(timer);
          resolve();
        }, { once: true });
      });
    }
    await new Promise((resolve) => setTimeout(resolve, PRINT_DELAY_MS));
    view.focus();
    view.print();
    await new Promise((resolve) => setTimeout(resolve, REMOVE_DELAY_MS));
  } finally {
    frame.remove();
  }
}
