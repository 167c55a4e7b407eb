// The cloud sync controller behind SyncProvider: modes, the one-pass-at-a-time
// guard, progress, outcome states and the 30-minute automatic repetition. It
// knows nothing of React; the provider subscribes to its snapshots.
//
// With a head office configured, a pass is the program's real pass (run on its
// own thread): the controller starts it, follows it, shows the share of its
// batches done and writes the table lines as the pass reaches them. Without
// one, the table routines below only write their lines, as they always did.
import type { HeadOfficeStatus } from '../lib/commands';

export type SyncMode = 'manual' | 'auto';
export type SyncStatus = 'idle' | 'blue' | 'green' | 'red';

export interface SyncSnapshot {
  syncMode: SyncMode;
  status: SyncStatus;
  progress: number;
  lastSyncTime: Date | null;
  // false once the program said no head office is configured; null before it said.
  headOfficeConfigured: boolean | null;
}

// The program's side of a pass (sync.status / sync.pass).
export interface HeadOfficeClient {
  status: () => Promise<HeadOfficeStatus>;
  pass: () => Promise<HeadOfficeStatus>;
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
// How often a running pass is asked how far it got, and how often the
// controller looks for a pass the program started itself (after a sale).
export const PASS_POLL_MS = 300;
export const WATCH_INTERVAL_MS = 5000;
export const NO_HEAD_OFFICE = 'No head office is configured: the sync only writes its log lines.';

// The lines a real pass writes when it reaches and leaves these tables.
const TABLE_LINES: Readonly<Record<string, readonly [string, string]>> = {
  users: ['Checking for new/updated Users...', 'Users Sync Complete.'],
  categories: ['Checking for new/updated Categories...', 'Categories Sync Complete.'],
};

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
  headOffice?: HeadOfficeClient;
}

export class SyncController {
  private snapshot: SyncSnapshot = {
    syncMode: 'manual',
    status: 'idle',
    progress: 0,
    lastSyncTime: null,
    headOfficeConfigured: null,
  };
  private running = false;
  private outcomeTimer: ReturnType<typeof setTimeout> | null = null;
  private autoTimer: ReturnType<typeof setInterval> | null = null;
  private watchTimer: ReturnType<typeof setInterval> | null = null;
  private followedPass = 0;
  private readonly listeners = new Set<() => void>();
  private readonly isOnline: () => boolean;
  private readonly logger: SyncLogger;
  private readonly registry: Readonly<Record<string, SyncRoutine>>;
  private readonly tables: readonly string[];
  private readonly now: () => Date;
  private readonly headOffice: HeadOfficeClient | null;

  constructor(options: SyncControllerOptions = {}) {
    this.isOnline = options.isOnline ?? getIsOnline;
    this.logger = options.logger ?? console;
    this.registry = options.registry ?? TableSyncRegistry;
    this.tables = options.tables ?? OrderedTables;
    this.now = options.now ?? (() => new Date());
    this.headOffice = options.headOffice ?? null;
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
    await this.runPass(async () => {
      const office = this.headOffice ? await this.headOffice.status() : null;
      if (office) this.update({ headOfficeConfigured: office.configured });
      if (this.headOffice && office?.configured) return this.follow(await this.headOffice.pass());
      if (office) this.logger.log(NO_HEAD_OFFICE);
      await this.runRoutines();
      return true;
    });
  };

  // One pass: blue while `work` runs; green when it answers true, back to idle
  // when it answers false (nothing happened: the head office was out of
  // reach), red when it throws.
  private async runPass(work: () => Promise<boolean>): Promise<void> {
    // The fade-back of an earlier outcome must not reset this pass half-way.
    if (this.outcomeTimer !== null) {
      clearTimeout(this.outcomeTimer);
      this.outcomeTimer = null;
    }
    this.running = true;
    this.update({ status: 'blue', progress: 0 });
    try {
      if (await work()) {
        this.update({ lastSyncTime: this.now(), status: 'green' });
        this.holdOutcome(SUCCESS_HOLD_MS, { status: 'idle', progress: 0 });
      } else {
        this.update({ status: 'idle', progress: 0 });
      }
    } catch (error) {
      this.logger.error('Critical Sync Failure:', error);
      this.update({ status: 'red' });
      this.holdOutcome(FAILURE_HOLD_MS, { status: 'idle' });
    } finally {
      this.running = false;
    }
  }

  private async runRoutines(): Promise<void> {
    const count = this.tables.length;
    for (let i = 0; i < count; i += 1) {
      if (!this.isOnline()) throw new Error('Internet lost during sync');
      const routine = this.registry[this.tables[i]];
      if (routine) await routine(this.logger);
      this.update({ progress: Math.round(((i + 1) / count) * 100) });
      await new Promise<void>((resolve) => setTimeout(resolve, STEP_DELAY_MS));
    }
  }

  // Follows the program's pass until it ends; false when it never reached the head office.
  private async follow(started: HeadOfficeStatus): Promise<boolean> {
    const passNo = started.passNo;
    this.followedPass = passNo;
    const lines = new Map<string, 'checking' | 'complete'>();
    const write = (table: string, step: 'checking' | 'complete') => {
      const texts = TABLE_LINES[table];
      if (!texts) return;
      if (!lines.has(table)) {
        this.logger.log(texts[0]);
        lines.set(table, 'checking');
      }
      if (step === 'complete' && lines.get(table) !== 'complete') {
        this.logger.log(texts[1]);
        lines.set(table, 'complete');
      }
    };
    let status = started;
    let seen = 0;
    for (;;) {
      const events = status.passNo === passNo ? status.events : [];
      for (; seen < events.length; seen += 1) {
        const event = events[seen];
        write(event.table, event.direction === 'down' && event.ended ? 'complete' : 'checking');
      }
      if (status.running && status.passNo === passNo) {
        this.update({ progress: status.progress });
      } else if (!status.running && (status.last?.passNo ?? 0) >= passNo) {
        break;
      }
      if (!this.isOnline()) throw new Error('Internet lost during sync');
      await new Promise<void>((resolve) => setTimeout(resolve, PASS_POLL_MS));
      status = await this.headOffice!.status();
    }
    const last = status.last!;
    if (last.outcome === 'offline') {
      this.logger.log('Sync Aborted: Device is Offline');
      this.logger.log(last.error);
      return false;
    }
    if (last.outcome === 'lost') throw new Error(`Internet lost during sync (${last.error})`);
    if (last.outcome !== 'ok') throw new Error(last.error || last.outcome);
    for (const table of this.tables) write(table, 'complete');
    this.update({ progress: 100 });
    this.logger.log(
      `Sync pass ${last.passNo}: ${last.batches} batches, ${last.sent} rows sent, ${last.received} received` +
        (last.conflicts > 0 ? `, ${last.conflicts} not taken (a code held by another row)` : '') +
        '.',
    );
    return true;
  }

  // Looks every few seconds for a pass the program started on its own (after
  // a sale) and shows it as if it had been started here.
  watch = (): void => {
    if (this.watchTimer !== null || !this.headOffice) return;
    this.watchTimer = setInterval(() => void this.adopt(), WATCH_INTERVAL_MS);
  };

  private async adopt(): Promise<void> {
    if (this.running || this.snapshot.status === 'blue' || !this.headOffice) return;
    let status: HeadOfficeStatus;
    try {
      status = await this.headOffice.status();
    } catch {
      return;
    }
    this.update({ headOfficeConfigured: status.configured });
    if (!status.running || status.passNo <= this.followedPass || this.running) return;
    await this.runPass(() => this.follow(status));
  }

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
    if (this.watchTimer !== null) clearInterval(this.watchTimer);
    this.watchTimer = null;
    if (this.outcomeTimer !== null) clearTimeout(this.outcomeTimer);
    this.outcomeTimer = null;
    this.snapshot = { ...this.snapshot, syncMode: 'manual' };
  }
}
