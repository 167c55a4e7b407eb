// The label station's print queue and its sticker sizes.

export interface StickerSize {
  key: string;
  label: string;
  widthMm: number;
  heightMm: number;
}

// The roll sizes the station prints on; the first is the default.
export const STICKER_SIZES: readonly StickerSize[] = [
  { key: '50x25', label: '50mm x 25mm', widthMm: 50, heightMm: 25 },
  { key: '38x25', label: '38mm x 25mm', widthMm: 38, heightMm: 25 },
  { key: '40x40', label: '40mm x 40mm', widthMm: 40, heightMm: 40 },
];

export type SymbolKind = 'qr' | 'code128';

export interface QueueEntry {
  id: number; // when it was added, in milliseconds (made unique within the queue)
  name: string;
  sku: string; // the SKU code, or "NOSKU-<id>" when it has none
  price: number;
  label: string; // the variant label, "Standard" when none
  qty: number;
}

export interface QueuedSku {
  id: number;
  sku: string | null;
  sale_price: number | null;
  variant_label: string | null;
}

// The code a queued SKU prints: its own, or "NOSKU-<id>" when it is blank.
export function queueCode(sku: QueuedSku): string {
  const code = (sku.sku ?? '').trim();
  return code === '' ? `NOSKU-${sku.id}` : code;
}

// Adds one copy of a SKU: an entry with the same code gets one more copy,
// otherwise a new entry with one copy goes to the end.
export function addToQueue(queue: readonly QueueEntry[], productName: string, sku: QueuedSku, now: number): QueueEntry[] {
  const code = queueCode(sku);
  const at = queue.findIndex((entry) => entry.sku === code);
  if (at >= 0) return queue.map((entry, i) => (i === at ? { ...entry, qty: Math.min(entry.qty + 1, MAX_COPIES) } : entry));
  const lastId = queue.reduce((last, entry) => Math.max(last, entry.id), 0);
  const label = (sku.variant_label ?? '').trim();
  return [
    ...queue,
    {
      id: Math.max(now, lastId + 1),
      name: productName,
      sku: code,
      price: Number.isFinite(sku.sale_price) ? (sku.sale_price as number) : 0,
      label: label === '' ? 'Standard' : label,
      qty: 1,
    },
  ];
}

// Copies of one entry at most: a slip of the keyboard (1000000) must not
// build a million pages in the window.
export const MAX_COPIES = 999;

// A typed number of copies: the whole number typed, at least 1 (and at most
// MAX_COPIES); 1 when it is no number.
export function queueQty(typed: string): number {
  const number = Number.parseInt(typed.trim(), 10);
  if (!Number.isFinite(number) || number < 1) return 1;
  return Math.min(number, MAX_COPIES);
}

export function setQueueQty(queue: readonly QueueEntry[], id: number, typed: string): QueueEntry[] {
  return queue.map((entry) => (entry.id === id ? { ...entry, qty: queueQty(typed) } : entry));
}

export function removeFromQueue(queue: readonly QueueEntry[], id: number): QueueEntry[] {
  return queue.filter((entry) => entry.id !== id);
}

// One sticker a copy, in queue order.
export function copies(queue: readonly QueueEntry[]): QueueEntry[] {
  return queue.flatMap((entry) => Array.from({ length: Math.max(1, Math.floor(entry.qty)) }, () => entry));
}
