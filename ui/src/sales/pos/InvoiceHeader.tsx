import { useEffect, useRef, type KeyboardEvent } from 'react';
import type { InvoiceCustomer } from '../../lib/commands';
import { useCompany } from '../../org/CompanyProvider';
import AddUser, { type AddedCustomer } from '../../org/parties/AddUser';
import { useInvoice } from '../InvoiceProvider';
import './InvoiceHeader.css';

// The form reports its customer once; a second report soon after (a double
// submit) must not replace the choice again.
const REPORT_GUARD_MS = 3000;

// The bar over the cart: whom the invoice is for, its dates, number and status.
export default function InvoiceHeader() {
  const inv = useInvoice();
  const { activeBranch } = useCompany();
  const {
    customers,
    search,
    setSearch,
    showSuggestions,
    setShowSuggestions,
    activeIndex,
    setActiveIndex,
    setCustomer,
    defaultCustomer,
    fetchCustomers,
    showAddUser,
    setShowAddUser,
    isDelivery,
    setIsDelivery,
    deliverDate,
    setDeliverDate,
    billDate,
    setBillDate,
  } = inv;
  const areaRef = useRef<HTMLDivElement>(null);
  const lastReport = useRef(0);

  // A clear box carries no delivery date, from the header's first showing on.
  useEffect(() => {
    if (!isDelivery) setDeliverDate('');
  }, [isDelivery, setDeliverDate]);

  useEffect(() => {
    if (!showSuggestions) return undefined;
    const outside = (e: MouseEvent) => {
      if (areaRef.current && !areaRef.current.contains(e.target as Node)) {
        setShowSuggestions(false);
        setActiveIndex(-1);
      }
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [showSuggestions, setShowSuggestions, setActiveIndex]);

  const choose = (c: InvoiceCustomer) => {
    setCustomer(c);
    setSearch(c.name);
    setShowSuggestions(false);
    setActiveIndex(-1);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!showSuggestions) return;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setActiveIndex(Math.min(activeIndex + 1, customers.length - 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setActiveIndex(Math.max(activeIndex - 1, -1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const picked = activeIndex >= 0 ? customers[activeIndex] : undefined;
      if (picked) choose(picked);
      else if (search.trim() !== '') setShowAddUser(true);
    } else if (e.key === 'Escape') {
      setShowSuggestions(false);
    }
  };

  const onUserAdded = (c: AddedCustomer) => {
    const now = Date.now();
    if (now - lastReport.current < REPORT_GUARD_MS) return;
    lastReport.current = now;
    setShowAddUser(false);
    setCustomer(c);
    setSearch(c.name);
    void fetchCustomers(c.name);
  };

  return (
    <div className="tv-pos-header">
      <div className="tv-pos-header-customer" ref={areaRef}>
        <span>Customer:</span>
        <div className="tv-pos-customer-box">
          <input
            value={search}
            placeholder="Search name..."
            aria-label="Customer search"
            autoComplete="off"
            onChange={(e) => {
              setSearch(e.target.value);
              setShowSuggestions(true);
              setActiveIndex(-1);
              void fetchCustomers(e.target.value);
            }}
            onFocus={() => {
              setShowSuggestions(true);
              void fetchCustomers(search);
            }}
            onBlur={() => {
              if (search.trim() === '') {
                setCustomer(defaultCustomer);
                setSearch('');
              }
            }}
            onKeyDown={onKeyDown}
          />
          {showSuggestions && customers.length > 0 && (
            <ul className="tv-pos-suggestions" role="listbox" aria-label="Customers">
              {customers.map((c, i) => (
                <li
                  key={c.id ?? `walk-${i}`}
                  role="option"
                  aria-selected={i === activeIndex}
                  className={i === activeIndex ? 'is-active' : undefined}
                  onMouseDown={(e) => {
                    e.preventDefault();
                    choose(c);
                  }}
                >
                  <strong>{c.name}</strong> | {c.phone || '---'} | {c.address || 'No Address'}
                </li>
              ))}
            </ul>
          )}
        </div>
        <button type="button" className="tv-pos-header-add" title="Add customer" aria-label="Add customer" onClick={() => setShowAddUser(true)}>
          <i className="fa-solid fa-user-plus" />
        </button>
      </div>
      <div className="tv-pos-header-right">
        <label>
          Bill:
          <input type="date" value={billDate} onChange={(e) => setBillDate(e.target.value)} />
        </label>
        <input
          type="checkbox"
          title="Enable Delivery Date"
          aria-label="Enable Delivery Date"
          checked={isDelivery}
          onChange={(e) => {
            setIsDelivery(e.target.checked);
            if (e.target.checked && !deliverDate) setDeliverDate(billDate);
            if (!e.target.checked) setDeliverDate('');
          }}
        />
        <label className={isDelivery ? undefined : 'is-dim'}>
          Deliver:
          <input type="date" value={deliverDate} disabled={!isDelivery} onChange={(e) => setDeliverDate(e.target.value)} />
        </label>
        <span>
          Inv: <strong data-testid="pos-invoice-number">{inv.invoiceNumber}</strong>
        </span>
        <span>
          Status: <strong data-testid="pos-status">{inv.status}</strong>
        </span>
      </div>
      <AddUser
        show={showAddUser}
        onHide={() => setShowAddUser(false)}
        onUserAdded={onUserAdded}
        onExistingChosen={(c) => {
          setShowAddUser(false);
          choose(c);
          void fetchCustomers(c.name);
        }}
        defaultName={search}
        branchId={activeBranch?.id ?? null}
      />
    </div>
  );
}
