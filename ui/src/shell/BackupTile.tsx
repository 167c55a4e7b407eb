import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { BACKUP_STATUS_EVENT, backupStatus } from '../admin/backupApi';

const REFRESH_MS = 30000;

// A small tile of the status bar, shown only when the backups have something
// to say: the chosen folder was missing (the copy stayed on this computer),
// the last copy failed, or what a restore at start did. A click opens Backups.
export default function BackupTile() {
  const navigate = useNavigate();
  const [notice, setNotice] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    const read = () =>
      backupStatus()
        .then((status) => {
          if (live) setNotice(status.notice);
        })
        .catch(() => {
          // The next reading tries again; the tile stays as it was.
        });
    void read();
    const timer = setInterval(read, REFRESH_MS);
    window.addEventListener(BACKUP_STATUS_EVENT, read);
    return () => {
      live = false;
      clearInterval(timer);
      window.removeEventListener(BACKUP_STATUS_EVENT, read);
    };
  }, []);

  if (!notice) return null;
  return (
    <button type="button" className="tv-tile tv-backup-tile" data-testid="backup-tile" title={notice} onClick={() => navigate('/backups')}>
      <i className="fas fa-database" />
      <span className="tv-backup-tile-text">{notice}</span>
    </button>
  );
}
