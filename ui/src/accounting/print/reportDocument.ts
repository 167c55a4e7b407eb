import type { ClosingRow, LedgerAccount, LedgerRow } from '../../lib/commands';
import { formatCents } from '../../lib/money';
import { escapeHtml, printInFrame } from '../../lib/printFrame';
import reportStylesheet from './report.css?url';

// The book's A4 reports as documents of their own, printed through the
// off-screen frame with their heading row repeated on every page.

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
  const rows = input.rows
    .map(
      (row) =>
        '<tr>' +
        cell(row.date) +
        cell(row.voucher_type) +
        cell(row.description ?? '') +
        cell(side(row.debit), 'rp-num') +
        cell(side(row.credit), 'rp-num') +
        cell(formatCents(row.running), 'rp-num rp-strong') +
        '</tr>',
    )
    .join('');
  const content =
    '<div class="rp-head">' +
    `<div><div class="rp-title">${escapeHtml(title)}</div><div class="rp-sub rp-num">${escapeHtml(sub)}</div>` +
    `<div class="rp-sub">${escapeHtml(input.from)} to ${escapeHtml(input.to)}</div></div>` +
    `<div><div class="rp-sub">Closing Balance</div><div class="rp-closing rp-num">${formatCents(input.closing)}</div></div>` +
    '</div>' +
    '<table class="rp-table"><thead><tr>' +
    '<th>DATE</th><th>TYPE</th><th>DESCRIPTION</th><th class="rp-num">DEBIT</th><th class="rp-num">CREDIT</th>' +
    '<th class="rp-num">BALANCE</th></tr></thead><tbody>' +
    '<tr class="rp-opening">' +
    cell(input.from) +
    cell('O.B.') +
    cell('Opening Balance / Brought Forward') +
    cell('-', 'rp-num') +
    cell('-', 'rp-num') +
    cell(formatCents(input.opening), 'rp-num rp-strong') +
    '</tr>' +
    (input.rows.length === 0 ? '<tr><td colspan="6">No voucher details found.</td></tr>' : rows) +
    '</tbody></table>';
  return htmlDocument(title, 'rp-ledger', content, stylesheet);
}

export interface ClosingPrint {
  reportDate: string;
  rows: ClosingRow[];
  sum: number;
}

export function buildClosingHtml(input: ClosingPrint, stylesheet: string = reportStylesheet): string {
  const rows = input.rows
    .map(
      (row) =>
        '<tr>' + cell(row.code ?? '') + cell(row.name) + cell(row.type) + cell(formatCents(row.closing), 'rp-num') + '</tr>',
    )
    .join('');
  const content =
    '<div class="rp-head"><div class="rp-title">Closing Balance Report</div>' +
    `<div class="rp-sub">Report Date: ${escapeHtml(input.reportDate)}</div></div>` +
    '<table class="rp-table"><thead><tr><th>CODE</th><th>ACCOUNT NAME</th><th>TYPE</th>' +
    '<th class="rp-num">CLOSING BALANCE</th></tr></thead><tbody>' +
    (input.rows.length === 0 ? '<tr><td colspan="4">No accounts found</td></tr>' : rows) +
    '</tbody><tfoot><tr class="rp-total"><td colspan="3">Total</td>' +
    `<td class="rp-num">${formatCents(input.sum)}</td></tr></tfoot></table>`;
  return htmlDocument('Closing Balance Report', 'rp-closing-report', content, stylesheet);
}

// Reports go on the printer's usual paper; their @page rule asks for A4.
export function printReport(html: string): Promise<void> {
  return printInFrame(html, { paper: 'usual', width: '297mm', height: '210mm', logPrefix: 'Report print failed:' });
}

export function reportStylesheetUrl(): string {
  return new URL(reportStylesheet, document.baseURI).href;
}
