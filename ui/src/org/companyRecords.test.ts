import { describe, expect, it } from 'vitest';
import { chooseActiveBranch, confirmBranch, newBranchForm, parseDecimal, type Branch } from './companyRecords';

const branch = (id: number, name: string): Branch => ({ ...newBranchForm(), id, company_id: 1, name });
const list = [branch(1, 'Main'), branch(2, 'North'), branch(3, 'South')];

describe('chooseActiveBranch', () => {
  it.each([
    { stored: null, expected: 1, why: 'nothing remembered: the first' },
    { stored: 2, expected: 2, why: 'the remembered branch' },
    { stored: 99, expected: 1, why: 'a remembered branch that is gone: the first' },
  ])('$why', ({ stored, expected }) => {
    expect(chooseActiveBranch(list, stored)?.id).toBe(expected);
  });

  it('gives none for an empty list', () => {
    expect(chooseActiveBranch([], 2)).toBeNull();
  });

  it('matches ids beyond 32 bits, as new branches get', () => {
    const big = branch(1765800000123, 'New');
    expect(chooseActiveBranch([...list, big], 1765800000123)).toBe(big);
  });
});

describe('confirmBranch', () => {
  it('refuses an empty name and changes nothing', () => {
    for (const name of ['', '   ', null]) {
      expect(confirmBranch(list, { ...newBranchForm(), name }, null)).toEqual({ error: 'Branch Name is required' });
    }
  });

  it('appends a new branch with the defaults, the current milliseconds as id and company 1', () => {
    const result = confirmBranch(list, { ...newBranchForm(), name: 'Lahore' }, null, 1765800000123);
    if (!('branches' in result)) throw new Error('refused');
    expect(result.branches.slice(0, 3)).toEqual(list);
    expect(result.branches[3]).toMatchObject({
      id: 1765800000123,
      company_id: 1,
      name: 'Lahore',
      type: 'Retail',
      country: 'Pakistan',
      currency: 'PKR',
      default_tax: 18,
      is_active: true,
      code: '',
    });
  });

  it('replaces the edited branch in place, keeping its id', () => {
    const { id: _id, company_id: _c, ...fields } = list[1];
    void _id;
    void _c;
    const result = confirmBranch(list, { ...fields, name: 'North 2', is_active: false }, 2);
    if (!('branches' in result)) throw new Error('refused');
    expect(result.branches.map((b) => b.id)).toEqual([1, 2, 3]);
    expect(result.branches[1]).toMatchObject({ id: 2, name: 'North 2', is_active: false });
  });
});

describe('parseDecimal', () => {
  it.each([
    ['17.5', 17.5],
    ['18', 18],
    ['', null],
    ['  ', null],
    ['abc', null],
  ])('%j gives %j', (text, expected) => {
    expect(parseDecimal(text)).toBe(expected);
  });
});
