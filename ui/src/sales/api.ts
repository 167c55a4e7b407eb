import {
  call,
  type BillDiscountType,
  type Invoice,
  type InvoiceCartLine,
  type InvoiceCustomer,
  type InvoiceListArgs,
  type InvoiceRow,
  type InvoiceSaveArgs,
  type InvoiceSaveResult,
  type JsonValue,
  type PackageContents,
  type PackageRow,
  type Page,
} from '../lib/commands';
import type { KeptSale } from './openSale';

// The invoice service of the core: saving, opening and numbering invoices,
// the customers of the point of sale, and saved carts (packages). Lists come
// a page or a handful at a time.

export const CUSTOMER_SEARCH_LIMIT = 10;

export function saveInvoice(args: InvoiceSaveArgs): Promise<InvoiceSaveResult> {
  return call('invoice.save', args);
}

// key: an invoice id, or an invoice number. null when there is none.
export function openInvoice(key: number | string): Promise<Invoice | null> {
  return call('invoice.open', { key });
}

// The invoice whose number is one up or down from this one's; null when
// there is none.
export function navigateInvoice(number: string, direction: 'prev' | 'next'): Promise<Invoice | null> {
  return call('invoice.navigate', { number, direction });
}

export async function previewInvoiceNumber(branchId: number): Promise<string> {
  return (await call('invoice.previewNumber', { branchId })).number;
}

// Newest first, one page.
export function listInvoices(filter: InvoiceListArgs = {}): Promise<Page<InvoiceRow>> {
  return call('invoice.list', filter);
}

// The first customers whose name or phone matches.
export function searchCustomers(search: string, limit = CUSTOMER_SEARCH_LIMIT): Promise<InvoiceCustomer[]> {
  return call('invoice.customers', { search, limit });
}

// added false: a listed customer already has that phone, and nothing was stored.
export function addCustomer(customer: { name: string; phone: string; address: string }, branchId: number) {
  return call('invoice.addCustomer', { ...customer, branchId });
}

export function savePackage(args: {
  name?: string;
  cart: InvoiceCartLine[];
  customerId: number | null;
  discount: number | string;
  discountType: BillDiscountType;
  finalTax: number | string;
}): Promise<{ id: number; totalAmount: number }> {
  return call('invoice.savePackage', args);
}

// Newest first, one page.
export function listPackages(filter: { search?: string; page?: number; pageSize?: number } = {}): Promise<Page<PackageRow>> {
  return call('invoice.packages', filter);
}

// The deal's lines (maxStock: the SKU's on-hand at that branch) and the
// bill discount and tax it was saved with.
export function packageContents(packageId: number, branchId: number): Promise<PackageContents> {
  return call('invoice.packageItems', { packageId, branchId });
}

// ---- the open sale ------------------------------------------------------------

// The sales being rung up, one per counter, kept in the per-user store (see
// openSale.ts).
const OPEN_SALE_STORE = 'open-sale.json';

export async function keptSales(): Promise<[string, JsonValue][]> {
  await call('store.load', { path: OPEN_SALE_STORE });
  return call('store.entries', { path: OPEN_SALE_STORE });
}

// null removes it.
export async function keepSale(key: string, kept: KeptSale | null): Promise<void> {
  await call('store.load', { path: OPEN_SALE_STORE });
  if (kept === null) {
    if (!(await call('store.delete', { path: OPEN_SALE_STORE, key }))) return;
  } else {
    await call('store.set', { path: OPEN_SALE_STORE, key, value: kept as unknown as JsonValue });
  }
  await call('store.save', { path: OPEN_SALE_STORE });
}
