import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { AccountType, ChartRow } from '../../lib/commands';
import { formatCents } from '../../lib/money';
import { chartLevel, searchChart, CHART_PAGE } from '../api';
import AccountDialog, { EMPTY_FORM, type AccountForm } from './AccountDialog';
import { drawnRows, opens, shownBalance, typeClass, type DrawnRow, type Level } from './chartModel';
import '../accounting.css';

const SEARCH_DELAY_MS = 250;
const NO_LEVEL: Level = { rows: [], total: 0 };

// The chart of accounts: a tree read a level at a time with the core's
// roll-ups, searched in the core with the matches' ancestors shown.
export default function ChartAccount() {
  const navigate = useNavigate();
  const [roots, setRoots] = useState<Level>(NO_LEVEL);
  const [levels, setLevels] = useState<Map<number, Level>>(new Map());
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState('');
  const [found, setFound] = useState<Level | null>(null);
  const [dialog, setDialog] = useState<AccountForm | null>(null);
  const lastForm = useRef<AccountForm>(EMPTY_FORM);
  const [version, setVersion] = useState(0);
  const latestSearch = useRef(0);

  const pending = useRef(new Set<number>());
  const readFor = useRef(version); // levels read before a change are dropped

  // The roots, and every expanded level again after a change.
  useEffect(() => {
    readFor.current = version;
    pending.current.clear();
    setLoading(true);
    setLevels(new Map());
    chartLevel(null)
      .then((page) => setRoots({ rows: page.rows, total: page.total }))
      .catch((error: unknown) => console.error('Critical Context Error:', error))
      .finally(() => setLoading(false));
  }, [version]);

  const readLevel = useCallback((parentId: number, offset = 0) => {
    const readAt = readFor.current;
    if (offset === 0) {
      if (pending.current.has(parentId)) return;
      pending.current.add(parentId);
    }
    chartLevel(parentId, offset, CHART_PAGE)
      .finally(() => {
        if (offset === 0 && readAt === readFor.current) pending.current.delete(parentId);
      })
      .then((page) =>
        setLevels((current) => {
          if (readAt !== readFor.current) return current;
          const next = new Map(current);
          const before = offset > 0 ? (current.get(parentId)?.rows ?? []) : [];
          next.set(parentId, { rows: [...before, ...page.rows], total: page.total });
          return next;
        }),
      )
      .catch((error: unknown) => console.error('Critical Context Error:', error));
  }, []);

  useEffect(() => {
    for (const id of expanded) {
      if (!levels.has(id)) readLevel(id);
    }
  }, [expanded, levels, readLevel]);

  useEffect(() => {
    const text = search.trim();
    const mine = ++latestSearch.current;
    if (text === '') {
      setFound(null);
      return undefined;
    }
    const timer = window.setTimeout(() => {
      searchChart(text)
        .then((page) => {
          if (mine === latestSearch.current) setFound({ rows: page.rows, total: page.total });
        })
        .catch((error: unknown) => console.error('Critical Context Error:', error));
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search, version]);

  const toggle = (row: ChartRow) => {
    if (!opens(row)) return;
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(row.id)) next.delete(row.id);
      else next.add(row.id);
      return next;
    });
  };

  const moreRoots = () => {
    chartLevel(null, roots.rows.length)
      .then((page) => setRoots((current) => ({ rows: [...current.rows, ...page.rows], total: page.total })))
      .catch((error: unknown) => console.error('Critical Context Error:', error));
  };

  const openDialog = (parent: ChartRow | null) => {
    const last = lastForm.current;
    setDialog(
      parent
        ? { ...last, parentId: parent.id, type: parent.type.toLowerCase() as AccountType, name: '', code: '', partyId: null }
        : { ...last, parentId: null, name: '', code: '', partyId: null },
    );
  };

  const searching = found !== null;
  const rows: DrawnRow[] = searching
    ? found.rows.map((row) => ({ row, depth: row.depth, moreAfter: null }))
    : drawnRows(roots, levels, expanded);

  return (
    <div className="tv-book-page">
      <div className="tv-book-header">
        <div className="tv-book-row">
          <h4>
            <i className="fas fa-sitemap" aria-hidden="true" /> Chart of Accounts
          </h4>
        </div>
        <div className="tv-book-row">
          <input
            type="search"
            className="tv-book-input tv-chart-search"
            placeholder="Search..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <button type="button" className="tv-book-btn tv-book-btn-primary" onClick={() => openDialog(null)}>
            + Add Root
          </button>
        </div>
      </div>

      <div className="tv-book-card tv-chart-tree" role="tree" aria-label="Chart of accounts">
        {loading && roots.rows.length === 0 && (
          <div className="tv-book-muted">
            <span className="spinner-border spinner-border-sm" aria-hidden="true" /> Loading...
          </div>
        )}
        {!loading && rows.length === 0 && <div className="tv-book-muted">{searching ? 'No account matches the search.' : 'No accounts yet.'}</div>}
        {searching && found.total > found.rows.filter((r) => r.match).length && (
          <div className="tv-book-muted">
            The first {found.rows.filter((r) => r.match).length} of {found.total} matches: narrow the search.
          </div>
        )}
        {rows.map(({ row, depth, moreAfter }) => {
          const open = searching || expanded.has(row.id);
          const group = opens(row);
          return (
            <div key={`${row.id}-${depth}`}>
              <div
                className={`tv-chart-row ${searching && row.match ? 'tv-chart-match' : ''}`}
                role="treeitem"
                aria-level={depth + 1}
                aria-expanded={group ? open : undefined}
                data-testid={`account-${row.code ?? row.id}`}
                onClick={() => !searching && toggle(row)}
              >
                <div className="tv-chart-left" style={{ paddingLeft: depth * 28 }}>
                  {group ? (
                    <>
                      <i className={`fas fa-chevron-${open ? 'down' : 'right'} tv-chart-chevron`} aria-hidden="true" />
                      <i className={`fas fa-folder${open ? '-open' : ''} tv-chart-folder`} aria-hidden="true" />
                    </>
                  ) : (
                    <>
                      <span className="tv-chart-chevron" />
                      <i className="fas fa-file-alt tv-book-muted" aria-hidden="true" />
                    </>
                  )}
                  <span className="tv-chart-code">{row.code}</span>
                  <span className={group ? 'tv-chart-name tv-chart-group' : 'tv-chart-name'}>{row.name}</span>
                  {row.user_id !== null && <i className="fas fa-link tv-chart-link" title="Linked to a party" aria-label="linked" />}
                </div>
                <div className="tv-chart-right">
                  <span className={`tv-book-mono ${group ? 'tv-chart-group' : ''}`} data-testid="balance">
                    {formatCents(shownBalance(row))}
                  </span>
                  {row.is_group ? (
                    <button
                      type="button"
                      className="tv-book-btn tv-book-btn-small"
                      aria-label={`Add an account under ${row.name}`}
                      onClick={(e) => {
                        e.stopPropagation();
                        openDialog(row);
                      }}
                    >
                      +
                    </button>
                  ) : (
                    <button
                      type="button"
                      className="tv-book-btn tv-book-btn-small"
                      onClick={(e) => {
                        e.stopPropagation();
                        navigate(`/ledger-detail/${row.id}`);
                      }}
                    >
                      <i className="fas fa-book" aria-hidden="true" /> LEDGER
                    </button>
                  )}
                  <span className={`tv-book-badge ${typeClass(row.type)}`}>{row.type.toUpperCase()}</span>
                </div>
              </div>
              {moreAfter && (
                <button
                  type="button"
                  className="tv-book-btn tv-book-btn-small tv-chart-more"
                  style={{ marginLeft: depth * 28 + 28 }}
                  onClick={() => (moreAfter.parentId === null ? moreRoots() : readLevel(moreAfter.parentId, moreAfter.shown))}
                >
                  Show more ({moreAfter.shown} of {moreAfter.total})
                </button>
              )}
            </div>
          );
        })}
      </div>

      {dialog && (
        <AccountDialog
          initial={dialog}
          onClose={(form) => {
            lastForm.current = form;
            setDialog(null);
          }}
          onSaved={() => {
            lastForm.current = EMPTY_FORM;
            setDialog(null);
            setVersion((n) => n + 1);
          }}
        />
      )}
    </div>
  );
}
