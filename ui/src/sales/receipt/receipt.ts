import type { InvoiceFigures } from '../../lib/commands';
import { escapeHtml, printInFrame, printWithoutDialog } from '../../lib/printFrame';
import { barRuns, code128Modules } from '../../lib/symbols';
import { loadAppInfo } from '../../shell/appInfo';
import { formatMoney, roundCent } from '../../lib/money';
import receiptStylesheet from './receipt.css?url';

// The 80 mm receipt: one self-contained document printed through an
// off-screen frame (lib/printFrame), so it carries no script, no <style>
// element and no style attribute: its look comes from a stylesheet of our own
// origin and the barcode is plain SVG shapes.

export interface ReceiptLine {
  name: string;
  qty: number;
  price: number;
  tax: number;
  discount: number;
  isReplace?: boolean;
  isReturn?: boolean;
}

export interface ReceiptParty {
  name?: string | null;
  address?: string | null;
  phone?: string | null;
}

export interface ReceiptInput {
  invoiceNumber: string;
  at: Date;
  customerName: string | null; // null/blank → "Walk-in Customer"
  lines: ReceiptLine[]; // cart order, qty signed (negative on return lines)
  figures: InvoiceFigures; // the stored figures
  paid: number;
  balance: number;
  change: number;
  refund: number; // money handed back by a return; 0 prints no line
  quotation: boolean;
  deliverDate: string; // "" → TYPE: TAKEAWAY
  company: ReceiptParty | null;
  branch: ReceiptParty | null; // the first branch
}

export interface ReceiptMaker {
  credit: string;
  web: string;
  phone: string;
}

export interface ReceiptOptions {
  // Address of the receipt's stylesheet; printing passes an absolute one so
  // the written frame finds it whatever its own address is.
  stylesheet?: string;
}

export { escapeHtml };

const finite = (value: number): number => (Number.isFinite(value) ? value : 0);

// Amounts are written as on every sales screen: "1,234.50".
export const money = formatMoney;

const filled = (text: string | null | undefined): string => (text ?? '').trim();

const firstFilled = (...texts: (string | null | undefined)[]): string => {
  for (const text of texts) {
    if (filled(text) !== '') return filled(text);
  }
  return '';
};

// Code 128 modules per barcode, drawn as plain SVG shapes so the document
// holds only geometry and presentation attributes.
const MODULE_WIDTH = 1.5;
const BAR_HEIGHT = 30;

export function barcodeSvg(value: string): string {
  const modules = code128Modules(value);
  if (modules === null) {
    console.error('Barcode generation error:', `no bars for ${JSON.stringify(value)}`);
    return '';
  }
  const bars = barRuns(modules).map(
    ([at, run]) => `<rect x="${at * MODULE_WIDTH}" y="0" width="${run * MODULE_WIDTH}" height="${BAR_HEIGHT}"/>`,
  );
  const width = modules.length * MODULE_WIDTH;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" class="r-barcode-svg" width="${width}" height="${BAR_HEIGHT}" ` +
    `viewBox="0 0 ${width} ${BAR_HEIGHT}" role="img" aria-label="${escapeHtml(value)}">` +
    `<g fill="#000000">${bars.join('')}</g></svg>`
  );
}

export type ReceiptStatus = 'QUOTATION' | 'PAID' | 'PARTIAL' | 'UNPAID';

export function receiptStatus(quotation: boolean, paid: number, netTotal: number): ReceiptStatus {
  if (quotation) return 'QUOTATION';
  if (paid >= netTotal && netTotal > 0) return 'PAID';
  if (paid > 0) return 'PARTIAL';
  return 'UNPAID';
}

function row(label: string, value: string, extraClass = ''): string {
  const cls = extraClass === '' ? 'r-row' : `r-row ${extraClass}`;
  return `<div class="${cls}"><span class="r-row-label">${escapeHtml(label)}</span><span class="r-row-value">${escapeHtml(value)}</span></div>`;
}

// Characters the three figures of a line may take beside its name: a line of
// 72 mm holds about 37 at the item size, and the name keeps at least 8.
const FIGURES_BESIDE_NAME = 26;

// A line's columns never touch and its figures are never cut or shrunk: the
// name wraps, and figures too wide to stand beside it go on a row of their
// own under it, wrapping between figures, never inside one.
function itemRow(line: ReceiptLine): string {
  const qty = finite(line.qty);
  const price = finite(line.price);
  const returned = qty < 0;
  const name = (filled(line.name) === '' ? 'ITEM' : filled(line.name)).toUpperCase() + (returned ? ' (R)' : '');
  const qtyText = returned ? `(${Math.abs(qty)})` : String(qty);
  const rate = money(price);
  const total = money(qty * price);
  if (qtyText.length + rate.length + total.length <= FIGURES_BESIDE_NAME) {
    return (
      '<tr>' +
      `<td class="c-item">${escapeHtml(name)}</td>` +
      `<td class="c-qty">${escapeHtml(qtyText)}</td>` +
      `<td class="c-rate">${rate}</td>` +
      `<td class="c-total">${total}</td>` +
      '</tr>'
    );
  }
  return (
    '<tr class="r-long">' +
    `<td class="c-item" colspan="4">${escapeHtml(name)}</td>` +
    '</tr><tr class="r-long-figures">' +
    '<td colspan="4"><div class="c-figures">' +
    `<span class="c-qty">${escapeHtml(qtyText)}</span>` +
    `<span class="c-rate">${rate}</span>` +
    `<span class="c-total">${total}</span>` +
    '</div></td></tr>'
  );
}

export function buildReceiptHtml(input: ReceiptInput, maker: ReceiptMaker, options: ReceiptOptions = {}): string {
  const figures = input.figures;
  const company = input.company ?? {};
  const branch = input.branch ?? {};
  const number = filled(input.invoiceNumber).replace(/^#/, '');

  const companyName = (filled(company.name) || 'COMPANY NAME').toUpperCase();
  const branchName = (filled(branch.name) || 'MAIN BRANCH').toUpperCase();
  const address = (firstFilled(branch.address, company.address) || 'Address not set').toUpperCase();
  const phone = firstFilled(branch.phone, company.phone) || 'N/A';
  const customer = (filled(input.customerName) || 'Walk-in Customer').toUpperCase();
  const date = input.at.toLocaleDateString();
  const time = input.at.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });

  let replacement = 0;
  for (const line of input.lines) {
    if (line.isReplace === true) replacement += finite(line.qty) * finite(line.price);
  }

  const summary: string[] = [row('Subtotal:', money(figures.salesAmount))];
  if (roundCent(figures.returnedAmount) > 0) summary.push(row('Return Amount:', `- ${money(figures.returnedAmount)}`));
  if (roundCent(replacement) > 0) summary.push(row('Replacement:', money(replacement)));
  if (roundCent(figures.discountAmount) !== 0) summary.push(row('Item Discount:', `- ${money(figures.discountAmount)}`));
  if (roundCent(figures.taxAmount) !== 0) summary.push(row('Item Tax:', `+ ${money(figures.taxAmount)}`));
  if (roundCent(figures.billDiscount) > 0) summary.push(row('Discount:', `- ${money(figures.billDiscount)}`));
  if (roundCent(figures.billTax) !== 0) summary.push(row('Bill Tax:', `+ ${money(figures.billTax)}`));

  const status = receiptStatus(input.quotation, finite(input.paid), figures.netTotal);
  const deliver = filled(input.deliverDate);
  const stylesheet = options.stylesheet ?? receiptStylesheet;

  return (
    '<!DOCTYPE html>' +
    '<html lang="en"><head><meta charset="utf-8">' +
    `<title>Receipt #${escapeHtml(number)}</title>` +
    `<link rel="stylesheet" href="${escapeHtml(stylesheet)}">` +
    '</head><body><div class="receipt">' +
    '<header class="r-head">' +
    `<div class="r-company">${escapeHtml(companyName)}</div>` +
    `<div class="r-branch">${escapeHtml(branchName)}</div>` +
    `<div class="r-address">${escapeHtml(address)}</div>` +
    `<div class="r-phone">${escapeHtml(phone)}</div>` +
    '</header>' +
    '<hr class="r-dash">' +
    '<div class="r-info">' +
    `<div class="r-cell"><div class="r-label">INVOICE NO:</div><div class="r-value r-number">#${escapeHtml(number)}</div></div>` +
    `<div class="r-cell r-right"><div class="r-label">DATE:</div><div class="r-value r-date">${escapeHtml(date)}</div></div>` +
    `<div class="r-cell"><div class="r-label">CUSTOMER:</div><div class="r-value r-customer">${escapeHtml(customer)}</div></div>` +
    `<div class="r-cell r-right"><div class="r-label">TIME:</div><div class="r-value r-time">${escapeHtml(time)}</div></div>` +
    '</div>' +
    `<div class="r-barcode">${barcodeSvg(number)}</div>` +
    '<hr class="r-dash">' +
    '<table class="r-items"><thead><tr>' +
    '<th class="c-item">ITEM</th><th class="c-qty">QTY</th><th class="c-rate">RATE</th><th class="c-total">TOTAL</th>' +
    `</tr></thead><tbody>${input.lines.map(itemRow).join('')}</tbody></table>` +
    '<hr class="r-thick">' +
    `<div class="r-summary">${summary.join('')}</div>` +
    `<div class="r-net">${row('NET TOTAL', `Rs ${money(figures.netTotal)}`)}</div>` +
    '<div class="r-pay">' +
    row('PAID CASH:', `Rs ${money(input.paid)}`) +
    row('BALANCE:', `Rs ${money(input.balance)}`) +
    row('CHANGE:', `Rs ${money(input.change)}`) +
    (roundCent(finite(input.refund)) > 0 ? row('REFUND:', `Rs ${money(input.refund)}`, 'r-refund') : '') +
    '</div>' +
    '<div class="r-status">' +
    `<span class="r-type">${escapeHtml(deliver === '' ? 'TYPE: TAKEAWAY' : `DELIVERY: ${deliver}`)}</span>` +
    `<span class="r-state">STATUS: ${status}</span>` +
    '</div>' +
    '<div class="r-thanks">THANK YOU FOR SHOPPING!</div>' +
    '<footer class="r-maker">' +
    '<div class="r-by">SOFTWARE DEVELOPED BY</div>' +
    `<div class="r-maker-name">${escapeHtml(filled(maker.credit).toUpperCase())}</div>` +
    '<div class="r-contact">' +
    `<span class="r-symbol">\u{1F310}</span> <b>${escapeHtml(filled(maker.web))}</b>` +
    ' <span class="r-sep">|</span> ' +
    `<span class="r-symbol">\u{1F4DE}</span> <b>${escapeHtml(filled(maker.phone))}</b>` +
    '</div></footer>' +
    '</div></body></html>'
  );
}

// A desktop printer chosen in the settings: the window prints there on this
// roll with no dialog.
export interface PrintTarget {
  printer: string;
  paper: 80 | 58;
}

async function receiptDocument(input: ReceiptInput): Promise<string> {
  const info = await loadAppInfo();
  return buildReceiptHtml(
    input,
    { credit: info.makerCredit ?? '', web: info.makerWeb ?? '', phone: info.makerPhone ?? '' },
    { stylesheet: new URL(receiptStylesheet, document.baseURI).href },
  );
}

// Prints through the off-screen frame and the print dialog on the 80 mm
// roll. A failure is logged; the sale it belongs to is already stored either
// way, and the cashier sees the dialog (or its absence) for themselves.
export async function printReceipt(input: ReceiptInput): Promise<void> {
  let html: string;
  try {
    html = await receiptDocument(input);
  } catch (error) {
    console.error('Receipt print failed:', error);
    return;
  }
  await printInFrame(html, { paper: 'receipt-80mm', width: '80mm', height: '200mm', logPrefix: 'Receipt print failed:' });
}

// The same document to the chosen desktop printer, no dialog (the window
// only). Rejects with the reason when it did not print: nobody sees a
// dialog, so the caller must show it.
export async function printReceiptTo(input: ReceiptInput, target: PrintTarget): Promise<void> {
  const html = await receiptDocument(input);
  await printWithoutDialog(html, { kind: target.paper === 58 ? 'receipt-58mm' : 'receipt-80mm' }, target.printer);
}
