import type {
  BillDiscountType,
  Invoice,
  InvoiceCustomer,
  InvoiceSaveArgs,
  InvoiceStatusLabel,
} from '../lib/commands';
import { cartFromStored, toWireLines, type CartLine, type ReturnStage } from './cart';

// What the invoice service does besides holding state, without React: the
// save request made from the invoice on screen, the screen state of an
// invoice opened from storage, and the guard that keeps saves one at a time.

export const WALKING_CUSTOMER: InvoiceCustomer = Object.freeze({ id: null, name: 'Walking Customer', phone: '', address: '' });

// The number shown before a branch is known.
export const NO_BRANCH_NUMBER = 'NO-Branch';

const LABELS: readonly InvoiceStatusLabel[] = ['HOLD', 'PROCESSING', 'PAID', 'QUOTATION', 'UNPAID', 'PARTIAL'];

// The checkout's label as the core names it; an unknown label goes as typed,
// so the core refuses it instead of the save quietly taking another status.
export function statusLabel(label: string | null | undefined): InvoiceStatusLabel | null {
  if (label === null || label === undefined || label === '') return null;
  const upper = label.toUpperCase();
  return (LABELS as readonly string[]).includes(upper) ? (upper as InvoiceStatusLabel) : (label as InvoiceStatusLabel);
}

export interface InvoiceDraft {
  cart: readonly CartLine[];
  customer: InvoiceCustomer | null;
  editingInvoiceId: number | null;
  returnStage: ReturnStage;
  payment: number;
  discount: number;
  discountType: BillDiscountType;
  finalTax: number;
  billDate: string;
  isDelivery: boolean;
  deliverDate: string;
}

export function buildSaveArgs(draft: InvoiceDraft, branchId: number, label: string | null | undefined): InvoiceSaveArgs {
  return {
    cart: toWireLines(draft.cart, draft.returnStage),
    customerId: draft.customer?.id ?? null,
    branchId,
    editingInvoiceId: draft.editingInvoiceId,
    returnStage: draft.returnStage,
    label: statusLabel(label),
    payment: draft.payment,
    discount: draft.discount,
    discountType: draft.discountType,
    finalTax: draft.finalTax,
    billDate: draft.billDate,
    isDelivery: draft.isDelivery,
    deliveryDate: draft.isDelivery ? draft.deliverDate : '',
  };
}

// The screen state of an invoice opened into the cart. The return stage is
// not part of it: opening an invoice keeps the mode the checkout is in.
export interface OpenedInvoice {
  editingInvoiceId: number;
  cart: CartLine[];
  customer: InvoiceCustomer;
  search: string;
  billDate: string;
  isDelivery: boolean;
  deliverDate: string;
  invoiceNumber: string;
  status: string;
  payment: number;
  discount: number;
  discountType: BillDiscountType;
  finalTax: number;
}

export function openedInvoiceState(invoice: Invoice): OpenedInvoice {
  const customer: InvoiceCustomer = {
    id: invoice.customer?.id ?? null,
    name: invoice.customer?.name || WALKING_CUSTOMER.name,
    phone: invoice.customer?.phone ?? '',
    address: invoice.customer?.address ?? '',
  };
  const deliveryDate = (invoice.deliveryDate ?? '').slice(0, 10);
  return {
    editingInvoiceId: invoice.id,
    cart: cartFromStored(invoice.lines ?? []),
    customer,
    search: customer.name,
    billDate: (invoice.billDate ?? '').slice(0, 10),
    isDelivery: invoice.isDelivery === true,
    deliverDate: invoice.isDelivery === true ? deliveryDate : '',
    invoiceNumber: invoice.invoiceNumber,
    status: invoice.status,
    payment: invoice.paidAmount ?? 0,
    discount: invoice.discount ?? 0,
    discountType: invoice.discountType === 'Rs' ? 'Rs' : '%',
    finalTax: invoice.finalTax ?? 0,
  };
}

// Arrows between invoices need a number that ends in digits.
export function canNavigate(invoiceNumber: string): boolean {
  return invoiceNumber !== '' && invoiceNumber !== NO_BRANCH_NUMBER && /\d$/.test(invoiceNumber);
}

// Runs one task at a time: a call made while one runs answers false at once.
// The flag is taken before the first wait, so two clicks in one tick cannot
// both get through.
export class SingleFlight {
  private running = false;

  get busy(): boolean {
    return this.running;
  }

  async run(task: () => Promise<boolean>): Promise<boolean> {
    if (this.running) return false;
    this.running = true;
    try {
      return await task();
    } finally {
      this.running = false;
    }
  }
}

// Answers of earlier requests that arrive after a later one are stale: a
// slow search must not overwrite the list for the text typed since.
export class LatestOnly {
  private issued = 0;

  next(): () => boolean {
    const ticket = ++this.issued;
    return () => ticket === this.issued;
  }
}
