import { renderToString } from 'react-dom/server';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CompanyProvider } from '../org/CompanyProvider';
import { InvoiceProvider, useInvoice, type InvoiceContextValue } from './InvoiceProvider';

// Rendered on the server side of React: no effects run, so nothing is asked
// of the program, and what a probe sees is the service as it starts.
function startValues(): InvoiceContextValue {
  let seen: InvoiceContextValue | null = null;
  function Probe() {
    seen = useInvoice();
    return null;
  }
  renderToString(
    <CompanyProvider>
      <InvoiceProvider>
        <Probe />
      </InvoiceProvider>
    </CompanyProvider>,
  );
  if (seen === null) throw new Error('the probe did not render');
  return seen;
}

afterEach(() => vi.useRealTimers());

describe('InvoiceProvider', () => {
  it('starts with the values of the state table', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-07T21:30:00Z'));
    const s = startValues();
    expect({
      customer: s.customer,
      defaultCustomer: s.defaultCustomer,
      customers: s.customers,
      search: s.search,
      showSuggestions: s.showSuggestions,
      activeIndex: s.activeIndex,
      showAddUser: s.showAddUser,
      billDate: s.billDate,
      deliverDate: s.deliverDate,
      isDelivery: s.isDelivery,
      invoiceNumber: s.invoiceNumber,
      status: s.status,
      cart: s.cart,
      payment: s.payment,
      discount: s.discount,
      discountType: s.discountType,
      finalTax: s.finalTax,
      returnStage: s.returnStage,
      allowedReturnItems: s.allowedReturnItems,
      invoices: s.invoices,
      packages: s.packages,
      editingInvoiceId: s.editingInvoiceId,
    }).toEqual({
      customer: { id: null, name: 'Walking Customer', phone: '', address: '' },
      defaultCustomer: { id: null, name: 'Walking Customer', phone: '', address: '' },
      customers: [],
      search: '',
      showSuggestions: false,
      activeIndex: -1,
      showAddUser: false,
      billDate: '2026-03-07',
      deliverDate: '2026-03-07',
      isDelivery: false,
      invoiceNumber: 'NO-Branch',
      status: 'Draft',
      cart: [],
      payment: 0,
      discount: 0,
      discountType: '%',
      finalTax: 0,
      returnStage: 'normal',
      allowedReturnItems: [],
      invoices: [],
      packages: [],
      editingInvoiceId: null,
    });
    expect([s.subTotal, s.taxAmount, s.discountAmount, s.grossTotal, s.returnAmount, s.balance, s.netTotal]).toEqual([
      0, 0, 0, 0, 0, 0, 0,
    ]);
  });

  it('offers a setter for every key of the state table', () => {
    const s = startValues() as unknown as Record<string, unknown>;
    const keys = ['customer', 'customers', 'search', 'showSuggestions', 'activeIndex', 'showAddUser', 'billDate']
      .concat(['deliverDate', 'isDelivery', 'invoiceNumber', 'status', 'cart', 'payment', 'discount'])
      .concat(['discountType', 'finalTax', 'returnStage', 'allowedReturnItems']);
    const missing = keys.filter((key) => typeof s['set' + key[0].toUpperCase() + key.slice(1)] !== 'function');
    expect(missing).toEqual([]);
  });

  it('asks the program nothing to save an empty cart or read a package without a branch', async () => {
    const fetchSpy = vi.fn(() => Promise.reject(new Error('no program here')));
    vi.stubGlobal('fetch', fetchSpy);
    try {
      const s = startValues();
      expect(await s.saveInvoice('PAID')).toBe(false);
      expect(await s.savePackage()).toBe(false);
      expect(await s.getPackageItems(1)).toEqual([]);
      expect(fetchSpy).not.toHaveBeenCalled();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('useInvoice outside the provider says where it must be used', () => {
    function Stray() {
      useInvoice();
      return null;
    }
    expect(() => renderToString(<Stray />)).toThrow('useInvoice must be used within an InvoiceProvider');
  });
});
