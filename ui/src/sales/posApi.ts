import { call, type PosCounts, type PosEntry, type PosSearchResult, type PosTab } from '../lib/commands';

// The product panel's commands: the core keeps the catalogue indexed and
// answers one screenful per search, so the page never holds the catalogue.

export type { PosCounts, PosEntry, PosSearchResult, PosTab };

export const SEARCH_LIMIT = 30;

export function searchEntries(tab: PosTab, text: string, branchId: number, limit = SEARCH_LIMIT): Promise<PosSearchResult> {
  return call('pos.search', { tab, text, branchId, limit });
}

// Entries per tab, for the panel's counter.
export function countEntries(): Promise<PosCounts> {
  return call('pos.counts');
}
