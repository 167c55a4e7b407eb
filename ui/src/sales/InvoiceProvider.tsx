import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type {
  BillDiscountType,
  InvoiceCustomer,
  InvoiceListArgs,
  InvoiceRow,
  InvoiceSaveResult,
  OnHandPatch,
  PackageContents,
  PackageItem,
  PackageRow,
} from '../lib/commands';
import { showMessage } from '../lib/dialogs';
import { useCompany } from '../org/CompanyProvider';
import * as api from './api';
import * as cartOps from './cart';
import type { CartLine, CartResult, ReturnStage } from './cart';
import { computeFigures, type Figures } from './figures';
import {
  buildSaveArgs,
  canNavigate,
  LatestOnly,
  NO_BRANCH_NUMBER,
  openedInvoiceState,
  SingleFlight,
  WALKING_CUSTOMER,
  type OpenedInvoice,
} from './invoiceState';
import { utcDate } from './newInvoice';
import {
  OPEN_SALE_ALIVE_MS,
  OPEN_SALE_DELAY_MS,
  OPEN_SALE_KEY_PREFIX,
  openSaleToKeep,
  pickKeptSale,
  type OpenSale,
} from './openSale';

type Setter<T> = (next: T | ((current: T) => T)) => void;

// State whose latest value operations read at once through a ref, so a
// setter followed by an operation in the same handler (set the payment,
// then save) sees the new value.
function useLatestState<T>(initial: T | (() => T)): [T, Setter<T>, { readonly current: T }] {
  const [value, setValue] = useState<T>(initial);
  const ref = useRef<T>(value);
  const set = useCallback<Setter<T>>((next) => {
    const resolved = typeof next === 'function' ? (next as (current: T) => T)(ref.current) : next;
    ref.current = resolved;
    setValue(resolved);
  }, []);
  return [value, set, ref];
}

export interface PackageFilter {
  search?: string;
  page?: number;
  pageSize?: number;
}

export interface InvoiceContextValue extends Figures {
  // state
  customer: InvoiceCustomer | null;
  defaultCustomer: InvoiceCustomer;
  customers: InvoiceCustomer[];
  search: string;
  showSuggestions: boolean;
  activeIndex: number;
  showAddUser: boolean;
  billDate: string;
  deliverDate: string;
  isDelivery: boolean;
  invoiceNumber: string;
  status: string;
  cart: CartLine[];
  payment: number;
  discount: number;
  discountType: BillDiscountType;
  finalTax: number;
  returnStage: ReturnStage;
  allowedReturnItems: unknown[];
  invoices: InvoiceRow[]; // the first page, newest first
  invoicesTotal: number;
  packages: PackageRow[]; // one page, newest first
  packagesTotal: number;
  editingInvoiceId: number | null;
  // What the opened invoice had received when it was opened (0 for a new
  // one): what it no longer comes to is handed back (figures.refund).
  paidBefore: number;
  saving: boolean;
  // A sale kept from before a reload or a crash was put back into the cart;
  // the counter says so once and acknowledges it.
  openSaleRestored: boolean;
  acknowledgeOpenSale: () => void;
  // The last save's answer: the POS patches its stock figures from onHand.
  lastSave: InvoiceSaveResult | null;
  // lastSave as it is now, for a handler that awaited saveInvoice and still
  // holds the value of its own render.
  latestSave: () => InvoiceSaveResult | null;
  lastOnHand: OnHandPatch[];
  // Why the last save was refused, in the core's words; null after a success.
  saveError: string | null;
  latestSaveError: () => string | null;
  // all the figures at once; each is also a key of its own
  figures: Figures;
  returnAmount: number; // the change due, as the checkout names it

  // setters
  setCustomer: Setter<InvoiceCustomer | null>;
  setCustomers: Setter<InvoiceCustomer[]>;
  setSearch: Setter<string>;
  setShowSuggestions: Setter<boolean>;
  setActiveIndex: Setter<number>;
  setShowAddUser: Setter<boolean>;
  setBillDate: Setter<string>;
  setDeliverDate: Setter<string>;
  setIsDelivery: Setter<boolean>;
  setInvoiceNumber: Setter<string>;
  setStatus: Setter<string>;
  setCart: Setter<CartLine[]>;
  setPayment: Setter<number>;
  setDiscount: Setter<number>;
  setDiscountType: Setter<BillDiscountType>;
  setFinalTax: Setter<number>;
  setReturnStage: Setter<ReturnStage>;
  setAllowedReturnItems: Setter<unknown[]>;

  // operations
  fetchCustomers: (search?: string) => Promise<void>;
  fetchInvoices: (filter?: InvoiceListArgs) => Promise<void>;
  fetchPackages: (filter?: PackageFilter) => Promise<void>;
  getPackageItems: (packageId: number) => Promise<PackageItem[]>;
  // The deal's lines and the bill discount and tax it keeps; null on failure.
  getPackage: (packageId: number) => Promise<PackageContents | null>;
  addCustomer: (record: { name: string; phone: string; address: string }) => Promise<void>;
  addToCart: (product: Record<string, unknown> | null, sku: Record<string, unknown> | null, quantity?: number | string) => void;
  updateQty: (index: number, value: unknown) => void;
  updatePrice: (index: number, value: unknown) => void;
  updateTax: (index: number, value: unknown) => void;
  updateItemDiscount: (index: number, value: unknown) => void;
  removeItem: (index: number) => void;
  addReturnItem: (item: CartLine, quantity: number | string, referenceInvoice: string | null) => void;
  loadInvoiceToCart: (key: number | string) => Promise<boolean>;
  navigateInvoice: (direction: 'prev' | 'next') => Promise<void>;
  previewInvoiceNumber: () => Promise<void>;
  resetInvoice: () => void;
  saveInvoice: (label?: string | null) => Promise<boolean>;
  savePackage: (name?: string) => Promise<boolean>;
}

const InvoiceContext = createContext<InvoiceContextValue | null>(null);

// This counter's key in the open-sale store: kept in the tab's session
// storage, so a reload finds its own sale and another window has its own.
function counterKey(): string {
  const name = 'tv-counter-id';
  try {
    let id = window.sessionStorage.getItem(name);
    if (!id) {
      id = typeof crypto !== 'undefined' && 'randomUUID' in crypto ? crypto.randomUUID() : `${Date.now()}-${Math.random()}`;
      window.sessionStorage.setItem(name, id);
    }
    return OPEN_SALE_KEY_PREFIX + id;
  } catch {
    return `${OPEN_SALE_KEY_PREFIX}window`;
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The invoice the point of sale is building: cart, customer, header and
// checkout fields, with its figures; stores it through the core's invoice
// commands and opens stored invoices into it.
export function InvoiceProvider({ children }: { children: ReactNode }) {
  const { activeBranch } = useCompany();
  const branchRef = useRef(activeBranch);
  branchRef.current = activeBranch;

  const [customer, setCustomer, customerRef] = useLatestState<InvoiceCustomer | null>(WALKING_CUSTOMER);
  const [customers, setCustomers, customersRef] = useLatestState<InvoiceCustomer[]>([]);
  const [search, setSearch, searchRef] = useLatestState('');
  const [showSuggestions, setShowSuggestions] = useLatestState(false);
  const [activeIndex, setActiveIndex] = useLatestState(-1);
  const [showAddUser, setShowAddUser] = useLatestState(false);
  const [billDate, setBillDate, billDateRef] = useLatestState(() => utcDate());
  const [deliverDate, setDeliverDate, deliverDateRef] = useLatestState(() => utcDate());
  const [isDelivery, setIsDelivery, isDeliveryRef] = useLatestState(false);
  const [invoiceNumber, setInvoiceNumber, invoiceNumberRef] = useLatestState(NO_BRANCH_NUMBER);
  const [status, setStatus, statusRef] = useLatestState('Draft');
  const [cart, setCart, cartRef] = useLatestState<CartLine[]>([]);
  const [payment, setPayment, paymentRef] = useLatestState(0);
  const [discount, setDiscount, discountRef] = useLatestState(0);
  const [discountType, setDiscountType, discountTypeRef] = useLatestState<BillDiscountType>('%');
  const [finalTax, setFinalTax, finalTaxRef] = useLatestState(0);
  const [returnStage, setReturnStage, returnStageRef] = useLatestState<ReturnStage>('normal');
  const [allowedReturnItems, setAllowedReturnItems] = useLatestState<unknown[]>([]);
  const [invoices, setInvoices] = useLatestState<InvoiceRow[]>([]);
  const [invoicesTotal, setInvoicesTotal] = useLatestState(0);
  const [packages, setPackages] = useLatestState<PackageRow[]>([]);
  const [packagesTotal, setPackagesTotal] = useLatestState(0);
  const [editingInvoiceId, setEditingInvoiceId, editingRef] = useLatestState<number | null>(null);
  const [paidBefore, setPaidBefore] = useLatestState(0);
  const [openSaleRestored, setOpenSaleRestored] = useState(false);
  const [saving, setSaving] = useLatestState(false);
  const [lastSave, setLastSave, lastSaveRef] = useLatestState<InvoiceSaveResult | null>(null);
  const latestSave = useCallback(() => lastSaveRef.current, [lastSaveRef]);
  const [saveError, setSaveError, saveErrorRef] = useLatestState<string | null>(null);
  const latestSaveError = useCallback(() => saveErrorRef.current, [saveErrorRef]);

  const [saveFlight] = useState(() => new SingleFlight());
  const [customerSearches] = useState(() => new LatestOnly());
  const [invoiceLists] = useState(() => new LatestOnly());
  const [packageLists] = useState(() => new LatestOnly());
  const [previews] = useState(() => new LatestOnly());
  // An invoice still opening when the sale is reset or another is opened
  // must not land in the cart afterwards.
  const [opens] = useState(() => new LatestOnly());

  // ---- figures -----------------------------------------------------------------

  const figures = useMemo(
    () => computeFigures(cartOps.figureLines(cart), { payment, discount, discountType, finalTax, paidBefore }),
    [cart, payment, discount, discountType, finalTax, paidBefore],
  );

  // ---- lists -----------------------------------------------------------------

  const fetchCustomers = useCallback(
    async (text?: string) => {
      const isLatest = customerSearches.next();
      try {
        const found = await api.searchCustomers(text ?? searchRef.current);
        if (!isLatest()) return;
        setCustomers(found);
        console.log('POS Customers Loaded:', found.length);
      } catch (error) {
        console.error('Fetch customers error:', error);
      }
    },
    [customerSearches, searchRef, setCustomers],
  );

  const fetchInvoices = useCallback(
    async (filter: InvoiceListArgs = {}) => {
      const isLatest = invoiceLists.next();
      try {
        const page = await api.listInvoices({ page: 0, ...filter });
        if (!isLatest()) return;
        setInvoices(page.rows);
        setInvoicesTotal(page.total);
      } catch (error) {
        console.error('Fetch invoices error:', error);
      }
    },
    [invoiceLists, setInvoices, setInvoicesTotal],
  );

  const fetchPackages = useCallback(
    async (filter: PackageFilter = {}) => {
      const isLatest = packageLists.next();
      try {
        const page = await api.listPackages({ page: 0, ...filter });
        if (!isLatest()) return;
        setPackages(page.rows);
        setPackagesTotal(page.total);
      } catch (error) {
        console.error('Fetch packages error:', error);
      }
    },
    [packageLists, setPackages, setPackagesTotal],
  );

  const getPackage = useCallback(async (packageId: number): Promise<PackageContents | null> => {
    const branch = branchRef.current;
    if (!branch) return null;
    try {
      return await api.packageContents(packageId, branch.id);
    } catch (error) {
      console.error('❌ Error fetching package items:', error);
      return null;
    }
  }, []);

  const getPackageItems = useCallback(
    async (packageId: number): Promise<PackageItem[]> => (await getPackage(packageId))?.items ?? [],
    [getPackage],
  );

  // ---- numbering ----------------------------------------------------------------

  const previewInvoiceNumber = useCallback(async () => {
    const branch = branchRef.current;
    if (!branch) return;
    const isLatest = previews.next();
    let number: string;
    try {
      number = await api.previewInvoiceNumber(branch.id);
    } catch (error) {
      console.error('Preview number error:', error);
      number = '000001';
    }
    // An invoice opened meanwhile shows its own number.
    if (isLatest() && editingRef.current === null) setInvoiceNumber(number);
  }, [previews, editingRef, setInvoiceNumber]);

  // ---- the open sale, kept across reloads ----------------------------------------

  // Writes go one after another, so a removal never overtakes the write
  // before it; a failure is logged and the next change writes again.
  const keptWrites = useRef<Promise<void>>(Promise.resolve());
  const keepTimer = useRef<number | undefined>(undefined);
  // Nothing is written (or removed) until a kept sale had its chance to come
  // back, or the cashier started another one.
  const openSaleChecked = useRef(false);
  const ownKey = useRef<string | null>(null);
  // The sale as it stands, for the counter's regular word that it is open.
  const latestSale = useRef<OpenSale | null>(null);
  const keepSale = useCallback((sale: OpenSale | null, key?: string) => {
    if (typeof window === 'undefined') return;
    ownKey.current ??= counterKey();
    const target = key ?? ownKey.current;
    keptWrites.current = keptWrites.current
      .then(() => api.keepSale(target, sale && { sale, aliveAt: Date.now() }))
      .catch((error: unknown) => console.error('Open sale keep error:', error));
  }, []);
  // A saved sale is gone from the store at once, not a moment later.
  const dropOpenSale = useCallback(() => {
    window.clearTimeout(keepTimer.current);
    openSaleChecked.current = true;
    latestSale.current = null;
    keepSale(null);
  }, [keepSale]);

  // ---- the invoice as a whole ----------------------------------------------------

  const resetInvoice = useCallback(() => {
    opens.next();
    setCart([]);
    setCustomer(WALKING_CUSTOMER);
    setPayment(0);
    setSearch('');
    setIsDelivery(false);
    setEditingInvoiceId(null);
    setPaidBefore(0);
    void fetchInvoices();
    void previewInvoiceNumber();
  }, [opens, setCart, setCustomer, setPayment, setSearch, setIsDelivery, setEditingInvoiceId, setPaidBefore, fetchInvoices, previewInvoiceNumber]);

  // After every save (a deal included) the bill fields start again, so the
  // next customer's sale carries nothing of this one.
  const clearBillFields = useCallback(() => {
    setPayment(0);
    setDiscount(0);
    setFinalTax(0);
  }, [setPayment, setDiscount, setFinalTax]);

  const applyOpened = useCallback(
    (opened: OpenedInvoice) => {
      // Taking the opened id first keeps a preview still in flight from
      // overwriting the opened number.
      setEditingInvoiceId(opened.editingInvoiceId);
      setCart(opened.cart);
      setCustomer(opened.customer);
      setSearch(opened.search);
      setBillDate(opened.billDate);
      setIsDelivery(opened.isDelivery);
      setDeliverDate(opened.deliverDate);
      setInvoiceNumber(opened.invoiceNumber);
      setStatus(opened.status);
      setPayment(opened.payment);
      setPaidBefore(opened.payment);
      setDiscount(opened.discount);
      setDiscountType(opened.discountType);
      setFinalTax(opened.finalTax);
    },
    [
      setEditingInvoiceId,
      setCart,
      setCustomer,
      setSearch,
      setBillDate,
      setIsDelivery,
      setDeliverDate,
      setInvoiceNumber,
      setStatus,
      setPayment,
      setPaidBefore,
      setDiscount,
      setDiscountType,
      setFinalTax,
    ],
  );

  const loadInvoiceToCart = useCallback(
    async (key: number | string): Promise<boolean> => {
      const isLatest = opens.next();
      try {
        const invoice = await api.openInvoice(key);
        if (!invoice || !isLatest()) return false;
        applyOpened(openedInvoiceState(invoice));
        return true;
      } catch (error) {
        console.error('Load Invoice Error:', error);
        return false;
      }
    },
    [opens, applyOpened],
  );

  const navigateInvoice = useCallback(
    async (direction: 'prev' | 'next') => {
      const number = invoiceNumberRef.current;
      if (!canNavigate(number)) return;
      const isLatest = opens.next();
      try {
        const invoice = await api.navigateInvoice(number, direction);
        if (invoice && isLatest()) applyOpened(openedInvoiceState(invoice));
      } catch (error) {
        console.error('Load Invoice Error:', error);
      }
    },
    [invoiceNumberRef, opens, applyOpened],
  );

  const saveInvoice = useCallback(
    (label?: string | null): Promise<boolean> =>
      saveFlight.run(async () => {
        const branch = branchRef.current;
        if (cartRef.current.length === 0 || !branch) return false;
        setSaving(true);
        // An invoice opened (or a new one started) while this sale is being
        // stored is what the cashier works on now: the save's answer must not
        // clear it.
        const stillOpen = opens.next();
        try {
          const args = buildSaveArgs(
            {
              cart: cartRef.current,
              customer: customerRef.current,
              editingInvoiceId: editingRef.current,
              returnStage: returnStageRef.current,
              payment: paymentRef.current,
              discount: discountRef.current,
              discountType: discountTypeRef.current,
              finalTax: finalTaxRef.current,
              billDate: billDateRef.current,
              isDelivery: isDeliveryRef.current,
              deliverDate: deliverDateRef.current,
            },
            branch.id,
            label,
          );
          let saved: InvoiceSaveResult;
          try {
            saved = await api.saveInvoice(args);
          } catch (error) {
            console.error('❌ SAVE ERROR:', error);
            setSaveError(errorText(error));
            return false;
          }
          setSaveError(null);
          setLastSave(saved);
          if (!stillOpen()) return true;
          dropOpenSale();
          resetInvoice();
          setStatus('hold');
          setReturnStage('normal');
          clearBillFields();
          return true;
        } finally {
          setSaving(false);
        }
      }),
    [
      saveFlight,
      opens,
      cartRef,
      editingRef,
      returnStageRef,
      paymentRef,
      discountRef,
      discountTypeRef,
      finalTaxRef,
      billDateRef,
      isDeliveryRef,
      deliverDateRef,
      setSaving,
      setSaveError,
      setLastSave,
      dropOpenSale,
      resetInvoice,
      setStatus,
      setReturnStage,
      clearBillFields,
    ],
  );

  const savePackage = useCallback(
    async (name = 'Quick Package'): Promise<boolean> => {
      if (cartRef.current.length === 0) return false;
      try {
        await api.savePackage({
          name,
          cart: cartOps.toWireLines(cartRef.current, returnStageRef.current),
          customerId: customerRef.current?.id ?? null,
          discount: discountRef.current,
          discountType: discountTypeRef.current,
          finalTax: finalTaxRef.current,
        });
      } catch (error) {
        console.error('❌ PACKAGE SAVE ERROR:', error);
        return false;
      }
      void fetchPackages();
      dropOpenSale();
      resetInvoice();
      clearBillFields();
      return true;
    },
    [cartRef, returnStageRef, discountRef, discountTypeRef, finalTaxRef, fetchPackages, dropOpenSale, resetInvoice, clearBillFields],
  );

  const addCustomer = useCallback(
    async (record: { name: string; phone: string; address: string }) => {
      const branch = branchRef.current;
      if (!branch) {
        console.error('Duplicate or Error:', 'no active branch');
        return;
      }
      // A listed customer with that phone: the dialog closes, nobody is selected.
      const phone = record.phone.trim();
      if (phone !== '' && customersRef.current.some((c) => c.phone === phone)) {
        setShowAddUser(false);
        return;
      }
      try {
        const answer = await api.addCustomer(record, branch.id);
        if (!answer.added || !answer.customer) {
          setShowAddUser(false);
          return;
        }
        const added = answer.customer;
        setCustomer(added);
        setSearch(added.name);
        setShowAddUser(false);
        void fetchCustomers(added.name);
      } catch (error) {
        console.error('Duplicate or Error:', error);
      }
    },
    [customersRef, setShowAddUser, setCustomer, setSearch, fetchCustomers],
  );

  // ---- cart --------------------------------------------------------------------

  // Applies a cart operation's answer: the new cart, or what the refusal
  // says, shown as a pop-up or written to the log.
  const apply = useCallback(
    (result: CartResult) => {
      if (result.ok) {
        setCart(result.cart);
        return;
      }
      if (result.log) console.log(result.log);
      if (result.popup) void showMessage(result.popup);
    },
    [setCart],
  );

  const addToCart = useCallback<InvoiceContextValue['addToCart']>(
    (product, sku, quantity = 1) =>
      apply(
        cartOps.addToCart(cartRef.current, product, sku, quantity, {
          status: statusRef.current,
          returnStage: returnStageRef.current,
          invoiceNumber: invoiceNumberRef.current,
        }),
      ),
    [apply, cartRef, statusRef, returnStageRef, invoiceNumberRef],
  );
  const updateQty = useCallback((i: number, v: unknown) => apply(cartOps.updateQty(cartRef.current, i, v)), [apply, cartRef]);
  const updatePrice = useCallback((i: number, v: unknown) => apply(cartOps.updatePrice(cartRef.current, i, v)), [apply, cartRef]);
  const updateTax = useCallback((i: number, v: unknown) => apply(cartOps.updateTax(cartRef.current, i, v)), [apply, cartRef]);
  const updateItemDiscount = useCallback(
    (i: number, v: unknown) => apply(cartOps.updateItemDiscount(cartRef.current, i, v)),
    [apply, cartRef],
  );
  const removeItem = useCallback((i: number) => apply(cartOps.removeItem(cartRef.current, i)), [apply, cartRef]);
  const addReturnItem = useCallback(
    (item: CartLine, quantity: number | string, reference: string | null) =>
      apply(cartOps.addReturnItem(cartRef.current, item, quantity, reference)),
    [apply, cartRef],
  );

  // ---- start-up ----------------------------------------------------------------

  // The lists load once; a command that fails is logged and the page carries on.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void fetchCustomers('');
    void fetchInvoices();
    void fetchPackages();
  }, [fetchCustomers, fetchInvoices, fetchPackages]);

  // A sale kept from the last run comes back into an empty cart.
  useEffect(() => {
    let live = true;
    ownKey.current ??= counterKey();
    api
      .keptSales()
      .then((entries) => {
        if (!live || openSaleChecked.current) return;
        openSaleChecked.current = true;
        const picked = pickKeptSale(entries, ownKey.current!, Date.now());
        if (!picked || cartRef.current.length > 0) return;
        // A sale left by a counter that is gone becomes this counter's.
        if (picked.key !== ownKey.current) keepSale(null, picked.key);
        const kept = picked.sale;
        setEditingInvoiceId(kept.editingInvoiceId);
        setCart(kept.cart);
        setCustomer(kept.customer ?? WALKING_CUSTOMER);
        setSearch(kept.search);
        if (kept.billDate) setBillDate(kept.billDate);
        setIsDelivery(kept.isDelivery);
        setDeliverDate(kept.deliverDate);
        setPayment(kept.payment);
        setDiscount(kept.discount);
        setDiscountType(kept.discountType);
        setFinalTax(kept.finalTax);
        setReturnStage(kept.returnStage);
        setStatus(kept.status);
        setPaidBefore(kept.paidBefore);
        if (kept.editingInvoiceId !== null) setInvoiceNumber(kept.invoiceNumber);
        else void previewInvoiceNumber();
        setOpenSaleRestored(true);
      })
      .catch((error: unknown) => {
        openSaleChecked.current = true;
        console.error('Open sale restore error:', error);
      });
    return () => {
      live = false;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // The open sale is written a moment after the cashier's last change, and
  // removed once the cart is empty.
  useEffect(() => {
    if (!openSaleChecked.current && cart.length === 0) return undefined;
    openSaleChecked.current = true;
    const sale: OpenSale = {
      cart,
      customer,
      search,
      billDate,
      isDelivery,
      deliverDate,
      payment,
      discount,
      discountType,
      finalTax,
      returnStage,
      editingInvoiceId,
      invoiceNumber,
      status,
      paidBefore,
    };
    latestSale.current = openSaleToKeep(sale);
    window.clearTimeout(keepTimer.current);
    keepTimer.current = window.setTimeout(() => keepSale(latestSale.current), OPEN_SALE_DELAY_MS);
    return undefined;
  }, [cart, customer, search, billDate, isDelivery, deliverDate, payment, discount, discountType, finalTax, returnStage, editingInvoiceId, invoiceNumber, status, paidBefore, keepSale]);

  // While a sale is open the counter says so, so no other window takes it.
  useEffect(() => {
    const timer = window.setInterval(() => {
      if (latestSale.current) keepSale(latestSale.current);
    }, OPEN_SALE_ALIVE_MS);
    return () => window.clearInterval(timer);
  }, [keepSale]);

  const acknowledgeOpenSale = useCallback(() => setOpenSaleRestored(false), []);

  // A new invoice shows the number it is likely to get at the active branch.
  const activeBranchId = activeBranch?.id ?? null;
  useEffect(() => {
    if (activeBranchId !== null && editingRef.current === null) void previewInvoiceNumber();
  }, [activeBranchId, editingRef, previewInvoiceNumber]);

  const value: InvoiceContextValue = {
    ...figures,
    figures,
    returnAmount: figures.change,
    customer,
    defaultCustomer: WALKING_CUSTOMER,
    customers,
    search,
    showSuggestions,
    activeIndex,
    showAddUser,
    billDate,
    deliverDate,
    isDelivery,
    invoiceNumber,
    status,
    cart,
    payment,
    discount,
    discountType,
    finalTax,
    returnStage,
    allowedReturnItems,
    invoices,
    invoicesTotal,
    packages,
    packagesTotal,
    editingInvoiceId,
    paidBefore,
    saving,
    openSaleRestored,
    acknowledgeOpenSale,
    lastSave,
    latestSave,
    lastOnHand: lastSave?.onHand ?? [],
    saveError,
    latestSaveError,
    setCustomer: setCustomer,
    setCustomers,
    setSearch,
    setShowSuggestions,
    setActiveIndex,
    setShowAddUser,
    setBillDate,
    setDeliverDate,
    setIsDelivery,
    setInvoiceNumber,
    setStatus,
    setCart,
    setPayment,
    setDiscount,
    setDiscountType,
    setFinalTax,
    setReturnStage,
    setAllowedReturnItems,
    fetchCustomers,
    fetchInvoices,
    fetchPackages,
    getPackageItems,
    getPackage,
    addCustomer,
    addToCart,
    updateQty,
    updatePrice,
    updateTax,
    updateItemDiscount,
    removeItem,
    addReturnItem,
    loadInvoiceToCart,
    navigateInvoice,
    previewInvoiceNumber,
    resetInvoice,
    saveInvoice,
    savePackage,
  };
  return <InvoiceContext.Provider value={value}>{children}</InvoiceContext.Provider>;
}

export function useInvoice(): InvoiceContextValue {
  const value = useContext(InvoiceContext);
  if (value === null) throw new Error('useInvoice must be used within an InvoiceProvider');
  return value;
}
