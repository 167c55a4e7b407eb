import {
  call,
  type ChartRow,
  type ClosingFilter,
  type ClosingRow,
  type Cents,
  type DeskEntryInput,
  type DeskRow,
  type GroupChoice,
  type JournalVoucherInput,
  type LedgerPage,
  type NewAccountInput,
  type Page,
  type PartyChoice,
  type Posted,
  type PostingAccount,
  type TrialRow,
} from '../lib/commands';

// The accounting book of the core. Lists come a level, a page or a handful
// at a time; every sum and balance is the core's, in whole cents.

export const CHART_PAGE = 200;

// The accounts right under a group (the roots without one), in code order.
export function chartLevel(parentId: number | null, offset = 0, limit = CHART_PAGE): Promise<Page<ChartRow>> {
  return call('accounting.chart', { parentId, offset, limit });
}

// The first matches of a search with their ancestors, in tree order.
export function searchChart(search: string, limit = CHART_PAGE): Promise<Page<ChartRow>> {
  return call('accounting.chart', { search, limit });
}

export function groupChoices(search = ''): Promise<GroupChoice[]> {
  return call('accounting.groups', { search });
}

export function postingAccounts(
  search: string,
  order: 'code' | 'name',
  cashOrBank = false,
  limit = 50,
): Promise<Page<PostingAccount>> {
  return call('accounting.postingAccounts', { search, order, cashOrBank, limit });
}

export function partyChoices(search: string): Promise<PartyChoice[]> {
  return call('accounting.parties', { search, limit: 20 });
}

export function addAccount(account: NewAccountInput): Promise<ChartRow> {
  return call('accounting.addAccount', { account });
}

export function postJournal(voucher: JournalVoucherInput): Promise<Posted> {
  return call('accounting.postJournal', { voucher });
}

export function postDesk(entry: DeskEntryInput): Promise<Posted> {
  return call('accounting.postDesk', { entry });
}

export function deskHistory(): Promise<DeskRow[]> {
  return call('accounting.deskHistory');
}

export function ledgerPage(accountId: number, from: string, to: string, offset: number, limit: number): Promise<LedgerPage> {
  return call('accounting.ledger', { accountId, from, to, offset, limit });
}

export function closingBalances(
  filter: ClosingFilter,
  offset: number,
  limit: number,
): Promise<Page<ClosingRow> & { sum: Cents }> {
  return call('accounting.closing', { filter, offset, limit });
}

export function trialBalance(
  from: string,
  to: string,
  offset: number,
  limit: number,
): Promise<Page<TrialRow> & { debit: Cents; credit: Cents }> {
  return call('accounting.trialBalance', { from, to, offset, limit });
}
