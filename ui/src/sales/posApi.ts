import { invoke } from '../lib/invoke';

// The product panel's commands: the core keeps the catalogue indexed and
// answers one screenful per search, so the page never holds the catalogue.

export type PosTab = 'product' | 'service' | 'package';

export interface PosParentProduct {
  id: number;
  name: string;
  type: string;
  unit_name: string;
}

export interface PosEntry {
  id: number; // SKU id; a package's id for a package
  product_id: number | null;
  sku: string;
  variant_label: string;
  displayName: string;
  sale_price: number;
  cost_price: number;
  purchase_price: number;
  tax_percent: number;
  discount_percent: number;
  unit_name: string;
  stock_qty: number; // on hand in the asked branch
  cleanSku: string;
  isPackage: boolean;
  parentProduct: PosParentProduct | null;
}

export interface PosSearchResult {
  entries: PosEntry[];
  more: boolean;
  exact: PosEntry | null;
  // Another code of the tab starts with the text: it may be the start of a
  // longer code still being scanned.
  exactIsPrefix: boolean;
}

export interface PosCounts {
  product: number;
  service: number;
  package: number;
}

export const SEARCH_LIMIT = 30;

export function searchEntries(tab: PosTab, text: string, branchId: number, limit = SEARCH_LIMIT): Promise<PosSearchResult> {
  return invoke<PosSearchResult>('pos.search', { tab, text, branchId, limit });
}

export function countEntries(branchId: number): Promise<PosCounts> {
  return invoke<PosCounts>('pos.counts', { branchId });
}
