// The company and branch records as the screens hold them, and the small
// rules around them that need no React: defaults, the active-branch choice,
// the branch dialog's confirmation.

import type { Branch, Company } from '../lib/commands';

// The records as the program sends and takes them.
export type { Branch, Company };

// The company before (or without) a stored row.
export function defaultCompany(): Company {
  return {
    id: 1,
    name: '',
    legal_name: '',
    company_code: '',
    industry: '',
    ownership: '',
    founded_year: '',
    ntn: '',
    strn: '',
    is_active: true,
    filer_status: '',
    currency: 'PKR',
    default_tax: 18,
    fiscal_year: '',
    email: '',
    phone: '',
    support_phone: '',
    website: '',
    address: '',
    logo: '',
  };
}

// The branch dialog's fields before anything is typed; id and company_id are
// given on confirmation.
export type BranchForm = Omit<Branch, 'id' | 'company_id'>;

export function newBranchForm(): BranchForm {
  return {
    name: '',
    code: '',
    type: 'Retail',
    address: '',
    city: '',
    state: '',
    country: 'Pakistan',
    postal_code: '',
    manager: '',
    phone: '',
    email: '',
    currency: 'PKR',
    default_tax: 18,
    is_active: true,
    notes: '',
  };
}

// A number field's text read as a decimal; empty or non-numeric gives none.
export function parseDecimal(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : null;
}

// The remembered branch when it still exists, else the first; none for an
// empty list.
export function chooseActiveBranch(branches: Branch[], storedId: number | null): Branch | null {
  if (branches.length === 0) return null;
  const match = storedId === null ? undefined : branches.find((b) => b.id === storedId);
  return match ?? branches[0];
}

export type ConfirmResult = { error: string } | { branches: Branch[] };

// The dialog's confirmation: a name is required; an edit replaces the branch
// with that id, a new branch is appended with the current milliseconds as id.
export function confirmBranch(
  branches: Branch[],
  form: BranchForm,
  editingId: number | null,
  now: number = Date.now(),
): ConfirmResult {
  if ((form.name ?? '').trim() === '') return { error: 'Branch Name is required' };
  if (editingId !== null) {
    return { branches: branches.map((b) => (b.id === editingId ? { ...b, ...form, id: b.id } : b)) };
  }
  return { branches: [...branches, { ...form, id: now, company_id: 1 }] };
}
