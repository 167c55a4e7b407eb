import type { ClosingRow, LedgerAccount, LedgerRow } from '../../lib/commands';
import { formatCents } from '../../lib/money';
import { escapeHtml, pagesOfRows, printInFrame } from '../../lib/printFrame';
import reportStylesheet from './report.css?url';

// The book's A4 reports as documents of their own, printed through the
// off-screen frame with their heading row on every page.
//
// WebKitGTK prints a table's heading row on its first page only, so a report
// is cut into pages here: each page a table of its own with the heading row,
// its rows kept to one line (long texts end in an ellipsis) so that a page's
// rows always fit on an A4 landscape page.
export const LEDGER_ROWS_PER_PAGE = 25;
export const CLOSING_ROWS_PER_PAGE = 34;

function pagedTables(head: string, rows: string[], perPage: number, foot = ''): string {
  const pages = pagesOfRows(rows, perPage);
  return pages
    .map((page, k) => {
      const last = k === pages.length - 1;
      return (
        `<table class="rp-table${last ? '' : ' rp-page-break'}"><thead>${head}</thead>` +
        `<tbody>${page.join('')}</tbody>${last ? foot : ''}</table>`
      );
    })
    .join('');
}

function htmlDocument(title: string, bodyClass: string, content: string, stylesheet: string): string {
  return (
    '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    `<title>${escapeHtml(title)}</title>` +
    `<link rel="stylesheet" href="${escapeHtml(stylesheet)}">` +
    `</head><body class="${bodyClass}">${content}</body></html>`
  );
}

const cell = (text: string, cls = ''): string => `<td${cls ? ` class="${cls}"` : ''}>${escapeHtml(text)}</td>`;
// "-" for a side the line does not carry.
const side = (cents: number): string => (cents === 0 ? '-' : formatCents(cents));

export interface LedgerPrint {
  account: LedgerAccount | null;
  from: string;
  to: string;
  opening: number;
  closing: number;
  rows: LedgerRow[];
}

export function buildLedgerHtml(input: LedgerPrint, stylesheet: string = reportStylesheet): string {
  const title = input.account?.name ?? 'Account Ledger';
  const sub = input.account ? `${input.account.code ?? ''} | ${input.account.type.toUpperCase()}` : '';
  const rows = input.rows.map(
    (row) =>
      '<tr>' +
      cell(row.date) +
      cell(row.voucher_type) +
      cell(row.description ?? '') +
      cell(side(row.debit), 'rp-num') +
      cell(side(row.credit), 'rp-num') +
      cell(formatCents(row.running), 'rp-num rp-strong') +
      '</tr>',
  );
  const opening =
    '<tr class="rp-opening">' +
    cell(input.from) +
    cell('O.B.') +
    cell('Opening Balance / Brought Forward') +
    cell('-', 'rp-num') +
    cell('-', 'rp-num') +
    cell(formatCents(input.opening), 'rp-num rp-strong') +
    '</tr>';
  const head =
    '<tr><th class="rp-col-date">DATE</th><th class="rp-col-type">TYPE</th><th>DESCRIPTION</th>' +
    '<th class="rp-num rp-col-money">DEBIT</th><th class="rp-num rp-col-money">CREDIT</th>' +
    '<th class="rp-num rp-col-money">BALANCE</th></tr>';
  const content =
    '<div class="rp-head">' +
    `<div><div class="rp-title">${escapeHtml(title)}</div><div class="rp-sub rp-num">${escapeHtml(sub)}</div>` +
    `<div class="rp-sub">${escapeHtml(input.from)} to ${escapeHtml(input.to)}</div></div>` +
    `<div><div class="rp-sub">Closing Balance</div><div class="rp-closing rp-num">${formatCents(input.closing)}</div></div>` +
    '</div>' +
    pagedTables(
      head,
      [opening, ...(rows.length === 0 ? ['<tr><td colspan="6">No voucher details found.</td></tr>'] : rows)],
      LEDGER_ROWS_PER_PAGE,
    );
  return htmlDocument(title, 'rp-ledger', content, stylesheet);
}

export interface ClosingPrint {
  reportDate: string;
  rows: ClosingRow[];
  sum: number;
}

export function buildClosingHtml(input: ClosingPrint, stylesheet: string = reportStylesheet): string {
  const rows = input.rows.map(
    (row) => '<tr>' + cell(row.code ?? '') + cell(row.name) + cell(row.type) + cell(formatCents(row.closing), 'rp-num') + '</tr>',
  );
  const head =
    '<tr><th class="rp-col-code">CODE</th><th>ACCOUNT NAME</th><th class="rp-col-type">TYPE</th>' +
    '<th class="rp-num rp-col-money">CLOSING BALANCE</th></tr>';
  const content =
    '<div class="rp-head"><div class="rp-title">Closing Balance Report</div>' +
    `<div class="rp-sub">Report Date: ${escapeHtml(input.reportDate)}</div></div>` +
    pagedTables(
      head,
      rows.length === 0 ? ['<tr><td colspan="4">No accounts found</td></tr>'] : rows,
      CLOSING_ROWS_PER_PAGE,
      `<tfoot><tr class="rp-total"><td colspan="3">Total</td><td class="rp-num">${formatCents(input.sum)}</td></tr></tfoot>`,
    );
  return htmlDocument('Closing Balance Report', 'rp-closing-report', content, stylesheet);
}

// The desktop window sets A4 landscape in its dialog; a browser follows the
// document's @page rule.
export function printReport(html: string): Promise<void> {
  return printInFrame(html, { paper: 'a4-landscape', width: '297mm', height: '210mm', logPrefix: 'Report print failed:' });
}

export function reportStylesheetUrl(): string {
  return new URL(reportStylesheet, document.baseURI).href;
}
