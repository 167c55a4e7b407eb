import { call, type Branch, type Company, type LoginResult, type Organisation, type Session, type TableDump } from '../lib/commands';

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
