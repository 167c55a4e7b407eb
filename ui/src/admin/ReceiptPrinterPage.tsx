import { useEffect, useState, type FormEvent } from 'react';
import type { ReceiptCodePage, ReceiptPrinterSettings } from '../lib/commands';
import { printReceipt, printReceiptTo, type ReceiptInput } from '../sales/receipt/receipt';
import {
  DEFAULT_RECEIPT_PRINTER,
  listSystemPrinters,
  printEscPosTest,
  receiptPrinterStatus,
  routeOf,
  saveReceiptPrinter,
} from '../sales/receipt/printer';
import './Backups.css';
import './ReceiptPrinter.css';

const CODE_PAGES: { value: ReceiptCodePage; label: string }[] = [
  { value: 'PC437', label: 'PC437 (USA, standard Europe)' },
  { value: 'PC858', label: 'PC858 (Western Europe, with €)' },
  { value: 'WPC1252', label: 'Windows-1252 (Western Europe)' },
];

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

// The page's test receipt (the dialog and the desktop printer kinds).
function testReceipt(): ReceiptInput {
  const zero = {
    salesAmount: 0, returnedAmount: 0, subTotal: 0, discountAmount: 0, taxAmount: 0, grossTotal: 0,
    billDiscount: 0, billTax: 0, netTotal: 0, balance: 0, change: 0, refund: 0,
  };
  return {
    invoiceNumber: 'TEST',
    at: new Date(),
    customerName: 'Test receipt',
    lines: [{ name: 'Test receipt', qty: 1, price: 0, tax: 0, discount: 0 }],
    figures: zero,
    paid: 0,
    balance: 0,
    change: 0,
    refund: 0,
    quotation: true,
    deliverDate: '',
    company: null,
    branch: null,
  };
}

// This computer's receipt printer: how receipts print (the dialog, a desktop
// printer with no dialog, or an ESC/POS receipt printer with its drawer),
// kept per computer. The core checks a setting before keeping it.
// The roll a receipt printer takes, the same choice for either kind.
function PaperChoice({ value, onChange }: { value: 80 | 58; onChange: (paper: 80 | 58) => void }) {
  return (
    <label>
      Paper
      <select aria-label="Paper" value={value} onChange={(e) => onChange(e.target.value === '58' ? 58 : 80)}>
        <option value="80">80 mm</option>
        <option value="58">58 mm</option>
      </select>
    </label>
  );
}

export default function ReceiptPrinterPage() {
  const [form, setForm] = useState<ReceiptPrinterSettings>(DEFAULT_RECEIPT_PRINTER);
  const [systemAvailable, setSystemAvailable] = useState(false);
  const [printers, setPrinters] = useState<string[] | null>(null);
  const [portText, setPortText] = useState('9100');
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ text: string; failed: boolean } | null>(null);

  useEffect(() => {
    void receiptPrinterStatus().then((status) => {
      setForm(status.settings);
      setPortText(String(status.settings.port));
      setSystemAvailable(status.systemAvailable);
    });
  }, []);

  useEffect(() => {
    if (form.kind !== 'system' || !systemAvailable || printers !== null) return;
    listSystemPrinters()
      .then(setPrinters)
      .catch((error: unknown) => {
        setPrinters([]);
        setMessage({ text: messageOf(error), failed: true });
      });
  }, [form.kind, systemAvailable, printers]);

  const set = (patch: Partial<ReceiptPrinterSettings>) => setForm((f) => ({ ...f, ...patch }));
  // A port that is no whole number goes as 0, which the core refuses with its reason.
  const settings = (): ReceiptPrinterSettings => ({ ...form, port: /^\d+$/.test(portText.trim()) ? Number(portText) : 0 });

  const run = async (action: () => Promise<string>) => {
    setBusy(true);
    setMessage(null);
    try {
      setMessage({ text: await action(), failed: false });
    } catch (error) {
      setMessage({ text: messageOf(error), failed: true });
    } finally {
      setBusy(false);
    }
  };

  const save = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const kept = await saveReceiptPrinter(settings());
      setForm(kept.settings);
      return 'Receipt printer saved.';
    });
  };

  const test = () =>
    void run(async () => {
      const s = settings();
      if (s.kind === 'escpos') {
        await printEscPosTest(s);
        return 'Test receipt sent to the printer.';
      }
      const route = routeOf({ settings: s, systemAvailable });
      if (s.kind === 'system' && route.kind !== 'system') throw new Error('Choose a printer.');
      if (route.kind === 'system') {
        await printReceiptTo(testReceipt(), route.target);
        return `Test receipt printed on ${s.printer}.`;
      }
      await printReceipt(testReceipt());
      return 'Test receipt sent to the print dialog.';
    });

  const paper = (value: 80 | 58) => set({ paper: value, columns: value === 58 ? 32 : 48 });

  return (
    <div className="tv-backups-page tv-printer-page">
      <h2 className="tv-backups-title">Receipt Printer</h2>
      <p className="tv-backups-note">How this computer prints receipts. Each counter keeps its own setting.</p>
      <form className="tv-printer-form" onSubmit={save}>
        <fieldset>
          <legend>Receipts print</legend>
          <label>
            <input type="radio" name="kind" checked={form.kind === 'ask'} onChange={() => set({ kind: 'ask' })} />
            Ask each time (the print dialog)
          </label>
          <label>
            <input
              type="radio"
              name="kind"
              checked={form.kind === 'system'}
              disabled={!systemAvailable}
              onChange={() => set({ kind: 'system' })}
            />
            {form.printer.trim() === '' ? 'System printer, no dialog' : `System printer ${form.printer}, no dialog`}
          </label>
          {!systemAvailable && (
            <p className="tv-printer-hint">
              A system printer can only be chosen in Tradevane's own window; a browser always shows its print dialog.
            </p>
          )}
          <label>
            <input type="radio" name="kind" checked={form.kind === 'escpos'} onChange={() => set({ kind: 'escpos' })} />
            ESC/POS printer
          </label>
        </fieldset>

        {form.kind === 'system' && (
          <fieldset>
            <legend>System printer</legend>
            <label>
              Printer
              <select aria-label="Printer" value={form.printer} onChange={(e) => set({ printer: e.target.value })}>
                <option value="">{printers === null ? 'Looking for printers…' : 'Choose a printer'}</option>
                {(printers ?? []).map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
                {form.printer !== '' && printers !== null && !printers.includes(form.printer) && (
                  <option value={form.printer}>{form.printer} (not found)</option>
                )}
              </select>
            </label>
            <PaperChoice value={form.paper} onChange={paper} />
          </fieldset>
        )}

        {form.kind === 'escpos' && (
          <fieldset>
            <legend>ESC/POS printer</legend>
            <label>
              Connection
              <select
                aria-label="Connection"
                value={form.connection}
                onChange={(e) => set({ connection: e.target.value === 'device' ? 'device' : 'network' })}
              >
                <option value="network">Network (host and port)</option>
                <option value="device">Device file</option>
              </select>
            </label>
            {form.connection === 'network' ? (
              <>
                <label>
                  Host
                  <input aria-label="Host" value={form.host} placeholder="192.168.1.50" onChange={(e) => set({ host: e.target.value })} />
                </label>
                <label>
                  Port
                  <input aria-label="Port" inputMode="numeric" value={portText} onChange={(e) => setPortText(e.target.value)} />
                </label>
              </>
            ) : (
              <label>
                Device
                <input aria-label="Device" value={form.device} onChange={(e) => set({ device: e.target.value })} />
              </label>
            )}
            <PaperChoice value={form.paper} onChange={paper} />
            <label>
              Characters a line
              <input
                aria-label="Characters a line"
                type="number"
                min={16}
                max={96}
                value={form.columns}
                onChange={(e) => set({ columns: Number(e.target.value) || 0 })}
              />
            </label>
            <label>
              Code page
              <select
                aria-label="Code page"
                value={form.codePage}
                onChange={(e) => set({ codePage: e.target.value as ReceiptCodePage })}
              >
                {CODE_PAGES.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            </label>
            <label className="tv-printer-check">
              <input type="checkbox" checked={form.cut} onChange={(e) => set({ cut: e.target.checked })} />
              Cut after the receipt
            </label>
            <label className="tv-printer-check">
              <input type="checkbox" checked={form.openDrawer} onChange={(e) => set({ openDrawer: e.target.checked })} />
              Open the cash drawer on cash sales
            </label>
          </fieldset>
        )}

        <div className="tv-backups-bar">
          <button type="submit" className="is-accent" disabled={busy}>
            Save
          </button>
          <button type="button" disabled={busy} onClick={test}>
            Print a test receipt
          </button>
        </div>
      </form>
      {message && (
        <p className={message.failed ? 'tv-backups-status is-failed' : 'tv-backups-status'} role={message.failed ? 'alert' : 'status'}>
          {message.text}
        </p>
      )}
    </div>
  );
}
