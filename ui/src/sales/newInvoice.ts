// The status bar's "New Invoice": a fresh sale at the point of sale.

// Today on the UTC calendar, YYYY-MM-DD: the bill date a new invoice starts
// with, whatever the computer's time zone.
export function utcDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export interface NewInvoiceSteps {
  resetInvoice: () => void;
  setStatus: (status: string) => void;
  setCustomer: (customer: null) => void;
  setBillDate: (date: string) => void;
  navigate: (path: string) => void;
  log: (...parts: unknown[]) => void;
  error: (...parts: unknown[]) => void;
  now?: () => Date;
}

// True when the point of sale was opened on a fresh invoice. A failure is
// logged and the screen stays as it was.
export function startNewInvoice(steps: NewInvoiceSteps): boolean {
  try {
    steps.log('🧹 Resetting POS for new invoice...');
    steps.resetInvoice();
    steps.setStatus('draft');
    steps.setCustomer(null);
    steps.setBillDate(utcDate(steps.now ? steps.now() : new Date()));
    steps.navigate('/pos');
    steps.log('✅ POS ready for new invoice');
    return true;
  } catch (error) {
    steps.error('❌ Error starting new invoice:', error);
    return false;
  }
}
