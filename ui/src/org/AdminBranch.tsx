import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useCompany } from './CompanyProvider';
import { pageStyle, theme } from './orgTheme';

const card: CSSProperties = {
  background: theme.surface,
  border: `1px solid ${theme.border}`,
  borderRadius: 8,
  padding: 16,
  marginBottom: 16,
};
const cell: CSSProperties = { padding: '10px 12px', borderBottom: `1px solid ${theme.border}` };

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
    <div style={pageStyle}>
      <div style={{ maxWidth: 1200, margin: '0 auto' }}>
        <div style={card}>
          <label htmlFor="admin-company-search" style={{ color: theme.label, display: 'block', marginBottom: 6 }}>
            Search / Select Company:
          </label>
          <input
            id="admin-company-search"
            style={{ width: '100%', background: theme.bg, color: theme.text, border: `1px solid ${theme.border}`, borderRadius: 4, padding: '6px 10px' }}
            placeholder="Type to find enterprise..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 12, marginBottom: 16 }}>
          {['Branches', 'Total Users', 'Master Status'].map((name) => (
            <div key={name} style={card}>
              <div style={{ color: theme.label }}>{name}</div>
              <div style={{ fontSize: 24 }}>-</div>
            </div>
          ))}
        </div>
        <div style={{ marginBottom: 12 }}>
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
        <div style={card}>
          {tab === 'branches' ? (
            <table style={{ width: '100%', borderCollapse: 'collapse' }}>
              <thead>
                <tr style={{ color: theme.label, textAlign: 'left' }}>
                  {['NAME', 'CODE', 'STATUS', 'SYNC', 'ACTIONS'].map((h) => (
                    <th key={h} style={cell}>
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody />
            </table>
          ) : (
            <div style={{ color: theme.label }}>No users found.</div>
          )}
        </div>
      </div>
    </div>
  );
}
