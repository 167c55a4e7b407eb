import { useRef, useState, type CSSProperties } from 'react';
import { askConfirm, askText } from '../../lib/dialogs';
import { formatMoney as money, MAX_AMOUNT, MAX_AMOUNT_TEXT } from '../../lib/money';
import ToastAlert from '../../lib/ToastAlert';
import { useCompany } from '../../org/CompanyProvider';
import { useInvoice } from '../InvoiceProvider';
import { toWireLines } from '../cart';
import { printDraftReceipt, printStoredReceipt, reprintInvoice } from '../receipt/printer';
import {
  billRefusal,
  CART_EMPTY,
  draftReceipt,
  paymentBefore,
  returnAmount,
  returnButtonLabel,
  returnStep,
  SALE_RULES,
  storedReceipt,
  takeSnapshot,
  type SaleAction,
  type ToastType,
} from './checkout';
import { returnTotal } from './panel';
import './CartSummary.css';

const TOAST_MS = 3000;
const NO_BRANCH = 'Choose the branch to sell from first.';
const OVER_LIMIT = `An amount must be at most ${MAX_AMOUNT_TEXT}.`;

// A number field of the panel: empty gives 0; text that is no number is not taken.
function typedAmount(value: string): number | null {
  if (value.trim() === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

// A figure of the panel sized to its column: the longer its text, the
// smaller it may have to be (see CartSummary.css), so every amount up to the
// limit stays whole and inside the panel while short ones keep their size.
function Amount({ text, testId, big = false }: { text: string; testId?: string; big?: boolean }) {
  const style = { '--tv-fit-chars': text.length } as CSSProperties;
  return big ? (
    <strong data-testid={testId} style={style}>
      {text}
    </strong>
  ) : (
    <span data-testid={testId} style={style}>
      {text}
    </span>
  );
}

// The checkout: the nine actions, the bill fields, the payment and the totals.
export default function CartSummary({ onDone }: { onDone: () => void }) {
  const inv = useInvoice();
  const { company, branches, activeBranch } = useCompany();
  const { figures, cart, returnStage } = inv;
  const [saving, setSaving] = useState(false);
  // The counter's last sale with a receipt: "Reprint" prints it again.
  const [lastSale, setLastSale] = useState<{ id: number; number: string } | null>(null);
  const [toast, setToast] = useState<{ message: string; type: ToastType; n: number }>({ message: '', type: 'info', n: 0 });
  // Taken before the first wait, so a second click in the same tick is turned away.
  const busy = useRef(false);

  const say = (message: string, type: ToastType) => setToast((t) => ({ message, type, n: t.n + 1 }));

  const snapshot = () =>
    takeSnapshot(inv.cart, inv.customer, inv.isDelivery, inv.deliverDate, company, branches[0] ?? null);

  // Stores the invoice and prints its receipt from what was stored.
  const safeSave = async (label: string | null, receipt: boolean, quotation: boolean): Promise<boolean> => {
    setSaving(true);
    try {
      const taken = snapshot();
      const stored = await inv.saveInvoice(label);
      if (!stored) {
        const reason = inv.latestSaveError();
        console.error('❌ Invoice save failed inside safeSave', reason ?? '');
        // The core's own reason (a stock limit, a locked invoice) tells the
        // cashier what to change; the cart stays as it was.
        if (reason) say(reason, 'error');
        return false;
      }
      const saved = inv.latestSave();
      if (receipt && saved) {
        setLastSale({ id: saved.id, number: saved.invoiceNumber });
        // The sale is stored: printing runs on while the counter takes the
        // next scan, and a printer that fails only says so.
        void printStoredReceipt(storedReceipt(taken, saved, quotation), saved.id, label === 'PAID').then((failed) => {
          if (failed) say(failed, 'error');
        });
      }
      // The provider's save has started the next sale (or kept an invoice
      // opened meanwhile): nothing to clear here.
      return true;
    } catch (error) {
      console.error('❌ Save failed:', error);
      return false;
    } finally {
      setSaving(false);
    }
  };

  // One action at a time, whatever it awaits (a question, a save).
  const guarded = async (action: () => Promise<void>) => {
    if (busy.current) {
      console.log('🚫 Save blocked - already saving');
      return;
    }
    busy.current = true;
    try {
      await action();
    } finally {
      busy.current = false;
    }
  };

  const sale = (action: SaleAction) =>
    guarded(async () => {
      const rule = SALE_RULES[action];
      if (inv.cart.length === 0) {
        say(CART_EMPTY, 'warning');
        return;
      }
      if (!activeBranch) {
        say(NO_BRANCH, 'warning');
        return;
      }
      const refused = billRefusal(inv, inv.figures);
      if (refused) {
        say(refused, 'error');
        return;
      }
      if (inv.customer?.id == null) {
        const walkIn = await askConfirm(rule.walkIn, { title: 'No Customer Selected', okText: 'Yes, Walk-in' });
        if (!walkIn) return;
      }
      inv.setPayment(paymentBefore(rule, inv.figures, inv.payment));
      if (await safeSave(rule.label, rule.receipt, rule.quotation)) {
        say(rule.toast, rule.toastType);
        onDone();
      }
    });

  const returnCycle = () =>
    guarded(async () => {
      const step = returnStep(inv.returnStage, inv.editingInvoiceId, inv.cart.length);
      if (step.kind === 'toast') {
        inv.setReturnStage(step.stage);
        say(step.message, step.type);
      } else if (step.kind === 'reset') {
        inv.setReturnStage('normal');
      } else {
        // A return takes no money at the counter: the core keeps what the
        // invoice received, less what goes back (the receipt's REFUND).
        if (await safeSave(null, true, false)) {
          inv.setReturnStage('normal');
          say('Return / Replacement saved', 'success');
          onDone();
        }
      }
    });

  const deal = () =>
    guarded(async () => {
      if (inv.cart.length === 0) {
        say(CART_EMPTY, 'warning');
        return;
      }
      // A deal keeps its bill discount, so it must not be more than the bill.
      const refused = billRefusal(inv, inv.figures);
      if (refused) {
        say(refused, 'error');
        return;
      }
      const name = await askText('Enter Deal Name (e.g. Order for Room 4)', `DEAL-${new Date().toLocaleString()}`, {
        title: 'Save as Deal',
      });
      if (name === null || name.trim() === '') return;
      setSaving(true);
      try {
        if (await inv.savePackage(name.trim())) say('Deal saved successfully!', 'success');
        else say('Error saving Deal', 'error');
      } finally {
        setSaving(false);
      }
    });

  const print = () =>
    void printDraftReceipt(draftReceipt(snapshot(), inv.invoiceNumber, inv.figures, inv.payment), {
      cart: toWireLines(inv.cart, inv.returnStage),
      customerId: inv.customer?.id ?? null,
      editingInvoiceId: inv.editingInvoiceId,
      invoiceNumber: inv.invoiceNumber,
      payment: inv.payment,
      discount: inv.discount,
      discountType: inv.discountType,
      finalTax: inv.finalTax,
      isDelivery: inv.isDelivery,
      deliveryDate: inv.isDelivery ? inv.deliverDate : '',
    }).then((failed) => {
      if (failed) say(failed, 'error');
    });

  const reprintLast = () => {
    if (!lastSale) return;
    void reprintInvoice(lastSale.id).then((failed) => say(failed ?? `Receipt of #${lastSale.number} sent to the printer`, failed ? 'error' : 'info'));
  };

  const returns = returnTotal(cart);
  const lookOfReturn = returnStage === 'return' ? 'is-return' : returnStage === 'replace' ? 'is-replace' : '';
  const button = (label: string, onClick: () => void, extra = '') => (
    <button type="button" className={`tv-pos-action ${extra}`} disabled={saving} onClick={onClick}>
      {saving ? 'Saving...' : label}
    </button>
  );
  const setField = (setter: (n: number) => void, limit = MAX_AMOUNT) => (e: { target: { value: string } }) => {
    const n = typedAmount(e.target.value);
    if (n === null || n < 0) return;
    if (n > limit) {
      say(limit === MAX_AMOUNT ? OVER_LIMIT : `Enter at most ${limit}.`, 'warning');
      return;
    }
    setter(n);
  };
  const inReturn = returnStage !== 'normal';
  const discountLimit = inv.discountType === '%' ? 100 : MAX_AMOUNT;

  return (
    <div className="tv-pos-summary">
      <ToastAlert key={toast.n} message={toast.message} type={toast.type} duration={TOAST_MS} />
      <div className="tv-pos-action-column">
      <div className="tv-pos-actions">
        {button('Hold', () => void sale('Hold'))}
        {button('Processing', () => void sale('Processing'))}
        {button('Cash', () => void sale('Cash'))}
        {button('Quotation', () => void sale('Quotation'))}
        {button(returnButtonLabel(returnStage), () => void returnCycle(), lookOfReturn)}
        {button('Credit', () => void sale('Credit'))}
        {button('Deal', () => void deal())}
        {button('Print', print)}
        {button('Partial', () => void sale('Partial'))}
      </div>
      {lastSale && (
        <button type="button" className="tv-pos-reprint" disabled={saving} onClick={reprintLast}>
          Reprint #{lastSale.number}
        </button>
      )}
      </div>
      <div className="tv-pos-bill">
        <label>
          Discount
          <span className="tv-pos-bill-row">
            <input
              type="number"
              min={0}
              aria-label="Discount"
              aria-invalid={billRefusal(inv, figures) !== null}
              className={billRefusal(inv, figures) ? 'is-invalid' : undefined}
              value={inv.discount || 0}
              onChange={setField(inv.setDiscount, discountLimit)}
            />
            <select aria-label="Discount type" value={inv.discountType} onChange={(e) => inv.setDiscountType(e.target.value === 'Rs' ? 'Rs' : '%')}>
              <option value="%">%</option>
              <option value="Rs">Fix</option>
            </select>
          </span>
        </label>
        <label>
          Bill Tax %
          <input type="number" min={0} aria-label="Bill Tax %" value={inv.finalTax} onChange={setField(inv.setFinalTax, 100)} />
        </label>
      </div>
      <div className="tv-pos-payment">
        <label>
          Payment Received
          <input
            type="number"
            min={0}
            aria-label="Payment Received"
            title={inReturn ? 'A return keeps what the invoice received' : undefined}
            disabled={inReturn}
            value={inv.payment}
            onChange={setField(inv.setPayment)}
          />
        </label>
        {figures.balance > 0 ? (
          <div className="tv-pos-due is-due">
            Balance Due <Amount big testId="pos-balance" text={`Rs ${money(figures.balance)}`} />
          </div>
        ) : (
          <div className="tv-pos-due is-change">
            Return Amount <Amount big testId="pos-change" text={`Rs ${money(returnAmount(returnStage, figures))}`} />
          </div>
        )}
      </div>
      <div className="tv-pos-totals">
        <div>
          <div className="tv-pos-total-row">
            Subtotal <Amount testId="pos-subtotal" text={`Rs ${money(figures.subTotal)}`} />
          </div>
          {returns !== null && (
            <div className="tv-pos-total-row">
              Return Total <Amount testId="pos-return-total" text={`Rs ${money(returns)}`} />
            </div>
          )}
          <div className="tv-pos-total-row">
            Prod. Discount <Amount text={`Rs ${money(figures.discountAmount)}`} />
          </div>
          {figures.taxAmount !== 0 && (
            <div className="tv-pos-total-row">
              Item Tax <Amount testId="pos-item-tax" text={`Rs ${money(figures.taxAmount)}`} />
            </div>
          )}
        </div>
        <div>
          <div className="tv-pos-total-row">
            Bill Discount{' '}
            <Amount
              testId="pos-bill-discount"
              text={
                inv.discountType === '%' ? `${inv.discount}% (Rs ${money(figures.billDiscount)})` : `Rs ${money(figures.billDiscount)}`
              }
            />
          </div>
          {figures.billTax !== 0 && (
            <div className="tv-pos-total-row">
              Bill Tax <Amount testId="pos-bill-tax" text={`Rs ${money(figures.billTax)}`} />
            </div>
          )}
          <div className="tv-pos-gross">
            Gross Total <Amount big testId="pos-gross-total" text={`Rs ${money(figures.netTotal)}`} />
          </div>
        </div>
      </div>
    </div>
  );
}
