import { InvokeError } from '../../lib/invoke';
import type {
  InvoiceCustomer,
  NewCustomer,
  PartyGroup,
  PartyInput,
  PartyRow,
  PartyType,
} from '../../lib/commands';

// The record the quick customer form hands to the point of sale: usable as the
// invoice's customer directly, with the rest of what was stored.
export interface AddedCustomer extends InvoiceCustomer {
  id: number;
  email: string | null;
  city: string | null;
  address_line1: string | null;
  role_type: 'customer';
  branch_id: number;
}

export function addedCustomer(stored: NewCustomer): AddedCustomer {
  return {
    ...stored,
    phone: stored.phone ?? '',
    address: stored.address_line1 ?? '',
  };
}

export const customerSaveFailed = 'Failed to save customer record.';

// Said instead of storing a second customer with a phone already on file.
export function phoneTakenMessage(existing: Pick<InvoiceCustomer, 'name' | 'phone'>): string {
  return `${existing.name} already has the phone ${existing.phone}.`;
}

// The program refuses with the text the form shows (a taken e-mail, a missing
// name); anything else (no answer, a fault of the program) is a plain failure.
export function customerSaveError(error: unknown): string {
  if (error instanceof InvokeError && error.status === 400 && error.message) return error.message;
  return customerSaveFailed;
}

// ---- the party directory and its dialogs ----------------------------------------


// In the order the screens show them.
export const PARTY_TYPES: readonly PartyType[] = ['employee', 'customer', 'supplier', 'partner', 'investor'];

export function isPartyType(text: string): text is PartyType {
  return (PARTY_TYPES as readonly string[]).includes(text);
}

// all_roles is the comma-joined list as stored; a type listed twice shows once.
export function typesOf(allRoles: string | null | undefined): PartyType[] {
  const out: PartyType[] = [];
  for (const part of (allRoles ?? '').split(',')) {
    const type = part.trim();
    if (isPartyType(type) && !out.includes(type)) out.push(type);
  }
  return out;
}

// Ticking appends (types are stored in the order ticked); unticking removes.
export function toggleType(ticked: readonly PartyType[], type: PartyType): PartyType[] {
  return ticked.includes(type) ? ticked.filter((t) => t !== type) : [...ticked, type];
}

export type StoredGroup = PartyGroup & { id: number };

// The primary group choices: the groups of a ticked type. The dialog knows the
// newest groups only; an edited party's own group beyond them (`kept`, its
// type unknown here) stays offered so that saving does not drop it.
export function groupChoices(
  groups: readonly StoredGroup[],
  ticked: readonly PartyType[],
  kept?: { id: number; name: string } | null,
): { id: number; label: string }[] {
  const choices = groups
    .filter((g) => ticked.includes(g.company_id))
    .map((g) => ({ id: g.id, label: `${g.name} (${g.company_id.toUpperCase()})` }));
  if (kept && !groups.some((g) => g.id === kept.id)) choices.push({ id: kept.id, label: kept.name });
  return choices;
}

// A group that is no longer offered (its type was unticked) is not kept
// behind the shown "None".
export function chosenGroup(teamId: number | null, choices: readonly { id: number }[]): number | null {
  return teamId !== null && choices.some((g) => g.id === teamId) ? teamId : null;
}

export interface PartyForm {
  name: string;
  job_title: string;
  email: string;
  phone: string;
  mobile: string;
  cnic: string;
  address_line1: string;
  address_line2: string;
  city: string;
  state: string;
}

export const emptyPartyForm: PartyForm = {
  name: '',
  job_title: '',
  email: '',
  phone: '',
  mobile: '',
  cnic: '',
  address_line1: '',
  address_line2: '',
  city: '',
  state: '',
};

export function partyFormOf(row: PartyRow | null): PartyForm {
  if (!row) return { ...emptyPartyForm };
  const form = { ...emptyPartyForm };
  for (const key of Object.keys(form) as (keyof PartyForm)[]) form[key] = row[key] ?? '';
  return form;
}

export function partyInput(
  form: PartyForm,
  types: readonly PartyType[],
  teamId: number | null,
  isActive: boolean,
  id: number | null,
): PartyInput {
  return { ...form, id, types: [...types], team_id: teamId, is_active: isActive };
}

// What a failed save shows: the program's refusal as it is, anything else as
// a database error with its text.
export function partySaveError(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  if (error instanceof InvokeError && error.status === 400) return text;
  return `Database Error: ${text}`;
}
