import type { Branch, Company, RentalParty, RentalDealRecord } from '../lib/commands';
import { localDate, localDateTime } from '../lib/localTime';
import { formatPrefixed } from '../lib/money';
import { printInFrame } from '../lib/printFrame';
import { escapeHtml } from '../sales/receipt/receipt';
import agreementStylesheet from './agreement.css?url';

// The A4 rental agreement: a document of its own, printed through an
// off-screen frame on A4 portrait. One row per item in the hire and return
// tables; what is not known yet prints as a line to fill in by hand.

const BLANK_ID = '_'.repeat(16);
const BLANK_ADDRESS = '_'.repeat(32);
const BLANK_METER = '_'.repeat(10);
const BLANK_QTY = '_'.repeat(4);
const BLANK_DATE = '____/____/________';

const filled = (text: string | null | undefined): string => (text ?? '').trim();

// A party's cells; an absent party, or an absent value, prints blanks.
export function partyCells(party: RentalParty | null): { name: string; id: string; contact: string; address: string } {
  return {
    name: filled(party?.name).toUpperCase() || BLANK_ID,
    id: filled(party?.cnic) || BLANK_ID,
    contact: filled(party?.phone) || filled(party?.mobile) || BLANK_ID,
    address: filled(party?.address_line1) || BLANK_ADDRESS,
  };
}

export interface AgreementInput {
  deal: RentalDealRecord;
  company: Pick<Company, 'name' | 'address' | 'phone'> | null;
  branch: Pick<Branch, 'name' | 'address' | 'phone'> | null;
}

const cell = (text: string, cls = '') => `<td${cls ? ` class="${cls}"` : ''}>${escapeHtml(text)}</td>`;
const head = (texts: string[]) => `<thead><tr>${texts.map((t) => `<th>${escapeHtml(t)}</th>`).join('')}</tr></thead>`;
const meter = (value: number | null | undefined, blank: string) =>
  value === null || value === undefined ? blank : value.toLocaleString();

export function buildAgreementHtml({ deal, company, branch }: AgreementInput, stylesheet = agreementStylesheet): string {
  const companyName = filled(company?.name);
  const parties = [partyCells(deal.client), partyCells(deal.guarantor), partyCells(deal.witness)];
  const partyRow = (label: string, key: keyof ReturnType<typeof partyCells>, cls = '') =>
    `<tr class="${cls}"><th scope="row">${escapeHtml(label)}</th>` +
    parties.map((p, i) => cell(p[key], i === 0 && (key === 'name' || key === 'id') ? 'a-strong' : '')).join('') +
    '</tr>';

  const hire = deal.items
    .map(
      (item) =>
        '<tr>' +
        cell(filled(item.asset_name) || 'N/A', 'a-strong') +
        cell(filled(item.reg_number) || filled(item.identifier) || 'N/A') +
        cell((filled(item.rent_basis) || 'day').toUpperCase()) +
        cell(formatPrefixed(item.price_at_time), 'a-strong') +
        cell(localDateTime(item.time_out) || BLANK_DATE) +
        cell(meter(item.meter_out, '0000')) +
        '</tr>',
    )
    .join('');
  const closed = deal.status === 'closed';
  const back = deal.items
    .map(
      (item) =>
        '<tr>' +
        cell(filled(item.asset_name) || 'N/A') +
        cell(item.returned ? localDateTime(item.time_in) || BLANK_DATE : BLANK_DATE) +
        cell(item.returned ? meter(item.meter_in, BLANK_METER) : BLANK_METER) +
        cell(item.returned ? String(item.qty) : BLANK_QTY) +
        cell(formatPrefixed(0)) +
        cell(item.returned ? formatPrefixed(item.amount) : BLANK_METER, 'a-pay') +
        '</tr>',
    )
    .join('');

  return (
    '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    `<title>Rental Agreement #${deal.id}</title>` +
    `<link rel="stylesheet" href="${escapeHtml(stylesheet)}">` +
    '</head><body><div class="agreement">' +
    '<header class="a-header">' +
    '<div class="a-brand">' +
    `<div class="a-title">${escapeHtml(companyName || 'RENTAL SYSTEM')}</div>` +
    '<div class="a-tagline">Professional Rental Services</div>' +
    '</div>' +
    '<div class="a-office">' +
    '<div class="a-office-label">Branch Office</div>' +
    `<div class="a-office-name">${escapeHtml(filled(branch?.name) || 'Main Branch')}</div>` +
    `<div class="a-office-address">${escapeHtml(filled(branch?.address) || filled(company?.address))}</div>` +
    `<div class="a-office-phone">Ph: ${escapeHtml(filled(branch?.phone) || filled(company?.phone))}</div>` +
    '</div>' +
    '</header>' +
    '<div class="a-banner">RENTAL AGREEMENT &amp; LEGAL UNDERTAKING</div>' +
    '<div class="a-meta">' +
    `<div>AGREEMENT NO: <span class="a-number">#${deal.id}</span></div>` +
    `<div class="a-center">REF: <span class="a-ref">${escapeHtml(filled(deal.deal_name) || 'N/A')}</span></div>` +
    `<div class="a-right">DATE: <span class="a-date">${escapeHtml(localDate(deal.deal_date))}</span></div>` +
    '</div>' +
    '<div class="a-section">I. CONTRACTING PARTIES</div>' +
    '<table class="a-table a-parties">' +
    head(['PARTICULARS', 'HIRER (CLIENT)', 'GUARANTOR', 'WITNESS']) +
    '<tbody>' +
    partyRow('FULL NAME', 'name') +
    partyRow('CNIC / ID NO.', 'id') +
    partyRow('CONTACT NO.', 'contact') +
    partyRow('RES. ADDRESS', 'address', 'a-address') +
    '</tbody></table>' +
    '<div class="a-section">II. ASSET &amp; RENTAL SPECIFICATIONS (OUT)</div>' +
    '<table class="a-table a-centered a-hire">' +
    head(['ASSET DESCRIPTION', 'REG / SERIAL NO.', 'RENT BASIS', 'UNIT RATE', 'CHECK-OUT', 'METER START']) +
    `<tbody>${hire}</tbody></table>` +
    '<div class="a-section">III. RETURN &amp; CLOSING SETTLEMENT</div>' +
    '<table class="a-table a-centered a-return">' +
    head(['ASSET', 'RETURN DATE', 'METER IN (END)', 'TOTAL QTY', 'EXTRA CHARGES', 'FINAL PAYABLE']) +
    `<tbody>${back}</tbody>` +
    '<tfoot><tr><th colspan="5" scope="row">FINAL PAYABLE</th>' +
    cell(closed ? formatPrefixed(deal.total_amount) : BLANK_METER, 'a-pay a-total') +
    '</tr></tfoot></table>' +
    '<div class="a-terms"><div class="a-terms-title">TERMS &amp; CONDITIONS:</div>' +
    '<p>1. The Hirer acknowledges receiving the asset in good working condition. 2. Any damage during the rental ' +
    'period is the sole responsibility of the Hirer. 3. The Guarantor is equally liable for payments if the Hirer ' +
    'fails to clear dues. 4. Asset must be returned by the agreed date or late fees will apply.</p></div>' +
    '<div class="a-signs">' +
    '<div class="a-sign"><div class="a-stamp"></div><div class="a-line">HIRER SIGN &amp; THUMB</div></div>' +
    '<div class="a-sign"><div class="a-stamp"></div><div class="a-line">GUARANTOR SIGN &amp; THUMB</div></div>' +
    '<div class="a-sign"><div class="a-stamp a-stamp-plain"></div>' +
    `<div class="a-line">FOR ${escapeHtml(companyName.toUpperCase())}</div></div>` +
    '</div>' +
    '</div></body></html>'
  );
}

// Prints the agreement on A4 once its document has loaded and drawn. The
// frame is as wide as the page between its 12 mm margins.
export async function printAgreement(input: AgreementInput): Promise<void> {
  let html: string;
  try {
    html = buildAgreementHtml(input, new URL(agreementStylesheet, document.baseURI).href);
  } catch (error) {
    console.error('Agreement print failed:', error);
    return;
  }
  await printInFrame(html, { paper: 'a4-portrait', width: '186mm', height: '273mm', logPrefix: 'Agreement print failed:' });
}
