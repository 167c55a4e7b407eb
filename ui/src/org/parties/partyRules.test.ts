import { describe, expect, it } from 'vitest';
import type { PartyRow } from '../../lib/commands';
import { InvokeError } from '../../lib/invoke';
import {
  addedCustomer,
  chosenGroup,
  customerSaveError,
  groupChoices,
  partyFormOf,
  partyInput,
  partySaveError,
  toggleType,
  typesOf,
  type StoredGroup,
} from './partyRules';

const groups: StoredGroup[] = [
  { id: 7, name: 'Wholesale', company_id: 'customer' },
  { id: 6, name: 'Drivers', company_id: 'employee' },
  { id: 5, name: 'Importers', company_id: 'supplier' },
];

describe('party types', () => {
  it('reads the stored comma-joined list', () => {
    const cases: [string | null, string[]][] = [
      ['customer,supplier', ['customer', 'supplier']],
      ['supplier, customer', ['supplier', 'customer']],
      ['customer,customer', ['customer']],
      ['customer,admin,', ['customer']],
      ['', []],
      [null, []],
    ];
    for (const [stored, types] of cases) expect(typesOf(stored), String(stored)).toEqual(types);
  });

  it('keeps the order ticked and unticks', () => {
    let ticked = toggleType([], 'supplier');
    ticked = toggleType(ticked, 'customer');
    expect(ticked).toEqual(['supplier', 'customer']);
    expect(toggleType(ticked, 'supplier')).toEqual(['customer']);
  });
});

describe('primary group choice', () => {
  it('offers the groups of the ticked types only', () => {
    expect(groupChoices(groups, ['customer', 'supplier'])).toEqual([
      { id: 7, label: 'Wholesale (CUSTOMER)' },
      { id: 5, label: 'Importers (SUPPLIER)' },
    ]);
    expect(groupChoices(groups, [])).toEqual([]);
  });

  it("keeps an edited party's group that the dialog did not load", () => {
    const old = { id: 2, name: 'Old Route' };
    expect(groupChoices(groups, ['employee'], old).map((g) => g.id)).toEqual([6, 2]);
    expect(chosenGroup(2, groupChoices(groups, [], old))).toBe(2);
    // A loaded group is offered by its type as usual.
    expect(groupChoices(groups, ['employee'], { id: 7, name: 'Wholesale' }).map((g) => g.id)).toEqual([6]);
  });

  it('drops a chosen group once its type is unticked', () => {
    const offered = groupChoices(groups, ['employee']);
    const cases: [number | null, number | null][] = [
      [6, 6],
      [7, null], // a customer group while only "employee" is ticked
      [99, null], // a deleted group
      [null, null],
    ];
    for (const [team, kept] of cases) expect(chosenGroup(team, offered), String(team)).toBe(kept);
  });
});

describe('party dialog record', () => {
  it('starts an edit from the row, blanks for missing values', () => {
    const row: PartyRow = {
      id: 3,
      name: 'Asha',
      job_title: null,
      email: 'asha@example.com',
      phone: '0300',
      mobile: null,
      cnic: null,
      address_line1: 'Mall Road',
      address_line2: null,
      city: 'Lahore',
      state: null,
      team_id: 7,
      is_active: false,
      branch_id: 2,
      group_name: 'Wholesale',
      all_roles: 'customer',
    };
    const form = partyFormOf(row);
    expect(form).toMatchObject({ name: 'Asha', job_title: '', email: 'asha@example.com', mobile: '', city: 'Lahore' });
    expect(partyInput(form, ['customer'], 7, false, 3)).toMatchObject({
      id: 3,
      types: ['customer'],
      team_id: 7,
      is_active: false,
      name: 'Asha',
    });
    expect(partyFormOf(null).name).toBe('');
  });
});

describe('save failure texts', () => {
  const cases: [unknown, string, string][] = [
    [
      new InvokeError('Duplicate Email: This email is already registered to another user.', 400),
      'Duplicate Email: This email is already registered to another user.',
      'Duplicate Email: This email is already registered to another user.',
    ],
    [
      new InvokeError('This email is already taken. Please leave it blank or use a different one.', 400),
      'This email is already taken. Please leave it blank or use a different one.',
      'This email is already taken. Please leave it blank or use a different one.',
    ],
    [new InvokeError('disk I/O error', 500), 'Database Error: disk I/O error', 'Failed to save customer record.'],
    [new TypeError('Failed to fetch'), 'Database Error: Failed to fetch', 'Failed to save customer record.'],
  ];
  it('shows the program refusal as it is, other failures plainly', () => {
    for (const [error, party, customer] of cases) {
      expect(partySaveError(error)).toBe(party);
      expect(customerSaveError(error)).toBe(customer);
    }
  });
});

describe('quick customer record', () => {
  it('is usable as the invoice customer', () => {
    const added = addedCustomer({
      id: 12,
      name: 'Bilal',
      email: null,
      phone: null,
      city: 'Multan',
      address_line1: 'Street 4',
      role_type: 'customer',
      branch_id: 2,
    });
    expect(added).toMatchObject({ id: 12, name: 'Bilal', phone: '', address: 'Street 4', email: null, branch_id: 2 });
  });
});
