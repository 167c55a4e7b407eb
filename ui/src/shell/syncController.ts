// The cloud sync controller behind SyncProvider: modes, the one-pass-at-a-time
// guard, progress, outcome states and the 30-minute automatic repetition. It
// knows nothing of React; the provider subscribes to its snapshots.

export type SyncMode = 'manual' | 'auto';
export type SyncStatus = 'idle' | 'blue' | 'green' | 'red';

export interface SyncSnapshot {
  syncMode: SyncMode;
  status: SyncStatus;
  progress: number;
  lastSyncTime: Date | null;
}

export interface SyncLogger {
  log: (...args: unknown[]) => void;
  error: (...args: unknown[]) => void;
}

export type SyncRoutine = (logger: SyncLogger) => Promise<void>;

export const STEP_DELAY_MS = 800;
export const SUCCESS_HOLD_MS = 5000;
export const FAILURE_HOLD_MS = 3000;
export const AUTO_SYNC_INTERVAL_MS = 1_800_000;

// Each routine only reports itself for now; what goes to the cloud comes later.
function loggedRoutine(checking: string, complete: string, errorPrefix: string): SyncRoutine {
  return async (logger) => {
    try {
      logger.log(checking);
      logger.log(complete);
    } catch (error) {
      logger.error(errorPrefix, error);
      throw error;
    }
  };
}

export const TableSyncRegistry: Readonly<Record<string, SyncRoutine>> = {
  users: loggedRoutine('Checking for new/updated Users...', 'Users Sync Complete.', 'User Sync Error:'),
  categories: loggedRoutine(
    'Checking for new/updated Categories...',
    'Categories Sync Complete.',
    'Categories Sync Error:',
  ),
  expensehead: async (logger) => logger.log('Expense logic coming soon'),
  expensedetails: async (logger) => logger.log('Expense details logic coming soon'),
};

export const OrderedTables: readonly string[] = ['users', 'categories'];

export function getIsOnline(): boolean {
  return typeof navigator === 'undefined' ? true : navigator.onLine;
}

export interface SyncControllerOptions {
  isOnline?: () => boolean;
  logger?: SyncLogger;
  registry?: Readonly<Record<string, SyncRoutine>>;
  tables?: readonly string[];
  now?: () => Date;
}

export class SyncController {
  private snapshot: SyncSnapshot = { syncMode: 'manual', status: 'idle', progress: 0, lastSyncTime: null };
  private running = false;
  private outcomeTimer: ReturnType<typeof setTimeout> | null = null;
  private autoTimer: ReturnType<typeof setInterval> | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly isOnline: () => boolean;
  private readonly logger: SyncLogger;
  private readonly registry: Readonly<Record<string, SyncRoutine>>;
  private readonly tables: readonly string[];
  private readonly now: () => Date;

  constructor(options: SyncControllerOptions = {}) {
    this.isOnline = options.isOnline ?? getIsOnline;
    this.logger = options.logger ?? console;
    this.registry = options.registry ?? TableSyncRegistry;
    this.tables = options.tables ?? OrderedTables;
    this.now = options.now ?? (() => new Date());
  }

  getSnapshot = (): SyncSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(change: Partial<SyncSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of this.listeners) listener();
  }

  private holdOutcome(delay: number, after: Partial<SyncSnapshot>): void {
    this.outcomeTimer = setTimeout(() => {
      this.outcomeTimer = null;
      this.update(after);
    }, delay);
  }

  executeSync = async (): Promise<void> => {
    if (this.running || this.snapshot.status === 'blue') return;
    if (!this.isOnline()) {
      this.logger.log('Sync Aborted: Device is Offline');
      return;
    }
    // The fade-back of an earlier outcome must not reset this pass half-way.
    if (this.outcomeTimer !== null) {
      clearTimeout(this.outcomeTimer);
      this.outcomeTimer = null;
    }
    this.running = true;
    this.update({ status: 'blue', progress: 0 });
    try {
      const count = this.tables.length;
      for (let i = 0; i < count; i += 1) {
        if (!this.isOnline()) throw new Error('Internet lost during sync');
        const routine = this.registry[this.tables[i]];
        if (routine) await routine(this.logger);
        this.update({ progress: Math.round(((i + 1) / count) * 100) });
        await new Promise<void>((resolve) => setTimeout(resolve, STEP_DELAY_MS));
      }
      this.update({ lastSyncTime: this.now(), status: 'green' });
      this.holdOutcome(SUCCESS_HOLD_MS, { status: 'idle', progress: 0 });
    } catch (error) {
      this.logger.error('Critical Sync Failure:', error);
      this.update({ status: 'red' });
      this.holdOutcome(FAILURE_HOLD_MS, { status: 'idle' });
    } finally {
      this.running = false;
    }
  };

  setSyncMode = (mode: SyncMode): void => {
    if (mode === this.snapshot.syncMode) return;
    const wasAuto = this.snapshot.syncMode === 'auto';
    this.update({ syncMode: mode });
    if (wasAuto) this.stopAuto();
    if (mode === 'auto') this.startAuto();
  };

  private startAuto(): void {
    const trigger = () => {
      this.logger.log('Auto-sync triggering now...');
      void this.executeSync();
    };
    trigger();
    this.autoTimer = setInterval(trigger, AUTO_SYNC_INTERVAL_MS);
  }

  private stopAuto(): void {
    if (this.autoTimer === null) return;
    clearInterval(this.autoTimer);
    this.autoTimer = null;
    this.logger.log('Auto-sync interval cleared.');
  }

  // Ends the repetition and any pending outcome timer when the provider goes;
  // the mode falls back to manual so a later start begins as a fresh one does.
  dispose(): void {
    this.stopAuto();
    if (this.outcomeTimer !== null) clearTimeout(this.outcomeTimer);
    this.outcomeTimer = null;
    this.snapshot = { ...this.snapshot, syncMode: 'manual' };
  }
}
