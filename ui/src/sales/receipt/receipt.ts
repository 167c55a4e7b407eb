import type { InvoiceFigures } from '../../lib/commands';

// The 80 mm receipt. This file only fixes the shape the checkout hands over;
// the document and its printing are built beside it.

export interface ReceiptLine {
  name: string;
  qty: number;
  price: number;
  tax: number;
  discount: number;
  isReplace?: boolean;
  isReturn?: boolean;
}

export interface ReceiptInput {
  invoiceNumber: string;
  at: Date;
  customerName: string | null; // null → "Walk-in Customer"
  lines: ReceiptLine[]; // cart order, qty signed (negative on return lines)
  figures: InvoiceFigures; // stored figures (lastSave.figures), live ones for "Print"
  paid: number;
  balance: number;
  change: number;
  quotation: boolean;
  deliverDate: string; // "" → TYPE: TAKEAWAY
  company: { name?: string | null; address?: string | null; phone?: string | null } | null;
  branch: { name?: string | null; address?: string | null; phone?: string | null } | null; // first branch
}

// Never throws; failures are logged.
export async function printReceipt(input: ReceiptInput): Promise<void> {
  console.info('Receipt not printed: the receipt document is not part of this build.', input.invoiceNumber);
}
