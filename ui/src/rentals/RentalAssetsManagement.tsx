import { useEffect, useState } from 'react';
import type { Page, RentalAsset } from '../lib/commands';
import { formatPrefixed } from '../lib/money';
import { listAssets, PAGE_SIZE } from './api';
import AssetModal from './AssetModal';
import { Pager } from '../lib/kit';
import { useRental } from './RentalProvider';
import './rentals.css';

const SEARCH_DELAY_MS = 250;

// The fleet: active assets by name, a page at a time, searched by name or
// plate in the core.
export default function RentalAssetsManagement() {
  const { revision, refreshData } = useRental();
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(0);
  const [assets, setAssets] = useState<Page<RentalAsset>>({ rows: [], total: 0 });
  const [dialog, setDialog] = useState<{ asset: RentalAsset | null } | null>(null);

  useEffect(() => {
    const timer = setTimeout(() => {
      setQuery(search);
      setPage(0);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search]);

  useEffect(() => {
    let current = true;
    listAssets(query, page)
      .then((result) => current && setAssets(result))
      .catch((error: unknown) => console.error('RentalContext Sync Error:', error));
    return () => {
      current = false;
    };
  }, [query, page, revision]);

  return (
    <div className="tv-rent-page is-fleet">
      <div className="tv-rent-heading">
        <h3>
          <i className="fas fa-truck" aria-hidden="true" /> Fleet Management
        </h3>
        <button type="button" className="tv-rent-button is-accent" onClick={() => setDialog({ asset: null })}>
          + New Asset
        </button>
      </div>
      <input
        type="search"
        className="tv-rent-input tv-rent-search"
        placeholder="Search fleet by name or plate..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="tv-rent-table-wrap">
        <table className="tv-rent-table">
          <thead>
            <tr>
              {['ASSET DETAILS', 'HR (R/C)', 'DAY (R/C)', 'MONTH (R/C)', 'STATUS', 'ACTION'].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {assets.rows.map((asset) => (
              <tr key={asset.id}>
                <td>
                  <div className="tv-rent-strong">{asset.name}</div>
                  <div className="tv-rent-muted">
                    {asset.reg_number || 'No Plate'} • <span className="tv-rent-amber">{asset.supplier_name ?? 'Self'}</span>
                  </div>
                </td>
                {(
                  [
                    [asset.rate_hourly, asset.cost_hourly],
                    [asset.rate_daily, asset.cost_daily],
                    [asset.rate_monthly, asset.cost_monthly],
                  ] as const
                ).map(([rate, cost], i) => (
                  <td key={i}>
                    <span className="tv-rent-cyan">{formatPrefixed(rate)}</span> /{' '}
                    <span className="tv-rent-red">{formatPrefixed(cost)}</span>
                  </td>
                ))}
                <td>
                  <span className={`tv-rent-badge ${asset.status === 'available' ? 'is-green' : 'is-amber'}`}>
                    {asset.status.toUpperCase()}
                  </span>
                </td>
                <td>
                  <button type="button" className="tv-rent-button is-small" onClick={() => setDialog({ asset })}>
                    Edit
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <Pager className="tv-rent-pager" page={page} pageSize={PAGE_SIZE} total={assets.total} onPage={setPage} />
      <AssetModal show={dialog !== null} asset={dialog?.asset ?? null} onClose={() => setDialog(null)} onSaved={refreshData} />
    </div>
  );
}
