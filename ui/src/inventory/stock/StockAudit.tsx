import { useCallback, useEffect, useState } from 'react';
import type { AuditLogRow } from '../../lib/commands';
import { showMessage } from '../../lib/dialogs';
import { Badge, Button, Table } from '../../lib/kit';
import { auditLog, auditStock } from '../api';
import { BranchOptions, messageOf, usePickList, useStockBranches, type PickRecord } from './common';
import { printA4 } from './printA4';
import { localTime, varianceText } from './stockModel';
import './stock.css';

type Tab = 'audit-entry' | 'audit-history';

// The audit report's signature blocks (markup of our own, no outside text).
const SIGNATURES = '<div class="a4-signatures"><div>STOCK AUDITOR</div><div>MANAGER APPROVAL</div></div>';

// A physical count booked against the on-hand: the core reads the on-hand
// and writes the variance in one transaction, so a sale in between cannot
// skew it. The log lists the newest audits of every branch.
export default function StockAudit() {
  const { branches, activeId } = useStockBranches();
  const [tab, setTab] = useState<Tab>('audit-entry');
  const [branchId, setBranchId] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<PickRecord | null>(null);
  const [count, setCount] = useState('');
  const [saving, setSaving] = useState(false);
  const [version, setVersion] = useState(0);
  const [log, setLog] = useState<AuditLogRow[]>([]);
  const records = usePickList(search, branchId, version);

  useEffect(() => {
    if (activeId !== null) setBranchId(activeId);
  }, [activeId]);
  useEffect(() => setChosen(null), [branchId]);

  const loadLog = useCallback(async () => {
    try {
      setLog((await auditLog()).rows);
    } catch (error) {
      console.error('SQL Error:', error);
    }
  }, []);
  useEffect(() => {
    if (tab === 'audit-history') void loadLog();
  }, [tab, loadLog, version]);

  const confirm = async () => {
    const physical = Number(count);
    if (!chosen || branchId === null) return;
    if (count.trim() === '' || !Number.isFinite(physical) || physical < 0) {
      return showMessage('Please enter a valid physical count (0 or higher)');
    }
    setSaving(true);
    try {
      await auditStock(chosen.sku_id, branchId, physical);
      setChosen(null);
      setCount('');
      setVersion((v) => v + 1);
      await showMessage(`Audit Successful! Physical count of ${physical} logged.`);
    } catch (error) {
      console.error('Audit failed:', messageOf(error));
      await showMessage('Error saving audit');
    }
    setSaving(false);
  };

  const print = async () => {
    try {
      await printA4({
        title: 'STOCK AUDIT REPORT',
        subtitle: 'Inventory Reconciliation Ledger',
        aside: [branches.find((b) => b.id === activeId)?.name ?? 'Main Branch', `Date: ${new Date().toLocaleString()}`],
        headings: ['Date', 'Branch', 'Product / SKU', 'Actual (Physical)', 'Variance (+/-)'],
        rows: log.map((r) => [
          localTime(r.created_at),
          r.branch_name ?? '',
          `${r.product_name ?? ''} / ${r.sku ?? ''}`,
          String(r.actual),
          varianceText(r.variance),
        ]),
        numeric: [3, 4],
        footerHtml: SIGNATURES,
        darkHead: true,
      });
    } catch (error) {
      await showMessage(`Print failed: ${messageOf(error)}`);
    }
  };

  return (
    <div className="stock-page">
      <div className="stock-head">
        <h2>📋 STOCK AUDIT</h2>
        {tab === 'audit-history' && (
          <Button tone="primary" onClick={() => void print()}>
            🖨 PRINT REPORT
          </Button>
        )}
      </div>
      <div className="stock-tabs" role="tablist">
        <Button role="tab" aria-selected={tab === 'audit-entry'} tone={tab === 'audit-entry' ? 'primary' : 'plain'} onClick={() => setTab('audit-entry')}>
          1. COUNT ENTRY
        </Button>
        <Button role="tab" aria-selected={tab === 'audit-history'} tone={tab === 'audit-history' ? 'primary' : 'plain'} onClick={() => setTab('audit-history')}>
          2. AUDIT LOGS
        </Button>
      </div>
      {tab === 'audit-entry' ? (
        <div className="stock-split">
          <div className="stock-card">
            <label>
              LOCATION{' '}
              <select value={branchId ?? ''} onChange={(e) => setBranchId(Number(e.target.value))}>
                <BranchOptions branches={branches} />
              </select>
            </label>
            <input aria-label="Search SKU" placeholder="Search SKU..." value={search} onChange={(e) => setSearch(e.target.value)} />
            <ul className="stock-list">
              {records.map((r) => (
                <li key={r.sku_id}>
                  <button type="button" className={chosen?.sku_id === r.sku_id ? 'is-chosen' : undefined} onClick={() => setChosen(r)}>
                    <span>
                      {r.product_name}
                      <div className="stock-code">{r.sku}</div>
                    </span>
                    <span>{r.current_stock}</span>
                  </button>
                </li>
              ))}
            </ul>
          </div>
          <div className="stock-card">
            {!chosen ? (
              <div className="stock-empty">📦 Select a product to start</div>
            ) : (
              <>
                <h3>
                  {chosen.product_name} <Badge tone="info">{chosen.sku}</Badge>
                </h3>
                <div>
                  SYSTEM RECORD
                  <div className="stock-big">{chosen.current_stock}</div>
                </div>
                <label>
                  PHYSICAL COUNT
                  <input type="number" className="stock-big" placeholder="0" value={count} onChange={(e) => setCount(e.target.value)} />
                </label>
                <Button tone="good" full disabled={saving} onClick={() => void confirm()}>
                  {saving ? 'SAVING...' : 'CONFIRM AUDIT'}
                </Button>
              </>
            )}
          </div>
        </div>
      ) : (
        <Table label="Audit logs">
          <thead>
            <tr>
              <th>TIME</th>
              <th>BRANCH</th>
              <th>PRODUCT</th>
              <th>ACTUAL</th>
              <th>VARIANCE</th>
            </tr>
          </thead>
          <tbody>
            {log.length === 0 && (
              <tr>
                <td colSpan={5} className="tv-kit-empty">
                  No history available
                </td>
              </tr>
            )}
            {log.map((r) => (
              <tr key={r.id}>
                <td>{localTime(r.created_at)}</td>
                <td>{r.branch_name}</td>
                <td>
                  {r.product_name}
                  <div className="stock-code">{r.sku}</div>
                </td>
                <td>{r.actual}</td>
                <td className={r.variance < 0 ? 'stock-bad' : 'stock-good'}>{varianceText(r.variance)}</td>
              </tr>
            ))}
          </tbody>
        </Table>
      )}
    </div>
  );
}
