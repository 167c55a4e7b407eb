import {
  call,
  type ArgsOf,
  type BranchRecord,
  type CatalogData,
  type CatalogSku,
  type CatalogView,
  type LookupFields,
  type ProductForm,
  type ProfitInput,
  type Sku,
  type SkuInput,
  type SkuSegmentInput,
  type StockSummaryRecord,
} from '../lib/commands';

// The catalogue and the stock ledger. The view names the family of screens
// asking: it decides what is listed, what a save writes, and whether a failed
// write is an error or only logged (answered with ok=false).

// ---- catalogue ---------------------------------------------------------------

// The catalogue view lists SKUs with missing figures as 0; the other views
// list every column as stored.
export function refreshCatalog(view?: 'catalog'): Promise<CatalogData<CatalogSku>>;
export function refreshCatalog(view: 'inventory' | 'product'): Promise<CatalogData<Sku>>;
export function refreshCatalog(view: CatalogView = 'catalog'): Promise<CatalogData> {
  return call('catalog.refreshData', { view });
}

// Creates the product (no editId) or replaces its SKUs with exactly these.
export function saveProduct(view: CatalogView, form: ProductForm, skus: SkuInput[], editId: number | null = null) {
  return call('catalog.saveProduct', { view, form, skus, editId });
}

export function deleteEntity(view: CatalogView, table: string, id: number) {
  return call('catalog.deleteEntity', { view, table, id });
}

export function addLookup(view: CatalogView, table: string, fields: LookupFields) {
  return call('catalog.addLookup', { view, table, fields });
}

export function updateEntity(table: string, id: number, fields: LookupFields) {
  return call('catalog.updateEntity', { table, id, fields });
}

export function syncSkuSegment(segment: SkuSegmentInput) {
  return call('catalog.syncSkuSegment', { segment });
}

// The inventory master's quick stock entry (purchase, adjustment, return).
export function quickStockEntry(args: ArgsOf<'catalog.adjustStock'>) {
  return call('catalog.adjustStock', args);
}

export async function composeSkuCode(form: ArgsOf<'catalog.composeSkuCode'>['form'], optionIds: number[]): Promise<string> {
  return (await call('catalog.composeSkuCode', { form, optionIds })).sku;
}

export async function nextProductCode(): Promise<string> {
  return (await call('catalog.nextProductCode')).code;
}

export async function nextLookupCode(table: string, attributeId: number | null = null): Promise<string> {
  return (await call('catalog.nextLookupCode', { table, attributeId })).code;
}

// The two profit figures of a SKU row, as text with two decimals.
export function profit(sku: ProfitInput) {
  return call('catalog.profit', { sku });
}

// ---- stock -------------------------------------------------------------------

export function refreshInventory(filter: ArgsOf<'stock.refreshInventory'>) {
  return call('stock.refreshInventory', filter);
}

export function stockBranches(): Promise<BranchRecord[]> {
  return call('stock.branches');
}

export function procure(line: ArgsOf<'stock.procure'>) {
  return call('stock.procure', line);
}

export function adjustStock(line: ArgsOf<'stock.adjust'>) {
  return call('stock.adjust', line);
}

export function transferStock(line: ArgsOf<'stock.transfer'>) {
  return call('stock.transfer', line);
}

export function availableSerials(skuId: number, branchId: number): Promise<string[]> {
  return call('stock.availableSerials', { skuId, branchId });
}

export function stockSummary(branchId: number): Promise<StockSummaryRecord[]> {
  return call('stock.getStockSummary', { branchId });
}

export function stockMasterData() {
  return call('stock.getMasterData');
}
