import { InvokeError } from '../../lib/invoke';
import type { InvoiceCustomer, NewCustomer } from '../../lib/commands';

// The record the quick customer form hands to the point of sale: usable as the
// invoice's customer directly, with the rest of what was stored.
export interface AddedCustomer extends InvoiceCustomer {
  id: number;
  email: string | null;
  city: string | null;
  address_line1: string | null;
  role_type: 'customer';
  branch_id: number;
}

export function addedCustomer(stored: NewCustomer): AddedCustomer {
  return {
    ...stored,
    phone: stored.phone ?? '',
    address: stored.address_line1 ?? '',
  };
}

export const customerSaveFailed = 'Failed to save customer record.';

// The program refuses with the text the form shows (a taken e-mail, a missing
// name); anything else (no answer, a fault of the program) is a plain failure.
export function customerSaveError(error: unknown): string {
  if (error instanceof InvokeError && error.status === 400 && error.message) return error.message;
  return customerSaveFailed;
}
