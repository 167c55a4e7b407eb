import { describe, expect, it } from 'vitest';
import type { DealItem, RentalParty, RentalAsset, RentalDealRecord } from '../lib/commands';
import { buildAgreementHtml, partyCells } from './agreement';
import { addAsset, assetFormOf, assetInputOf, EMPTY_DEAL, NO_CLIENT, reportFilter } from './rentalModel';

const party = (more: Partial<RentalParty>): RentalParty => ({
  id: 1,
  name: 'Omar Farooq',
  username: 'omar',
  phone: null,
  mobile: null,
  email: null,
  cnic: null,
  address_line1: null,
  is_active: true,
  ...more,
});

const item = (more: Partial<DealItem>): DealItem => ({
  id: 1,
  asset_id: 1,
  asset_name: 'Crane',
  reg_number: 'LHR-1234',
  brand: '',
  identifier: null,
  rent_basis: 'day',
  price_at_time: 1000,
  qty: 2,
  amount: 2000,
  meter_out: 120,
  meter_in: null,
  current_meter: 300,
  time_out: '2026-03-01T04:00:00.000Z',
  time_in: null,
  returned: false,
  ...more,
});

const deal = (more: Partial<RentalDealRecord>): RentalDealRecord => ({
  id: 42,
  deal_name: 'Bridge <Site>',
  deal_date: '2026-03-01T04:00:00.000Z',
  status: 'open',
  client: party({ cnic: '35202-1111111-1', phone: '0300-1', address_line1: 'House 1' }),
  guarantor: null,
  witness: party({ name: 'Zaid', mobile: '0321-9' }),
  total_amount: 2000,
  supplier_cost: 1400,
  profit: 600,
  items: [item({})],
  ...more,
});

// The cells of each body row of the table with the given class.
function tableRows(html: string, table: string): string[][] {
  const body = new RegExp(`<table class="[^"]*${table}[^"]*">.*?<tbody>(.*?)</tbody>`).exec(html)?.[1] ?? '';
  return [...body.matchAll(/<tr[^>]*>(.*?)<\/tr>/g)].map((row) =>
    [...row[1].matchAll(/<t[dh][^>]*>(.*?)<\/t[dh]>/g)].map((c) => c[1]),
  );
}

describe('the A4 agreement', () => {
  const company = { name: 'Hire Hub', address: 'Mall Road', phone: '042-1' };

  it('prints the deal’s own reference, one row per item and the meter of check-out', () => {
    const html = buildAgreementHtml({
      deal: deal({ items: [item({}), item({ id: 2, asset_name: 'Drill', reg_number: '', identifier: 'SN-9', meter_out: null, rent_basis: 'hour' })] }),
      company,
      branch: null,
    });
    expect(html).toContain('REF: <span class="a-ref">Bridge &lt;Site&gt;</span>');
    expect(html).toContain('#42');
    const hire = tableRows(html, 'a-hire');
    expect(hire).toHaveLength(2);
    expect(hire[0][0]).toBe('Crane');
    expect(hire[0][2]).toBe('DAY');
    expect(hire[0][5]).toBe('120'); // the reading at check-out, not the asset's present one
    expect(hire[1].slice(1, 3)).toEqual(['SN-9', 'HOUR']);
    expect(hire[1][5]).toBe('0000');
    expect(tableRows(html, 'a-return')).toHaveLength(2);
  });

  it('leaves lines to fill in while items are out, with no year printed in advance', () => {
    const html = buildAgreementHtml({ deal: deal({}), company, branch: null });
    const [row] = tableRows(html, 'a-return');
    expect(row[1]).toBe('____/____/________');
    expect(row[2]).toBe('__________');
    expect(row[3]).toBe('____');
    expect(html).not.toMatch(/\/20\d\d</);
    expect(html).toMatch(/FINAL PAYABLE<\/th><td class="a-pay a-total">__________</);
  });

  it('prints the return of a closed deal item by item, with its final bill', () => {
    const html = buildAgreementHtml({
      deal: deal({ status: 'closed', total_amount: 2500, items: [item({ returned: true, meter_in: 180, time_in: '2026-03-03T04:00:00.000Z', qty: 2, amount: 2500 })] }),
      company,
      branch: { name: 'Gulberg', address: null, phone: '042-2' },
    });
    const [row] = tableRows(html, 'a-return');
    expect(row[2]).toBe('180');
    expect(row[3]).toBe('2');
    expect(row[5]).toMatch(/^Rs\. 2,?500\.00$/);
    expect(html).toMatch(/a-total">Rs\. 2,?500\.00</);
    expect(html).toContain('Gulberg');
    expect(html).toContain('Mall Road'); // the company's address when the branch has none
    expect(html).toContain('FOR HIRE HUB');
  });

  it('prints blanks for a party without an ID number, phone or address, and for no party', () => {
    expect(partyCells(party({}))).toEqual({
      name: 'OMAR FAROOQ',
      id: '_'.repeat(16),
      contact: '_'.repeat(16),
      address: '_'.repeat(32),
    });
    expect(partyCells(party({ mobile: '0321-9' })).contact).toBe('0321-9');
    expect(partyCells(null).name).toBe('_'.repeat(16));
    const parties = tableRows(buildAgreementHtml({ deal: deal({}), company, branch: null }), 'a-parties');
    expect(parties[0]).toEqual(['FULL NAME', 'OMAR FAROOQ', '_'.repeat(16), 'ZAID']);
  });
});

describe('the rental forms and filters', () => {
  it('sends the report filter of the address, and no request for an address that names no client', () => {
    expect(reportFilter({ search: ' khan ', from: '2026-03-01', to: '' }, undefined)).toEqual({
      search: 'khan',
      from: '2026-03-01',
    });
    expect(reportFilter({ search: '', from: '', to: '' }, '7')).toEqual({ clientId: 7 });
    for (const bad of ['0', 'x', '7; drop', '1.5']) expect(reportFilter({ search: '', from: '', to: '' }, bad)).toBe(NO_CLIENT);
  });

  it('adds an asset once, daily and out from now', () => {
    const asset = { id: 5, name: 'Crane', reg_number: 'LHR-1' } as RentalAsset;
    const now = new Date(2026, 2, 7, 9, 5);
    const once = addAsset(EMPTY_DEAL, asset, now);
    expect(once.items).toEqual([
      { asset_id: 5, name: 'Crane', reg_number: 'LHR-1', rent_basis: 'day', checkout_date: '2026-03-07', checkout_time: '09:05', returned: false },
    ]);
    expect(addAsset(once, asset, now)).toBe(once);
  });

  it('sends an empty serial as none and the numbers as typed', () => {
    const form = { ...assetFormOf(null), name: 'Crane', identifier: '  ', rate_daily: '1,000' };
    const input = assetInputOf(form);
    expect(input.identifier).toBeNull();
    expect(input.rate_daily).toBe('1,000'); // the core refuses it in the dialog's words
    expect(input.category).toBe('machine');
  });
});
