import type { ProductRow } from '../../lib/commands';

// How the product list shows a product row, and how pages join.

export interface ProductLine {
  name: string;
  type: string;
  brandAndCategory: string;
  unit: string;
  skus: { id: number; code: string; title: string }[];
  more: number; // SKUs the row does not carry (the core sends the first 20)
  profit: string | null; // the core's net figure of the first SKU; null without SKUs
  profitNegative: boolean;
}

const filled = (text: string | null | undefined) => (text ?? '').trim() !== '';

export function productLine(row: ProductRow): ProductLine {
  const net = row.net;
  return {
    name: filled(row.name) ? (row.name as string) : 'Unnamed Product',
    type: (filled(row.type) ? (row.type as string) : 'stockable').toUpperCase(),
    brandAndCategory: `${filled(row.brand_name) ? row.brand_name : 'Generic'} • ${filled(row.cat_name) ? row.cat_name : 'Uncategorized'}`,
    unit: filled(row.unit_name) ? (row.unit_name as string) : 'PCS',
    skus: row.skus.map((sku) => ({
      id: sku.id,
      code: filled(sku.sku) ? (sku.sku as string) : 'N/A',
      title: sku.variant_label ?? '',
    })),
    more: Math.max(0, row.sku_count - row.skus.length),
    profit: row.sku_count === 0 || net === null ? null : net,
    profitNegative: net !== null && net.trim().startsWith('-'),
  };
}

// The next page after the rows held. A product saved meanwhile pushes the
// pages down by one, so a row already held is not added twice.
export function appendPage(held: readonly ProductRow[], next: readonly ProductRow[]): ProductRow[] {
  const seen = new Set(held.map((row) => row.id));
  return [...held, ...next.filter((row) => !seen.has(row.id))];
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
