import {
  call,
  type Page,
  type PurchaseOrderDetail,
  type PurchaseOrderInput,
  type PurchaseOrderRow,
  type PurchaseReceipt,
  type PurchaseSetup,
  type PurchaseSkuMatches,
  type SavedPurchaseOrder,
} from '../lib/commands';

// Purchase orders: the entry screen's suppliers and SKU search, saving an
// order for the active branch, the history a page at a time, and receiving
// an order into stock. Every rule, total and search runs in the core.

export const SKU_LIMIT = 50;
export const PAGE_SIZE = 50;

export function purchaseSetup(): Promise<PurchaseSetup> {
  return call('purchasing.setup');
}

// The first matches of a search by SKU code or product name; none for a blank text.
export function searchSkus(search: string, limit = SKU_LIMIT): Promise<PurchaseSkuMatches> {
  return call('purchasing.skus', { search, limit });
}

// One transaction in the core; answers with the reference it stored and the next one to show.
export function savePurchaseOrder(input: PurchaseOrderInput): Promise<SavedPurchaseOrder> {
  return call('purchasing.save', input);
}

export function listPurchaseOrders(search: string, page: number, pageSize = PAGE_SIZE): Promise<Page<PurchaseOrderRow>> {
  return call('purchasing.list', { search, page, pageSize });
}

export function openPurchaseOrder(id: number): Promise<PurchaseOrderDetail> {
  return call('purchasing.open', { id });
}

// Receives an ordered order into its own branch, once; a second call is refused.
export function receivePurchaseOrder(id: number): Promise<PurchaseReceipt> {
  return call('purchasing.receive', { id });
}
