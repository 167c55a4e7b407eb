import { useEffect, useState } from 'react';
import type { AuditEntry, Page } from '../../lib/commands';
import { Badge, Button, Pager, Table, Toolbar } from '../../lib/kit';
import { listAuditLog } from '../api';
import './UserAccessLog.css';

const PAGE_SIZE = 50;
const SEARCH_DELAY_MS = 300;

type Load = { state: 'loading' } | { state: 'failed'; message: string } | { state: 'ready'; page: Page<AuditEntry> };

// The access log, newest first. The program filters and pages it: an entry
// stays when its user or action holds the text (any case) or its address
// holds it as typed.
export default function UserAccessLog() {
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);
  const [load, setLoad] = useState<Load>({ state: 'loading' });

  useEffect(() => {
    const timer = setTimeout(() => {
      setQuery(search);
      setOffset(0);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search]);

  useEffect(() => {
    let live = true;
    setLoad({ state: 'loading' });
    listAuditLog(query, PAGE_SIZE, offset)
      .then((page) => {
        if (live) setLoad({ state: 'ready', page });
      })
      .catch((error: unknown) => {
        console.error('Failed to fetch logs:', error);
        if (live) setLoad({ state: 'failed', message: error instanceof Error ? error.message : String(error) });
      });
    return () => {
      live = false;
    };
  }, [query, offset]);

  const rows = load.state === 'ready' ? load.page.rows : [];
  const total = load.state === 'ready' ? load.page.total : 0;

  const message =
    load.state === 'loading'
      ? 'Loading secure logs...'
      : load.state === 'failed'
        ? `The access log could not be read: ${load.message}`
        : rows.length === 0
          ? 'No security logs found for this query.'
          : null;

  return (
    <div className="tv-access-page">
      <Toolbar
        align="bottom"
        end={
          <>
            <input
              type="search"
              className="tv-kit-input tv-access-search"
              placeholder="Search logs..."
              aria-label="Search logs"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <Button onClick={() => setSearch('')}>Reset</Button>
          </>
        }
      >
        <div>
          <h2 className="tv-access-title">System Access Audit</h2>
          <div className="tv-access-subtitle">Monitoring real-time user activity</div>
        </div>
      </Toolbar>

      <Table className="tv-access-table">
        <thead>
          <tr>
            {['ID', 'USER', 'ROLE', 'ACTIVITY', 'IP ORIGIN', 'TIMESTAMP'].map((head) => (
              <th key={head}>{head}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {message !== null ? (
            <tr>
              <td colSpan={6} className={load.state === 'failed' ? 'tv-kit-empty tv-access-empty is-failed' : 'tv-kit-empty tv-access-empty'}>
                {message}
              </td>
            </tr>
          ) : (
            rows.map((entry) => (
              <tr key={entry.id}>
                <td className="tv-access-muted">{entry.id}</td>
                <td className="tv-access-user">{entry.user}</td>
                <td>
                  {entry.role && (
                    <Badge tone="primary" shape="tag" outline className="tv-access-role">
                      {entry.role}
                    </Badge>
                  )}
                </td>
                <td>{entry.action}</td>
                <td>
                  <code className="tv-access-ip">{entry.ip}</code>
                </td>
                <td className="tv-access-muted">{entry.time}</td>
              </tr>
            ))
          )}
        </tbody>
      </Table>

      <Pager
        text="rows"
        page={Math.floor(offset / PAGE_SIZE)}
        pageSize={PAGE_SIZE}
        shown={rows.length}
        total={total}
        onPage={(page) => setOffset(page * PAGE_SIZE)}
        prevLabel="Newer"
        nextLabel="Older"
        busy={load.state === 'loading'}
      />
    </div>
  );
}
