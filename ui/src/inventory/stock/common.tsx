import { useEffect, useRef, useState } from 'react';
import type { BranchRecord, StockOffer } from '../../lib/commands';
import { useCompany } from '../../org/CompanyProvider';
import { stockBranches, stockOffers, summaryPage } from '../api';

export const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The branches of the stock screens and the active one (null until known).
export function useStockBranches(): { branches: BranchRecord[]; activeId: number | null } {
  const { activeBranch } = useCompany();
  const [branches, setBranches] = useState<BranchRecord[]>([]);
  useEffect(() => {
    stockBranches()
      .then(setBranches)
      .catch((error) => console.error('Branch load failed:', error));
  }, []);
  return { branches, activeId: activeBranch?.id ?? null };
}

const SEARCH_DELAY_MS = 200;

// The SKUs matching a typed text, asked of the core a moment after typing
// stops (at most `limit`); only the answer to the latest text is kept.
export function useOffers(text: string, branchId: number | null, limit = 8, stockableOnly = false) {
  const [offers, setOffers] = useState<StockOffer[]>([]);
  const latest = useRef(0);
  useEffect(() => {
    const trimmed = text.trim();
    const mine = ++latest.current;
    if (trimmed === '') {
      setOffers([]);
      return;
    }
    const timer = window.setTimeout(() => {
      stockOffers(trimmed, branchId, limit, stockableOnly)
        .then((found) => {
          if (mine === latest.current) setOffers(found);
        })
        .catch((error) => console.error('SKU search failed:', error));
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [text, branchId, limit, stockableOnly]);
  return offers;
}

export function BranchOptions({ branches, activeId }: { branches: BranchRecord[]; activeId?: number | null }) {
  return (
    <>
      {branches.map((b) => (
        <option key={b.id} value={b.id}>
          {b.id === activeId ? `⭐ ${b.name}` : b.name}
        </option>
      ))}
    </>
  );
}

export interface PickRecord {
  sku_id: number;
  product_name: string | null;
  sku: string | null;
  current_stock: number;
}

// The SKUs a side list offers at a branch: the typed text's matches, or the
// first page of the branch's stock while nothing is typed. `version` reloads.
export function usePickList(search: string, branchId: number | null, version: number): PickRecord[] {
  const offers = useOffers(search, branchId, 50);
  const [firstPage, setFirstPage] = useState<PickRecord[]>([]);
  useEffect(() => {
    if (branchId === null) return;
    summaryPage({ branchId, limit: 100 })
      .then((page) =>
        setFirstPage(page.rows.map((r) => ({ sku_id: r.sku_id, product_name: r.product_name, sku: r.sku, current_stock: r.available_stock ?? 0 }))),
      )
      .catch((error) => console.error('Inventory Refresh Error:', error));
  }, [branchId, version]);
  if (search.trim() === '') return firstPage;
  return offers.map((o) => ({ sku_id: o.sku_id, product_name: o.product_name, sku: o.sku, current_stock: o.current_stock ?? 0 }));
}
