import { invoke } from '../lib/invoke';

// The active branch is remembered in a settings store file in the per-user
// data folder, so it survives a restart whatever port the page is served
// from (the page's own storage is tied to the address).
const STORE = 'settings.json';
export const ACTIVE_BRANCH_KEY = 'active_branch_id';

async function open(): Promise<void> {
  await invoke('store.load', { path: STORE });
}

export async function readActiveBranchId(): Promise<string | null> {
  await open();
  const value = await invoke<unknown>('store.get', { path: STORE, key: ACTIVE_BRANCH_KEY });
  if (value === null || value === undefined) return null;
  return String(value);
}

export async function rememberActiveBranchId(id: number): Promise<void> {
  await open();
  await invoke('store.set', { path: STORE, key: ACTIVE_BRANCH_KEY, value: String(id) });
  await invoke('store.save', { path: STORE });
}

export async function forgetActiveBranchId(): Promise<void> {
  await open();
  await invoke('store.delete', { path: STORE, key: ACTIVE_BRANCH_KEY });
  await invoke('store.save', { path: STORE });
}
