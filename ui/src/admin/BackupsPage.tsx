import { useCallback, useEffect, useState, type FormEvent } from 'react';
import type { BackupCopy, BackupStatus } from '../lib/commands';
import { askConfirm } from '../lib/dialogs';
import {
  announceBackupStatus,
  backUpNow,
  backupStatus,
  cancelRestore,
  listBackups,
  restoreAtNextStart,
  setBackupFolder,
} from './backupApi';
import './Backups.css';

const PAGE_SIZE = 50;
const POLL_MS = 1000;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function sizeText(bytes: number): string {
  if (bytes >= 1024 * 1024 * 1024) return `${(bytes / (1024 * 1024 * 1024)).toFixed(1)} GB`;
  if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

const whereText = (copy: BackupCopy) => (copy.location === 'chosen' ? 'Chosen folder' : 'This computer');

// The shop's copies of pos.db: where they go, "Back up now", the copies with
// their check, and a copy marked to be put back at the next start. The core
// takes, checks and rotates the copies; this screen shows and asks.
export default function BackupsPage() {
  const [status, setStatus] = useState<BackupStatus | null>(null);
  const [copies, setCopies] = useState<BackupCopy[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(0);
  const [folder, setFolder] = useState('');
  const [message, setMessage] = useState<{ text: string; failed: boolean } | null>(null);

  const loadCopies = useCallback(async (wanted: number) => {
    const answer = await listBackups(wanted, PAGE_SIZE);
    setCopies(answer.rows);
    setTotal(answer.total);
  }, []);

  const load = useCallback(async () => {
    try {
      const now = await backupStatus();
      setStatus(now);
      setFolder(now.chosenFolder ?? '');
      if (now.lastError) setMessage({ text: `The last backup failed: ${now.lastError}`, failed: true });
      await loadCopies(0);
      setPage(0);
    } catch (error) {
      setMessage({ text: messageOf(error), failed: true });
    }
  }, [loadCopies]);

  useEffect(() => {
    void load();
  }, [load]);

  // While a copy runs: its progress, then the list with the new copy.
  const running = status?.running ?? false;
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      backupStatus()
        .then(async (now) => {
          setStatus(now);
          if (now.running) return;
          if (now.lastError) {
            setMessage({ text: `The backup failed: ${now.lastError}`, failed: true });
          } else if (now.lastCopy) {
            setMessage({ text: `Backup done: ${now.lastCopy}`, failed: false });
          }
          announceBackupStatus();
          await loadCopies(0);
          setPage(0);
        })
        .catch((error: unknown) => setMessage({ text: messageOf(error), failed: true }));
    }, POLL_MS);
    return () => clearInterval(timer);
  }, [running, loadCopies]);

  const startCopy = async () => {
    setMessage(null);
    try {
      setStatus(await backUpNow());
    } catch (error) {
      setMessage({ text: messageOf(error), failed: true });
    }
  };

  const saveFolder = async (event: FormEvent<HTMLFormElement>, chosen: string | null) => {
    event.preventDefault();
    setMessage(null);
    try {
      const now = await setBackupFolder(chosen);
      setStatus(now);
      setFolder(now.chosenFolder ?? '');
      setMessage({ text: now.chosenFolder ? `Copies now go to ${now.chosenFolder}.` : 'Copies now stay on this computer.', failed: false });
      announceBackupStatus();
      await loadCopies(0);
      setPage(0);
    } catch (error) {
      setMessage({ text: messageOf(error), failed: true });
    }
  };

  const markRestore = async (copy: BackupCopy) => {
    const question = `Put ${copy.name} back when Tradevane starts next? Everything saved after ${copy.takenAt} is then no longer in the shop's file (the current file is kept as a copy of its own).`;
    if (!(await askConfirm(question))) return;
    try {
      setStatus(await restoreAtNextStart(copy));
      setMessage({ text: `${copy.name} will be put back at the next start. Close Tradevane and open it again.`, failed: false });
    } catch (error) {
      setMessage({ text: messageOf(error), failed: true });
    }
  };

  const unmark = async () => {
    try {
      setStatus(await cancelRestore());
      setMessage({ text: 'The restore at the next start is cancelled.', failed: false });
    } catch (error) {
      setMessage({ text: messageOf(error), failed: true });
    }
  };

  const turnPage = async (to: number) => {
    try {
      await loadCopies(to);
      setPage(to);
    } catch (error) {
      setMessage({ text: messageOf(error), failed: true });
    }
  };

  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));

  return (
    <div className="tv-backups-page">
      <h2 className="tv-backups-title">Backups</h2>
      <p className="tv-backups-note">
        Tradevane copies the shop's file once a day when it starts, and whenever you press Back up now. It keeps the last
        7 daily and 4 weekly copies, each checked after it is written. With Tradevane closed, a copy is put back with{' '}
        <code>tradevane restore &lt;file&gt;</code>.
      </p>

      {status?.pendingRestore && (
        <p className="tv-backups-pending" role="status">
          {status.pendingRestore} will be put back at the next start.{' '}
          <button type="button" onClick={() => void unmark()}>
            Cancel
          </button>
        </p>
      )}
      {status?.chosenMissing && (
        <p className="tv-backups-status is-failed">
          The chosen folder {status.chosenFolder} is not there now: copies go to {status.localFolder}.
        </p>
      )}

      <div className="tv-backups-bar">
        <button type="button" className="is-accent" disabled={running} onClick={() => void startCopy()}>
          {running ? `Backing up… ${status?.progress ?? 0}%` : 'Back up now'}
        </button>
        <span className="tv-backups-where">Copies go to {status?.folder ?? '…'}</span>
      </div>

      <form className="tv-backups-folder" onSubmit={(event) => void saveFolder(event, folder)}>
        <label>
          Backup folder (another disk or a USB stick; empty: this computer)
          <input
            type="text"
            value={folder}
            placeholder={status?.localFolder ?? ''}
            onChange={(event) => setFolder(event.target.value)}
            aria-label="Backup folder"
          />
        </label>
        <button type="submit">Save folder</button>
        <button type="button" onClick={(event) => void saveFolder(event as unknown as FormEvent<HTMLFormElement>, null)}>
          Use this computer
        </button>
      </form>

      {message && (
        <p className={message.failed ? 'tv-backups-status is-failed' : 'tv-backups-status'} role={message.failed ? 'alert' : 'status'}>
          {message.text}
        </p>
      )}

      <table className="tv-backups-table" aria-label="Backup copies">
        <thead>
          <tr>
            <th>Date</th>
            <th>File</th>
            <th>Where</th>
            <th>Size</th>
            <th>Check</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {copies.length === 0 ? (
            <tr>
              <td colSpan={6} className="tv-backups-empty">
                No copies yet.
              </td>
            </tr>
          ) : (
            copies.map((copy) => (
              <tr key={`${copy.location}/${copy.name}`}>
                <td>{copy.takenAt}</td>
                <td>
                  {copy.name}
                  {copy.kind !== 'copy' && <span className="tv-backups-kind"> ({copy.kind})</span>}
                </td>
                <td>{whereText(copy)}</td>
                <td>{sizeText(copy.size)}</td>
                <td title={copy.checkDetail}>
                  <span className={`tv-backups-check is-${copy.check.replace(' ', '-')}`}>{copy.check}</span>
                </td>
                <td>
                  {copy.kind !== 'damaged' && (
                    <button type="button" onClick={() => void markRestore(copy)}>
                      Restore at next start
                    </button>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      {pages > 1 && (
        <div className="tv-backups-pager">
          <button type="button" disabled={page === 0} onClick={() => void turnPage(page - 1)}>
            Previous
          </button>
          <span>
            Page {page + 1} of {pages}
          </span>
          <button type="button" disabled={page + 1 >= pages} onClick={() => void turnPage(page + 1)}>
            Next
          </button>
        </div>
      )}
    </div>
  );
}
