import { useEffect, useState } from 'react';
import { useSync } from './SyncProvider';
import { syncAgeText } from './tiles';

const AGE_REFRESH_MS = 30000;

// Sync tile of the status bar: state, age of the last sync, mode and the
// manual sync button.
export default function SyncTile({ isOnline }: { isOnline: boolean }) {
  const { syncMode, setSyncMode, status, progress, executeSync, lastSyncTime, headOfficeConfigured } = useSync();
  const syncing = status === 'blue';
  const [now, setNow] = useState(() => new Date());

  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), AGE_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  // A pass that ends changes the age at once.
  useEffect(() => {
    if (!syncing) setNow(new Date());
  }, [syncing, lastSyncTime]);

  const stateText = syncing ? `SYNCING ${progress}%` : status === 'green' ? 'SYNCED' : 'IDLE';
  const stateClass = !isOnline ? 'is-grey' : syncing ? 'is-blue' : status === 'green' ? 'is-green' : 'is-grey';

  return (
    <div
      className={`tv-tile tv-sync tv-sync-${status}`}
      data-testid="sync-tile"
      title={headOfficeConfigured === false ? 'No head office is configured' : undefined}
    >
      <div className="tv-sync-top">
        <span className={`tv-sync-wifi ${isOnline ? 'is-online' : 'is-offline'}`} title={isOnline ? 'Online' : 'Offline'}>
          <i className="fas fa-wifi" />
          {!isOnline && <i className="fas fa-times tv-sync-cross" />}
          <span className="visually-hidden">{isOnline ? 'Online' : 'Offline'}</span>
        </span>
        <div className="tv-sync-texts">
          <span className={`tv-sync-state ${stateClass}`} data-testid="sync-state">
            {stateText}
          </span>
          <span className="tv-sync-age" data-testid="sync-age">
            {syncing ? 'UPLOADING...' : syncAgeText(lastSyncTime, now)}
          </span>
        </div>
      </div>
      <div className="tv-sync-bottom">
        <label className="tv-sync-mode">
          MODE:
          <select
            value={syncMode}
            onChange={(event) => setSyncMode(event.target.value === 'auto' ? 'auto' : 'manual')}
            aria-label="Sync mode"
          >
            <option value="auto">AUTO</option>
            <option value="manual">MAN</option>
          </select>
        </label>
        {syncing ? (
          <span className="tv-sync-spinner" aria-label="Syncing">
            ↻
          </span>
        ) : (
          syncMode === 'manual' && (
            <button type="button" className="tv-sync-button" onClick={() => void executeSync()}>
              ↻ SYNC
            </button>
          )
        )}
      </div>
    </div>
  );
}
