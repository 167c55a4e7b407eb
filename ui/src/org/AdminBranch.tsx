import { useEffect, useRef, useState } from 'react';
import { useCompany } from './CompanyProvider';
import './orgTheme.css';
import './AdminBranch.css';

// Branch administration across companies. No such service runs (the program
// keeps one company, whose branches are edited on the branch list), so the
// picker finds nothing and the tabs stay empty; only the table dump works.
export default function AdminBranch() {
  const { logEverything } = useCompany();
  const [tab, setTab] = useState<'branches' | 'users'>('branches');
  const [search, setSearch] = useState('');

  const dumped = useRef(false);
  useEffect(() => {
    if (dumped.current) return;
    dumped.current = true;
    void logEverything();
  }, [logEverything]);

  return (
    <div className="tv-org-page">
      <div className="tv-admin-branch">
        <div className="tv-org-card">
          <label htmlFor="admin-company-search" className="tv-admin-branch-search-label">
            Search / Select Company:
          </label>
          <input
            id="admin-company-search"
            className="tv-admin-branch-search"
            placeholder="Type to find enterprise..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <div className="tv-admin-branch-stats">
          {['Branches', 'Total Users', 'Master Status'].map((name) => (
            <div key={name} className="tv-org-card">
              <div className="tv-admin-branch-stat-name">{name}</div>
              <div className="tv-admin-branch-stat-value">-</div>
            </div>
          ))}
        </div>
        <div className="tv-admin-branch-tabs">
          <button type="button" className="btn btn-sm btn-outline-success me-2" onClick={() => setTab('branches')}>
            🏢 BRANCHES
          </button>
          <button type="button" className="btn btn-sm btn-outline-success me-2" onClick={() => setTab('users')}>
            🔐 USERS
          </button>
          <button type="button" className="btn btn-sm btn-outline-warning" onClick={() => void logEverything()}>
            🔍 DEBUG DB
          </button>
        </div>
        <div className="tv-org-card">
          {tab === 'branches' ? (
            <table className="tv-org-table">
              <thead>
                <tr className="tv-org-table-head">
                  {['NAME', 'CODE', 'STATUS', 'SYNC', 'ACTIONS'].map((h) => (
                    <th key={h} className="tv-org-cell">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody />
            </table>
          ) : (
            <div className="tv-admin-branch-empty">No users found.</div>
          )}
        </div>
      </div>
    </div>
  );
}
