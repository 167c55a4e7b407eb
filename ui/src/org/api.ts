import {
  call,
  type Account,
  type AccountChangeArgs,
  type NewAccountArgs,
  type ShopSetupArgs,
  type ArgsOf,
  type JsonValue,
  type AuditEntry,
  type Branch,
  type Company,
  type LoginResult,
  type QuickCustomerResult,
  type Organisation,
  type Page,
  type PartyGroup,
  type PartyInput,
  type PartyRow,
  type QuickCustomer,
  type ResultOf,
  type Session,
  type TableDump,
} from '../lib/commands';
import type { Role } from './roles/roleRules';

// The session, the company and its branches, and the branch the user works in.

export function readSession(): Promise<Session> {
  return call('auth.session');
}

// offline: the window's own reading that the PC is offline.
export function logIn(login: string, password: string, offline: boolean): Promise<LoginResult> {
  return call('auth.login', { login, password, offline });
}

// Answers the logged-out session.
export function logOut(): Promise<Session> {
  return call('auth.logout');
}

// A shop without a cloud and without any account yet: its name, the owner's
// account and the first branch; the owner is signed in afterwards.
export function setUpShop(setup: ShopSetupArgs): Promise<LoginResult & { branchId: number }> {
  return call('auth.setup', setup);
}

// This computer's sign-in accounts and the roles they may take (owners only).
export function listAccounts(): Promise<{ accounts: Account[]; roles: string[] }> {
  return call('accounts.list');
}

export function addAccount(account: NewAccountArgs): Promise<Account> {
  return call('accounts.add', account);
}

export function updateAccount(change: AccountChangeArgs): Promise<Account> {
  return call('accounts.update', change);
}

export async function resetAccountPassword(login: string, password: string, confirm: string): Promise<void> {
  await call('accounts.resetPassword', { login, password, confirm });
}

export function loadOrganisation(): Promise<Organisation> {
  return call('company.load');
}

// Company row 1 and the listed branches, in one transaction.
export async function saveOrganisation(company: Company, branches: Branch[]): Promise<void> {
  await call('company.save', { company, branches });
}

// Number of rows removed.
export function deleteBranch(id: number): Promise<number> {
  return call('company.deleteBranch', { id });
}

// Every table of pos.db with its rows, for the diagnostics console.
export function dumpTables(): Promise<TableDump[]> {
  return call('company.logEverything');
}

// The branch remembered by the program (in the per-user data folder, so it
// survives a restart whatever address the page is served from).
export function readActiveBranchId(): Promise<number | null> {
  return call('company.activeBranch');
}

// null forgets it.
export async function rememberActiveBranchId(id: number | null): Promise<void> {
  await call('company.setActiveBranch', { id });
}

// ---- parties ------------------------------------------------------------------

// The party directory of a branch (the remembered active branch when none is
// given), filtered and paged by the program.
export function listParties(args: ArgsOf<'parties.list'> = {}): Promise<Page<PartyRow>> {
  return call('parties.list', args);
}

export function listPartyGroups(limit = 100, offset = 0): Promise<ResultOf<'parties.groups'>> {
  return call('parties.groups', { limit, offset });
}

// Party and its types in one transaction; refusals carry the dialog's texts.
export function saveParty(party: PartyInput, branchId?: number | null): Promise<{ id: number }> {
  return call('parties.save', { party, branchId });
}

// Refused while invoices, vouchers, rentals or accounts name the party.
export function deleteParty(id: number): Promise<number> {
  return call('parties.delete', { id });
}

export function savePartyGroup(group: PartyGroup): Promise<{ id: number }> {
  return call('parties.saveGroup', { group });
}

export function deletePartyGroup(id: number): Promise<number> {
  return call('parties.deleteGroup', { id });
}

// The point of sale's quick customer form. Nothing is stored when a customer
// already has the phone: the answer names that customer instead.
export function addQuickCustomer(customer: QuickCustomer, branchId?: number | null): Promise<QuickCustomerResult> {
  return call('parties.addCustomer', { customer, branchId });
}

// ---- access log ---------------------------------------------------------------

// Newest first; search matches user or action ignoring case, or the address as typed.
export function listAuditLog(search = '', limit = 50, offset = 0): Promise<Page<AuditEntry>> {
  return call('audit.list', { search, limit, offset });
}

// ---- roles and permissions ------------------------------------------------------

// Roles and their permission keys live in a store beside settings.json, so
// the database is untouched. null: no list has been saved yet.
const ROLES_STORE = 'roles.json';
const ROLES_KEY = 'roles';

export async function readStoredRoles(): Promise<JsonValue> {
  await call('store.load', { path: ROLES_STORE });
  return call('store.get', { path: ROLES_STORE, key: ROLES_KEY });
}

export async function writeStoredRoles(roles: readonly Role[]): Promise<void> {
  await call('store.load', { path: ROLES_STORE });
  // A role is plain JSON: texts, numbers, flags and a list of texts.
  await call('store.set', { path: ROLES_STORE, key: ROLES_KEY, value: roles as unknown as JsonValue });
  await call('store.save', { path: ROLES_STORE });
}
