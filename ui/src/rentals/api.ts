import {
  call,
  type AssetInput,
  type DealFilter,
  type DealInput,
  type DealRow,
  type DealSummary,
  type Page,
  type RentalParty,
  type RentalAsset,
  type RentalDealRecord,
  type RentalQuote,
  type ReturnArgs,
  type ReturnResult,
} from '../lib/commands';

// The rental service of the core: the fleet, hire deals, returns and the
// figures of the deal list and the report. Lists come a page or a handful at
// a time; billing, filters and sums run in the core.

export const PAGE_SIZE = 50;
export const CHOICES = 20;

export function listAssets(search: string, page: number, pageSize = PAGE_SIZE): Promise<Page<RentalAsset>> {
  return call('rentals.assets', { search, page, pageSize });
}

export function saveAsset(asset: AssetInput): Promise<RentalAsset> {
  return call('rentals.saveAsset', { asset });
}

export function utilisation(): Promise<{ rented: number; total: number }> {
  return call('rentals.utilisation');
}

// Assets free to hire; dealId: the edited deal may take its own back.
export function assetChoices(search: string, dealId: number | null): Promise<RentalAsset[]> {
  return call('rentals.assetChoices', { search, dealId, limit: CHOICES });
}

export function searchParties(search: string): Promise<RentalParty[]> {
  return call('rentals.parties', { search, limit: CHOICES });
}

// What each item of the form bills up to now.
export function quoteDeal(deal: DealInput): Promise<RentalQuote> {
  return call('rentals.quote', { deal });
}

export function saveDeal(deal: DealInput): Promise<RentalDealRecord> {
  return call('rentals.saveDeal', { deal });
}

export function openDeal(id: number): Promise<RentalDealRecord> {
  return call('rentals.deal', { id });
}

export function listDeals(filter: DealFilter): Promise<Page<DealRow>> {
  return call('rentals.deals', filter);
}

// Figures over every deal the filter matches, whatever page is shown.
export function dealSummary(filter: Omit<DealFilter, 'page' | 'pageSize'>): Promise<DealSummary> {
  return call('rentals.summary', filter);
}

export function previewReturn(args: ReturnArgs): Promise<ReturnResult> {
  return call('rentals.returnPreview', args);
}

export function returnItems(args: ReturnArgs): Promise<ReturnResult> {
  return call('rentals.returnItems', args);
}

export function deleteDeal(id: number) {
  return call('rentals.deleteDeal', { id });
}

export function cancelDeal(id: number) {
  return call('rentals.cancelDeal', { id });
}
