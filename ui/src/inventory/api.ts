import {
  call,
  type ArgsOf,
  type BranchRecord,
  type CatalogData,
  type CatalogLookups,
  type JsonObject,
  type LabelTemplate,
  type Page,
  type ProductDetail,
  type ProductFilter,
  type ProductRow,
  type SkuHit,
  type CatalogSku,
  type CatalogView,
  type LookupFields,
  type ProductForm,
  type ProfitInput,
  type Sku,
  type SkuInput,
  type SkuSegmentInput,
  type StockSummaryRecord,
  type StockRow,
  type InvoiceResetCounts,
} from '../lib/commands';

// The catalogue and the stock ledger. The view names the family of screens
// asking: it decides what is listed, what a save writes, and whether a failed
// write is an error or only logged (answered with ok=false).

// ---- catalogue ---------------------------------------------------------------
//
// Screens read the catalogue through the bounded calls: one product, the
// lookups, a page of products, a SKU type-ahead and one picture at a time.

// One live product with every SKU (no pictures); refused for an unknown or
// deleted product.
export function product(id: number): Promise<ProductDetail> {
  return call('catalog.product', { id });
}

// Categories (depth first, with their level), brands, units, attribute types,
// values and the SKU segments.
export function lookups(view: CatalogView = 'catalog'): Promise<CatalogLookups> {
  return call('catalog.lookups', { view });
}

// A page of live products, newest first, filtered and counted in the core.
export function products(filter: ProductFilter = {}): Promise<Page<ProductRow>> {
  return call('catalog.products', filter);
}

// A picker's type-ahead: the whole code first, then codes and product names
// holding the text; at most `limit` (1..50).
export function searchSkus(text: string, limit = 20, branchId: number | null = null): Promise<SkuHit[]> {
  return call('catalog.skuSearch', { text, limit, branchId });
}

// The stored picture of a SKU as a data URL, "" when it has none.
export async function skuPicture(skuId: number): Promise<string> {
  return (await call('catalog.picture', { skuId })).image;
}

// The composed codes of several rows at once (one list of option ids per row).
export async function composeSkuCodes(
  form: ArgsOf<'catalog.composeSkuCodes'>['form'],
  rows: number[][],
): Promise<string[]> {
  return (await call('catalog.composeSkuCodes', { form, rows })).skus;
}

// ---- label templates ---------------------------------------------------------

export function labelTemplates(): Promise<LabelTemplate[]> {
  return call('catalog.labelTemplates');
}

// Inserts (no id) or updates a template; refused with "Template name must be
// unique." only when another template has the name.
export function saveLabelTemplate(template_name: string, config: JsonObject, id: number | null = null) {
  return call('catalog.saveLabelTemplate', { id, template_name, config_json: config });
}

export function deleteLabelTemplate(id: number) {
  return call('catalog.deleteLabelTemplate', { id });
}

// Exactly this template is the default afterwards.
export function setDefaultLabelTemplate(id: number) {
  return call('catalog.setDefaultLabelTemplate', { id });
}

// ---- the whole catalogue (small shops only) -----------------------------------

// Refused above 2000 SKUs: screens use the calls above. The catalogue view
// lists SKUs with missing figures as 0; the other views list every column as
// stored.
export function refreshCatalog(view?: 'catalog'): Promise<CatalogData<CatalogSku>>;
export function refreshCatalog(view: 'inventory' | 'product'): Promise<CatalogData<Sku>>;
export function refreshCatalog(view: CatalogView = 'catalog'): Promise<CatalogData> {
  return call('catalog.refreshData', { view });
}

// Creates the product (no editId) or gives it exactly these SKUs: rows with
// an id are updated in place (fields left out keep their stored value), rows
// without are new, stored SKUs left out are deleted unless they have history.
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

// The inventory master's quick stock entry (purchase, adjustment, return) on
// a branch; answers what it recorded.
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

// ---- stock screens -------------------------------------------------------------
//
// Each list is filtered and paged in the core: a screen asks for one page and
// gets a cursor for the next. Date filters are local days; the page sends its
// offset from UTC (minutes east) and the core turns the days into UTC bounds.

export const LEDGER_PAGE = 100;

// Minutes east of UTC on this computer (Karachi: 300).
export function localOffset(at: Date = new Date()): number {
  return -at.getTimezoneOffset();
}

// Receives a whole batch in one transaction: every line checked first, the
// first fault refused with its text and nothing written.
export function procureBatch(batch: ArgsOf<'stock.procureBatch'>) {
  return call('stock.procureBatch', batch);
}

// The bounded SKU search of the stock screens (at most `limit`, 1..50).
export function stockOffers(text: string, branchId: number | null, limit = 8, stockableOnly = false) {
  return call('stock.offers', { text, branchId, limit, stockableOnly });
}

export function stockLedger(filter: ArgsOf<'stock.ledger'>) {
  return call('stock.ledger', { tzOffset: localOffset(), limit: LEDGER_PAGE, ...filter });
}

export function stockRows(args: ArgsOf<'stock.rows'>) {
  return call('stock.rows', { limit: LEDGER_PAGE, ...args });
}

// Every column but the id and the time, for the row with that id.
export function updateStockRow(row: StockRow) {
  return call('stock.updateRow', { row });
}

export function deleteStockRow(id: number) {
  return call('stock.deleteRow', { id });
}

export function summaryPage(filter: ArgsOf<'stock.summary'>) {
  return call('stock.summary', { limit: LEDGER_PAGE, ...filter });
}

export function summaryLookups() {
  return call('stock.summaryLookups');
}

export function inventoryReport(args: ArgsOf<'stock.inventoryReport'>) {
  return call('stock.inventoryReport', { tzOffset: localOffset(), limit: LEDGER_PAGE, ...args });
}

// The count is read against the on-hand inside the write.
export function auditStock(skuId: number, branchId: number, count: number, notes = '') {
  return call('stock.audit', { skuId, branchId, count, notes });
}

export function auditLog(before: ArgsOf<'stock.auditLog'>['before'] = null, limit = 100) {
  return call('stock.auditLog', { before, limit });
}

// What "Delete All Invoices" would remove, and the removal of exactly those.
export function invoiceResetCounts(): Promise<InvoiceResetCounts> {
  return call('invoice.resetCounts');
}

export function deleteAllInvoices(confirmed: InvoiceResetCounts): Promise<InvoiceResetCounts> {
  return call('invoice.deleteAll', confirmed);
}
