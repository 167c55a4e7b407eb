import {
  call,
  type ConsumeLine,
  type InvoiceFilter,
  type InvoiceListArgs,
  type InvoiceRow,
  type InvoiceSummary,
  type PackageLine,
  type PackageLineEdit,
  type PackageListRow,
  type PackageSaveResult,
  type Page,
  type QueueItem,
  type SettleArgs,
  type SettleResult,
} from '../lib/commands';

// Stored invoices outside the point of sale: the history with its figures and
// settling, the running-services queue, and the saved carts (packages). Every
// list comes one page at a time; filters and sums run in the core.

export const PAGE_SIZE = 50;

export function listInvoiceHistory(filter: Omit<InvoiceFilter, 'branchId'> & InvoiceListArgs): Promise<Page<InvoiceRow>> {
  return call('invoice.list', filter);
}

// Figures over every invoice the filter matches, whatever page is shown.
export function invoiceSummary(filter: Omit<InvoiceFilter, 'page' | 'pageSize'>): Promise<InvoiceSummary> {
  return call('invoice.summary', filter);
}

export function settleInvoice(args: SettleArgs): Promise<SettleResult> {
  return call('invoice.settle', args);
}

export function invoiceQueue(page: number, pageSize = PAGE_SIZE): Promise<Page<InvoiceRow>> {
  return call('invoice.queue', { page, pageSize });
}

export function invoiceItems(invoiceId: number): Promise<QueueItem[]> {
  return call('invoice.items', { invoiceId });
}

// Answers with the quantities as stored (the core clamps them to 0..sold).
export function recordConsumption(invoiceId: number, lines: ConsumeLine[]) {
  return call('invoice.consume', { invoiceId, lines });
}

export function shipInvoice(id: number) {
  return call('invoice.ship', { id });
}

export function listPackageDeals(search: string, page: number, pageSize = PAGE_SIZE): Promise<Page<PackageListRow>> {
  return call('packages.list', { search, page, pageSize });
}

export function packageLines(packageId: number): Promise<PackageLine[]> {
  return call('packages.items', { packageId });
}

// Answers with the recomputed line totals and package total.
export function savePackageDeal(id: number, name: string, lines: PackageLineEdit[]): Promise<PackageSaveResult> {
  return call('packages.save', { id, name, lines });
}

export function deletePackageDeal(id: number) {
  return call('packages.delete', { id });
}
