import { call, type BackupCopy, type BackupStatus } from '../lib/commands';

// The shop's copies of pos.db. The core takes them, checks them and keeps
// the folder setting; the screen only shows and asks.

export function backupStatus(): Promise<BackupStatus> {
  return call('backup.status');
}

// Starts a copy in the background; poll backupStatus until it is no longer running.
export function backUpNow(): Promise<BackupStatus> {
  return call('backup.now');
}

export function listBackups(page = 0, pageSize = 50): Promise<{ rows: BackupCopy[]; total: number }> {
  return call('backup.list', { page, pageSize });
}

// null: the local folder beside pos.db again.
export function setBackupFolder(folder: string | null): Promise<BackupStatus> {
  return call('backup.setFolder', { folder });
}

export function restoreAtNextStart(copy: Pick<BackupCopy, 'name' | 'location'>): Promise<BackupStatus> {
  return call('backup.restoreAtNextStart', { name: copy.name, location: copy.location });
}

export function cancelRestore(): Promise<BackupStatus> {
  return call('backup.cancelRestore');
}

// Told when a copy ends or the folder changes, so the status bar's tile reads
// the status again at once instead of at its next round.
export const BACKUP_STATUS_EVENT = 'tv-backup-status';
export function announceBackupStatus(): void {
  window.dispatchEvent(new Event(BACKUP_STATUS_EVENT));
}
