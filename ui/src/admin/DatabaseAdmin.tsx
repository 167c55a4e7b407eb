import { useCallback, useEffect, useRef, useState } from 'react';
import type { DbRows } from '../lib/commands';
import { Badge, Button, Toolbar } from '../lib/kit';
import ToastAlert from '../lib/ToastAlert';
import { dumpTables, listTables, tableRows } from './api';
import { cellText, chooseTable, columnKeys, fieldList } from './dbView';
import './DatabaseAdmin.css';

// A read-only look into pos.db for support work: the tables, the first 200
// rows of one, and a dump of every table to the console. The core reads
// through a read-only connection, masks secrets (secret columns and secrets
// inside values), cuts long cells and keeps each answer within a byte cap.
export default function DatabaseAdmin() {
  const [tables, setTables] = useState<string[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [data, setData] = useState<DbRows | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [toast, setToast] = useState({ type: 'info', message: '' });
  const chosenRef = useRef(chosen);
  chosenRef.current = chosen;
  const request = useRef(0);

  const loadSchema = useCallback(async () => {
    try {
      const names = await listTables();
      setTables(names);
      setChosen(chooseTable(names, chosenRef.current));
    } catch (failure) {
      console.error('Failed to load database:', failure);
      setError('Failed to load database. Check if pos.db exists.');
    }
  }, []);

  useEffect(() => {
    void loadSchema();
  }, [loadSchema]);

  useEffect(() => {
    if (chosen === null) {
      setData(null);
      return;
    }
    const mine = ++request.current;
    setLoading(true);
    tableRows(chosen)
      .then((result) => {
        if (mine === request.current) setData(result);
      })
      .catch((failure: unknown) => {
        if (mine !== request.current) return;
        console.error('Error fetching table:', chosen, failure);
        setData(null);
        setError(`Error fetching table: ${chosen}`);
      })
      .finally(() => {
        if (mine === request.current) setLoading(false);
      });
  }, [chosen]);

  const logRaw = async () => {
    console.log('--- RAW DATABASE DUMP ---');
    try {
      const dump = await dumpTables();
      for (const table of dump) {
        console.log(`TABLE: ${table.table}`);
        console.log('Fields:', fieldList(table.columns));
        if (table.truncated) console.log(`(first ${table.rows.length} rows)`);
        console.table(table.rows);
      }
      setToast({ type: 'info', message: `Logged ${dump.length} tables to the console` });
    } catch (failure) {
      console.error('Raw Log Error:', failure);
      setToast({ type: 'error', message: `Raw Log Error: ${failure instanceof Error ? failure.message : String(failure)}` });
    }
  };

  const rows = data && data.table === chosen ? data.rows : [];
  const heads = columnKeys(rows);
  // Fewer rows than the limit, yet more in the table: the answer reached its byte cap.
  const cutBySize = data !== null && data.table === chosen && data.truncated && rows.length < data.limit;

  return (
    <div className="tv-db-page">
      <ToastAlert type={toast.type} message={toast.message} duration={3000} />
      <Toolbar
        align="top"
        end={
          <>
            <Button onClick={() => void logRaw()}>📜 LOG RAW TO CONSOLE</Button>
            <Button onClick={() => void loadSchema()}>🔄 REFRESH SCHEMA</Button>
          </>
        }
      >
        <header>
          <h3 className="tv-db-title">
            <span className="tv-db-cyan">SYSTEM_</span>DATABASE_EXPLORER
          </h3>
          <div className="tv-db-sub">Direct SQLite access for pos.db</div>
        </header>
      </Toolbar>

      {error && (
        <div className="tv-db-error" role="alert">
          <span>{error}</span>
          <button type="button" className="tv-db-error-close" aria-label="Close" onClick={() => setError(null)}>
            ×
          </button>
        </div>
      )}

      <div className="tv-db-card">
        <aside className="tv-db-tables">
          <div className="tv-db-tables-head">Tables ({tables.length})</div>
          {tables.map((name) => (
            <button
              key={name}
              type="button"
              className={`tv-db-table-name${name === chosen ? ' tv-db-chosen' : ''}`}
              onClick={() => setChosen(name)}
            >
              {name === chosen ? '📁 ' : '📄 '}
              {name}
            </button>
          ))}
        </aside>
        <section className="tv-db-view">
          {chosen === null ? (
            <div className="tv-db-hint">Select a table from the sidebar to view its structure and data.</div>
          ) : (
            <>
              <div className="tv-db-view-head">
                <h5 className="tv-db-view-name">{chosen.toUpperCase()}</h5>
                <span data-testid="row-count">Total Rows: {rows.length}</span>
                <Badge tone="info" outline className="tv-db-limit">
                  LIMIT 200
                </Badge>
                {cutBySize && (
                  <span className="tv-db-cut" data-testid="rows-cut">
                    The next rows are too large to show in one answer.
                  </span>
                )}
              </div>
              {loading ? (
                <div className="spinner-border text-info" role="status" aria-label="Loading" />
              ) : rows.length === 0 ? (
                <div className="tv-db-hint">
                  <div className="tv-db-empty-icon">📭</div>
                  The table <b>{chosen}</b> exists but has no data rows.
                </div>
              ) : (
                <div className="tv-db-grid-wrap">
                  <table className="tv-db-grid">
                    <thead>
                      <tr>
                        {heads.map((head) => (
                          <th key={head}>{head.toUpperCase()}</th>
                        ))}
                      </tr>
                    </thead>
                    <tbody>
                      {rows.map((row, index) => (
                        <tr key={index}>
                          {heads.map((head) => {
                            const cell = cellText(row[head]);
                            return (
                              <td key={head} className={cell.isNull ? 'tv-db-null' : undefined}>
                                {cell.text}
                              </td>
                            );
                          })}
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
              )}
            </>
          )}
        </section>
      </div>
    </div>
  );
}
