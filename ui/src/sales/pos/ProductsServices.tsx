import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { showMessage } from '../../lib/dialogs';
import { useCompany } from '../../org/CompanyProvider';
import { useInvoice } from '../InvoiceProvider';
import { LatestOnly } from '../invoiceState';
import { countEntries, searchEntries, type PosCounts, type PosEntry, type PosSearchResult, type PosTab } from '../posApi';
import { formatMoney } from '../../lib/money';
import { entryRefusal, NO_ITEMS_IN_PACKAGE, packageLineRecords, patchStock, serviceOnProductTab, TABS } from './panel';
import { answerFromHeld, holdable, searchNeedle, type HeldAnswer } from './heldRows';
import { enterChoice, holdAsk, KeyPace, moveHighlight, SCAN_PAUSE_MS, SCANNER_GAP_MS, scanDecision } from './scanner';
import { SearchPump } from './searchPump';
import './ProductsServices.css';

interface SearchKey {
  tab: PosTab;
  text: string;
  branchId: number;
}

interface Answer {
  tab: PosTab;
  text: string; // the search text the rows answer
  result: PosSearchResult;
}

// The product panel: asks the core for the rows of each search text (the
// catalogue stays in the core), adds what is clicked, chosen with Enter or
// scanned, and shows how many entries each tab has.
export default function ProductsServices({ searchRef }: { searchRef: RefObject<HTMLInputElement | null> }) {
  const { activeBranch } = useCompany();
  const { addToCart, getPackage, fetchInvoices, fetchPackages, returnStage, lastSave, packages, setDiscount, setDiscountType, setFinalTax } =
    useInvoice();
  const branchId = activeBranch?.id ?? null;

  const [tab, setTab] = useState<PosTab>('product');
  const [text, setText] = useState('');
  const [answer, setAnswer] = useState<Answer | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [highlightMoved, setHighlightMoved] = useState(false);
  const [counts, setCounts] = useState<PosCounts | null>(null);
  const [loading, setLoading] = useState(false);

  // Handlers run from answers and timers read these, not a stale render.
  const textRef = useRef(text);
  textRef.current = text;
  const answerRef = useRef(answer);
  answerRef.current = answer;
  const tabRef = useRef(tab);
  tabRef.current = tab;
  const stageRef = useRef(returnStage);
  stageRef.current = returnStage;
  const enterPending = useRef<string | null>(null);
  const pause = useRef<number | undefined>(undefined);
  const adding = useRef(false);
  // Complete answers of this search (newest first): a longer text typed after
  // them is answered from their rows when they hold its exact code.
  const held = useRef<HeldAnswer[]>([]);
  // A short text typed at scanner pace, not asked yet (see holdAsk).
  const heldAsk = useRef<number | undefined>(undefined);
  const [pace] = useState(() => new KeyPace());
  const listRef = useRef<HTMLDivElement>(null);
  // At most two searches at a time; a scanner's characters coalesce into one ask.
  const [pump] = useState(
    () =>
      new SearchPump<SearchKey, PosSearchResult>(
        (key) => searchEntries(key.tab, key.text, key.branchId),
        (a, b) => a.tab === b.tab && a.text === b.text && a.branchId === b.branchId,
      ),
  );
  pump.fail = (error) => console.error('Product search error:', error);
  const [countRequests] = useState(() => new LatestOnly());

  const clearSearch = useCallback(() => {
    window.clearTimeout(pause.current);
    enterPending.current = null;
    held.current = [];
    window.clearTimeout(heldAsk.current);
    heldAsk.current = undefined;
    pace.reset();
    pump.cancel(); // an answer still on its way is for a text no longer there
    setText('');
    textRef.current = '';
    setAnswer(null);
    setHighlight(0);
    setHighlightMoved(false);
  }, [pump, pace]);

  const addEntry = useCallback(
    async (entry: PosEntry) => {
      if (adding.current) return;
      adding.current = true;
      try {
        if (entry.isPackage) {
          const deal = await getPackage(entry.id);
          if (!deal || deal.items.length === 0) {
            await showMessage(NO_ITEMS_IN_PACKAGE);
            return;
          }
          deal.items.forEach((item, i) => {
            const { product, sku, quantity } = packageLineRecords(item, entry.id, i);
            addToCart(product, sku, quantity);
          });
          // The deal keeps the bill discount and tax it was saved with.
          if (deal.discount > 0 || deal.finalTax > 0) {
            setDiscountType(deal.discountType);
            setDiscount(deal.discount);
            setFinalTax(deal.finalTax);
          }
        } else {
          const refusal = entryRefusal(entry, stageRef.current);
          if (refusal) {
            window.clearTimeout(pause.current);
            await showMessage(refusal);
            return;
          }
          addToCart(entry.parentProduct as Record<string, unknown> | null, entry as unknown as Record<string, unknown>, 1);
        }
        clearSearch();
        searchRef.current?.focus();
      } finally {
        adding.current = false;
      }
    },
    [addToCart, getPackage, setDiscount, setDiscountType, setFinalTax, clearSearch, searchRef],
  );

  const tellService = (code: string) => {
    window.clearTimeout(pause.current);
    void showMessage(serviceOnProductTab(code));
  };

  // What a search answers: the rows, then the scanner's decision on the
  // exact code.
  const onAnswer = (key: SearchKey, result: PosSearchResult) => {
    if (key.text !== textRef.current || key.tab !== tabRef.current) return;
    window.clearTimeout(pause.current); // one pending decision per text
    const answered = { tab: key.tab, text: key.text, result };
    answerRef.current = answered; // answered now, before the next render
    setAnswer(answered);
    setHighlight(0);
    setHighlightMoved(false);
    const entered = enterPending.current === key.text;
    enterPending.current = null;
    if (entered && !result.exact) {
      const choice = enterChoice(result, 0, false);
      if (choice) void addEntry(choice);
      else if (result.serviceCode) tellService(result.serviceCode);
      return;
    }
    if (!result.exact && result.serviceCode) {
      const code = result.serviceCode;
      pause.current = window.setTimeout(() => {
        if (textRef.current === key.text && tabRef.current === key.tab) tellService(code);
      }, SCAN_PAUSE_MS);
      return;
    }
    const decision = scanDecision(result, entered);
    if (decision === 'add' && result.exact) void addEntry(result.exact);
    else if (decision === 'wait' && result.exact) {
      const exact = result.exact;
      pause.current = window.setTimeout(() => {
        if (textRef.current === key.text && tabRef.current === key.tab) void addEntry(exact);
      }, SCAN_PAUSE_MS);
    }
  };
  pump.deliver = onAnswer;

  // An answer for an older text may hold the newest text's row (a scanner
  // is already further on): it answers the newest text at once instead of
  // waiting for that text's own answer.
  pump.heard = (key, result) => {
    if (!holdable(key.tab, result)) return;
    held.current = [{ tab: key.tab, branchId: key.branchId, needle: searchNeedle(key.text), result }, ...held.current].slice(0, 4);
    const now = textRef.current;
    const shown = answerRef.current;
    if (key.text === now || key.tab !== tabRef.current || (shown?.text === now && shown.tab === key.tab)) return;
    const local = answerFromHeld(held.current, key.tab, key.branchId, now);
    if (!local) return;
    pump.cancel();
    onAnswer({ ...key, text: now }, local);
  };

  const runSearch = useCallback(
    (forTab: PosTab, forText: string) => {
      window.clearTimeout(pause.current);
      if (forText.trim() === '' || branchId === null) {
        pump.cancel();
        setAnswer(null);
        return;
      }
      const local = answerFromHeld(held.current, forTab, branchId, forText);
      if (local) {
        pump.cancel(); // nothing on its way is wanted any more
        pump.deliver({ tab: forTab, text: forText, branchId }, local);
        return;
      }
      pump.ask({ tab: forTab, text: forText, branchId });
    },
    [pump, branchId],
  );

  const loadCounts = useCallback(async () => {
    if (branchId === null) return;
    const isLatest = countRequests.next();
    try {
      const found = await countEntries();
      if (isLatest()) setCounts(found);
    } catch (error) {
      console.error('Product count error:', error);
    }
  }, [branchId, countRequests]);

  // A branch chosen (or there at opening): its stock, invoices and packages.
  useEffect(() => {
    if (branchId === null) return;
    void loadCounts();
    void fetchInvoices();
    void fetchPackages();
    if (textRef.current.trim() !== '') runSearch(tabRef.current, textRef.current);
  }, [branchId]); // eslint-disable-line react-hooks/exhaustive-deps

  // A stored deal or a package edited elsewhere changes the package count.
  useEffect(() => {
    void loadCounts();
  }, [packages, loadCounts]);

  // After a sale the rows on screen take the on-hand the save answered.
  useEffect(() => {
    if (!lastSave || branchId === null) return;
    held.current = []; // their stock figures are from before the sale
    setAnswer((a) =>
      a && {
        ...a,
        result: {
          ...a.result,
          entries: patchStock(a.result.entries, lastSave.onHand, branchId),
          exact: a.result.exact && patchStock([a.result.exact], lastSave.onHand, branchId)[0],
        },
      },
    );
  }, [lastSave, branchId]);

  useEffect(() => {
    searchRef.current?.focus();
    return () => {
      window.clearTimeout(pause.current);
      window.clearTimeout(heldAsk.current);
    };
  }, [searchRef]);

  useEffect(() => {
    listRef.current?.querySelector('.is-highlighted')?.scrollIntoView({ block: 'nearest' });
  }, [highlight]);

  const refresh = async () => {
    setLoading(true);
    held.current = [];
    try {
      runSearch(tab, text);
      await Promise.all([loadCounts(), fetchPackages()]);
    } finally {
      setLoading(false);
    }
  };

  const onChange = (value: string) => {
    setText(value);
    textRef.current = value;
    setHighlight(0);
    setHighlightMoved(false);
    enterPending.current = null;
    window.clearTimeout(heldAsk.current);
    heldAsk.current = undefined;
    const fast = pace.atScannerPace(performance.now());
    if (branchId !== null && holdAsk(searchNeedle(value), fast) && !answerFromHeld(held.current, tab, branchId, value)) {
      window.clearTimeout(pause.current);
      pump.cancel(); // the rows of the text before are not wanted either
      heldAsk.current = window.setTimeout(() => {
        heldAsk.current = undefined;
        runSearch(tabRef.current, textRef.current);
      }, SCANNER_GAP_MS);
      return;
    }
    runSearch(tab, value);
  };

  const chooseTab = (next: PosTab) => {
    clearSearch();
    setTab(next);
    searchRef.current?.focus();
  };

  const current = answer && answer.tab === tab && answer.text === text ? answer.result : null;
  const rows = text.trim() === '' ? [] : (answer?.tab === tab ? answer.result.entries : []);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      if (text.trim() === '') return;
      if (!current) {
        // The scanner's Enter came before the answer to its code: asked
        // now if it was still held back.
        enterPending.current = text;
        if (heldAsk.current !== undefined) {
          window.clearTimeout(heldAsk.current);
          heldAsk.current = undefined;
          runSearch(tab, text);
        }
        return;
      }
      window.clearTimeout(pause.current);
      const choice = enterChoice(current, highlight, highlightMoved);
      if (choice) void addEntry(choice);
      else if (current.serviceCode) tellService(current.serviceCode);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((h) => moveHighlight(h, event.key as 'ArrowDown', rows.length));
      setHighlightMoved(true);
    }
  };

  const look = TABS.find((t) => t.tab === tab)!;
  const count = counts ? counts[tab] : 0;

  return (
    <div className="tv-pos-products">
      <div className="tv-pos-products-head">
        <span className="tv-pos-products-title">Inventory</span>
        <button type="button" className="tv-pos-refresh" title="Refresh" aria-label="Refresh" onClick={() => void refresh()}>
          <i className={`fa-solid fa-rotate ${loading ? 'fa-spin' : ''}`} />
        </button>
        <span className="tv-pos-products-count" data-testid="pos-count">
          {look.counter}: {count}
        </span>
      </div>
      <div className="tv-pos-search">
        <i className="fa-solid fa-barcode" aria-hidden="true" />
        <input
          ref={searchRef}
          type="text"
          value={text}
          placeholder={look.placeholder}
          aria-label="Product search"
          autoComplete="off"
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={onKeyDown}
        />
      </div>
      <div className="tv-pos-tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t.tab}
            type="button"
            role="tab"
            aria-selected={t.tab === tab}
            className={t.tab === tab ? 'is-active' : undefined}
            onClick={() => chooseTab(t.tab)}
          >
            {t.button}
          </button>
        ))}
      </div>
      {text.trim() !== '' && (
        <div className="tv-pos-results" ref={listRef} role="listbox" aria-label="Search results">
          {branchId === null ? (
            <div className="tv-pos-results-empty">Choose a branch to sell from.</div>
          ) : rows.length === 0 ? (
            <div className="tv-pos-results-empty">No items found...</div>
          ) : (
            rows.map((entry, i) => (
              <div
                key={`${entry.isPackage ? 'p' : 's'}${entry.id}`}
                role="option"
                aria-selected={i === highlight}
                className={`tv-pos-result ${i === highlight ? 'is-highlighted' : ''}`}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => void addEntry(entry)}
              >
                <div className="tv-pos-result-main">
                  <div className="tv-pos-result-name">{entry.displayName}</div>
                  <div className="tv-pos-result-sku">
                    <i className="fa-solid fa-barcode" aria-hidden="true" /> {entry.sku}
                  </div>
                </div>
                <div className="tv-pos-result-side">
                  <div className="tv-pos-result-price">Rs {formatMoney(entry.sale_price)}</div>
                  {tab === 'product' && (
                    <span className={`tv-pos-stock ${entry.stock_qty > 0 ? 'is-in' : 'is-out'}`}>Stock: {entry.stock_qty}</span>
                  )}
                  {tab === 'package' && <span className="tv-pos-bundle">BUNDLE</span>}
                </div>
              </div>
            ))
          )}
          {answer?.result.more && rows.length > 0 && <div className="tv-pos-results-more">More matches: type more to narrow them.</div>}
        </div>
      )}
    </div>
  );
}
