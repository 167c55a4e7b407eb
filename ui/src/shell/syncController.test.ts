import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HeadOfficeStatus, SyncPassEvent, SyncPassOutcome } from '../lib/commands';
import {
  NO_HEAD_OFFICE,
  PASS_POLL_MS,
  SyncController,
  TableSyncRegistry,
  WATCH_INTERVAL_MS,
  type HeadOfficeClient,
  type SyncRoutine,
  type SyncSnapshot,
} from './syncController';

function setup(
  options: {
    online?: () => boolean;
    registry?: Record<string, SyncRoutine>;
    tables?: string[];
    headOffice?: HeadOfficeClient;
  } = {},
) {
  const lines: unknown[][] = [];
  const logger = { log: (...a: unknown[]) => lines.push(['log', ...a]), error: (...a: unknown[]) => lines.push(['error', ...a]) };
  const controller = new SyncController({
    isOnline: options.online ?? (() => true),
    logger,
    registry: options.registry,
    tables: options.tables,
    headOffice: options.headOffice,
  });
  const seen: Pick<SyncSnapshot, 'status' | 'progress'>[] = [];
  controller.subscribe(() => {
    const { status, progress } = controller.getSnapshot();
    const last = seen[seen.length - 1];
    if (!last || last.status !== status || last.progress !== progress) seen.push({ status, progress });
  });
  const texts = () => lines.map((l) => l.slice(1).map((part) => (part instanceof Error ? part.message : part)).join(' '));
  return { controller, lines, texts, seen };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-07T10:00:00Z'));
});
afterEach(() => vi.useRealTimers());

describe('a sync pass', () => {
  it('runs users then categories, 800 ms apart, then shows green for 5 s', async () => {
    const { controller, texts, seen } = setup();
    const pass = controller.executeSync();
    expect(controller.getSnapshot()).toMatchObject({ status: 'blue', progress: 0 });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.getSnapshot().progress).toBe(50);
    await vi.advanceTimersByTimeAsync(799);
    expect(controller.getSnapshot().progress).toBe(50);
    await vi.advanceTimersByTimeAsync(1);
    expect(controller.getSnapshot()).toMatchObject({ status: 'blue', progress: 100 });
    await vi.advanceTimersByTimeAsync(800);
    await pass;
    expect(controller.getSnapshot()).toMatchObject({ status: 'green', progress: 100 });
    expect(controller.getSnapshot().lastSyncTime).toEqual(new Date('2026-03-07T10:00:01.600Z'));
    await vi.advanceTimersByTimeAsync(4999);
    expect(controller.getSnapshot().status).toBe('green');
    await vi.advanceTimersByTimeAsync(1);
    expect(controller.getSnapshot()).toMatchObject({ status: 'idle', progress: 0 });
    expect(seen).toEqual([
      { status: 'blue', progress: 0 },
      { status: 'blue', progress: 50 },
      { status: 'blue', progress: 100 },
      { status: 'green', progress: 100 },
      { status: 'idle', progress: 0 },
    ]);
    expect(texts()).toEqual([
      'Checking for new/updated Users...',
      'Users Sync Complete.',
      'Checking for new/updated Categories...',
      'Categories Sync Complete.',
    ]);
  });

  it('does nothing but log when the PC is offline', async () => {
    const { controller, texts, seen } = setup({ online: () => false });
    await controller.executeSync();
    expect(texts()).toEqual(['Sync Aborted: Device is Offline']);
    expect(seen).toEqual([]);
    expect(controller.getSnapshot().status).toBe('idle');
  });

  it('fails red for 3 s when the network goes during the pass, keeping the progress', async () => {
    let online = true;
    const { controller, lines, texts } = setup({ online: () => online });
    const pass = controller.executeSync();
    online = false;
    await vi.advanceTimersByTimeAsync(800);
    await pass;
    expect(controller.getSnapshot()).toMatchObject({ status: 'red', progress: 50, lastSyncTime: null });
    expect(lines[lines.length - 1][0]).toBe('error');
    expect(texts()).toContain('Critical Sync Failure: Internet lost during sync');
    await vi.advanceTimersByTimeAsync(2999);
    expect(controller.getSnapshot().status).toBe('red');
    await vi.advanceTimersByTimeAsync(1);
    expect(controller.getSnapshot()).toMatchObject({ status: 'idle', progress: 50 });
  });

  it('fails when a routine throws, and a later pass can run again', async () => {
    const broken: SyncRoutine = async () => {
      throw new Error('boom');
    };
    const { controller, texts } = setup({ registry: { users: broken }, tables: ['users'] });
    await controller.executeSync();
    expect(controller.getSnapshot().status).toBe('red');
    expect(texts()).toEqual(['Critical Sync Failure: boom']);
    await vi.advanceTimersByTimeAsync(3000);
    const again = controller.executeSync();
    expect(controller.getSnapshot().status).toBe('blue');
    await vi.runAllTimersAsync();
    await again;
  });

  it('skips tables without a routine but still counts them', async () => {
    const { controller, texts } = setup({ tables: ['users', 'nothing_here'] });
    const pass = controller.executeSync();
    await vi.advanceTimersByTimeAsync(800);
    expect(controller.getSnapshot().progress).toBe(100);
    await vi.advanceTimersByTimeAsync(800);
    await pass;
    expect(controller.getSnapshot().status).toBe('green');
    expect(texts()).toEqual(['Checking for new/updated Users...', 'Users Sync Complete.']);
  });

  it('rounds the progress to whole percent', async () => {
    const quiet: SyncRoutine = async () => {};
    const { controller, seen } = setup({ registry: { a: quiet, b: quiet, c: quiet }, tables: ['a', 'b', 'c'] });
    const pass = controller.executeSync();
    await vi.runAllTimersAsync();
    await pass;
    expect(seen.map((s) => s.progress).slice(0, 4)).toEqual([0, 33, 67, 100]);
  });

  it('ignores a second start while a pass runs', async () => {
    const { controller, texts } = setup();
    const first = controller.executeSync();
    await controller.executeSync();
    await vi.advanceTimersByTimeAsync(1600);
    await first;
    expect(texts().filter((t) => t === 'Checking for new/updated Users...')).toHaveLength(1);
  });

  it('a pass started while the last one still shows green is not reset half-way by its fade', async () => {
    const { controller } = setup();
    const first = controller.executeSync();
    await vi.advanceTimersByTimeAsync(1600);
    await first;
    await vi.advanceTimersByTimeAsync(4000); // 1 s of green left
    const second = controller.executeSync();
    await vi.advanceTimersByTimeAsync(1000);
    expect(controller.getSnapshot()).toMatchObject({ status: 'blue', progress: 100 });
    await vi.advanceTimersByTimeAsync(600);
    await second;
    expect(controller.getSnapshot().status).toBe('green');
  });
});

describe('automatic mode', () => {
  it('starts a pass at once and every 30 minutes, until the mode goes back to manual', async () => {
    const { controller, texts } = setup();
    controller.setSyncMode('auto');
    expect(controller.getSnapshot()).toMatchObject({ syncMode: 'auto', status: 'blue' });
    const passes = () => texts().filter((t) => t === 'Auto-sync triggering now...').length;
    expect(passes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1_800_000 - 1);
    expect(passes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(passes()).toBe(2);
    expect(controller.getSnapshot().status).toBe('blue');
    controller.setSyncMode('manual');
    expect(texts()[texts().length - 1]).toBe('Auto-sync interval cleared.');
    await vi.advanceTimersByTimeAsync(3 * 1_800_000);
    expect(passes()).toBe(2);
  });

  it('writes the trigger line even when the pass is skipped for being offline', async () => {
    const { controller, texts } = setup({ online: () => false });
    controller.setSyncMode('auto');
    expect(texts()).toEqual(['Auto-sync triggering now...', 'Sync Aborted: Device is Offline']);
    controller.dispose();
    expect(texts()[texts().length - 1]).toBe('Auto-sync interval cleared.');
    await vi.advanceTimersByTimeAsync(1_800_000);
    expect(texts()).toHaveLength(3);
  });

  it('choosing the mode it already has changes nothing', () => {
    const { controller, texts } = setup();
    controller.setSyncMode('manual');
    expect(texts()).toEqual([]);
    expect(controller.getSnapshot().syncMode).toBe('manual');
  });
});

describe('table routines', () => {
  it.each([
    ['expensehead', 'Expense logic coming soon'],
    ['expensedetails', 'Expense details logic coming soon'],
  ])('%s writes %j', async (table, line) => {
    const log = vi.fn();
    await TableSyncRegistry[table]({ log, error: vi.fn() });
    expect(log).toHaveBeenCalledWith(line);
  });

  it('a routine whose log fails reports its own error line and passes the error on', async () => {
    const failure = new Error('console gone');
    const error = vi.fn();
    const log = vi.fn(() => {
      throw failure;
    });
    await expect(TableSyncRegistry.categories({ log, error })).rejects.toBe(failure);
    expect(error).toHaveBeenCalledWith('Categories Sync Error:', failure);
  });
});

// A program whose pass answers `steps` one poll after another: the status as
// sync.pass answers it first, then as sync.status answers each later poll.
function program(configured: boolean, steps: Partial<HeadOfficeStatus>[]) {
  const idle: HeadOfficeStatus = {
    configured,
    running: false,
    passNo: 0,
    batchesDone: 0,
    batchesTotal: 0,
    progress: 0,
    stage: '',
    events: [],
    last: null,
  };
  let at = -1;
  const current = () => ({ ...idle, ...(at < 0 ? {} : steps[Math.min(at, steps.length - 1)]) });
  const client: HeadOfficeClient = {
    status: vi.fn(async () => {
      if (at >= 0) at += 1;
      return current();
    }),
    pass: vi.fn(async () => {
      at = 0;
      return current();
    }),
  };
  return client;
}

const event = (table: string, direction: 'up' | 'down', ended: boolean, rows = 0): SyncPassEvent => ({
  table,
  label: table,
  direction,
  ended,
  rows,
});
const ended = (outcome: SyncPassOutcome['outcome'], more: Partial<SyncPassOutcome> = {}): SyncPassOutcome => ({
  passNo: 1,
  outcome,
  error: '',
  endedAt: '2026-03-07T10:00:01Z',
  batches: 4,
  sent: 12,
  received: 3,
  conflicts: 0,
  ...more,
});

describe('with a head office', () => {
  it('follows the real pass: its share of batches, the table lines as it reaches them, then green', async () => {
    const users = [event('users', 'up', false), event('users', 'up', true, 2)];
    const all = [
      ...users,
      event('users', 'down', false),
      event('users', 'down', true, 1),
      event('categories', 'down', false),
      event('categories', 'down', true, 2),
    ];
    const client = program(true, [
      { running: true, passNo: 1, progress: 0 },
      { running: true, passNo: 1, progress: 25, events: users },
      { running: true, passNo: 1, progress: 75, events: all },
      { running: false, passNo: 1, progress: 100, events: all, last: ended('ok') },
    ]);
    const { controller, texts, seen } = setup({ headOffice: client });
    const pass = controller.executeSync();
    expect(controller.getSnapshot().status).toBe('blue');
    await vi.advanceTimersByTimeAsync(3 * PASS_POLL_MS);
    await pass;
    expect(client.pass).toHaveBeenCalledTimes(1);
    expect(seen).toEqual([
      { status: 'blue', progress: 0 },
      { status: 'blue', progress: 25 },
      { status: 'blue', progress: 75 },
      { status: 'blue', progress: 100 },
      { status: 'green', progress: 100 },
    ]);
    expect(texts()).toEqual([
      'Checking for new/updated Users...',
      'Users Sync Complete.',
      'Checking for new/updated Categories...',
      'Categories Sync Complete.',
      'Sync pass 1: 4 batches, 12 rows sent, 3 received.',
    ]);
    expect(controller.getSnapshot().lastSyncTime).not.toBeNull();
  });

  it('writes the table lines even when a pass had nothing of those tables', async () => {
    const client = program(true, [{ running: true, passNo: 1 }, { passNo: 1, last: ended('ok', { sent: 0 }) }]);
    const { controller, texts } = setup({ headOffice: client });
    const pass = controller.executeSync();
    await vi.advanceTimersByTimeAsync(PASS_POLL_MS);
    await pass;
    expect(texts().slice(0, 4)).toEqual([
      'Checking for new/updated Users...',
      'Users Sync Complete.',
      'Checking for new/updated Categories...',
      'Categories Sync Complete.',
    ]);
  });

  it('a head office out of reach aborts as offline: nothing changes, no red', async () => {
    const error = 'The head office cannot be reached (ho.example.com/shop): timeout expired';
    const client = program(true, [{ running: true, passNo: 1 }, { passNo: 1, last: ended('offline', { error }) }]);
    const { controller, texts, seen } = setup({ headOffice: client });
    const pass = controller.executeSync();
    await vi.advanceTimersByTimeAsync(PASS_POLL_MS);
    await pass;
    expect(texts()).toEqual(['Sync Aborted: Device is Offline', error]);
    expect(controller.getSnapshot()).toMatchObject({ status: 'idle', progress: 0, lastSyncTime: null });
    expect(seen.map((s) => s.status)).toEqual(['blue', 'idle']);
  });

  it.each([
    ['lost', 'The connection to the head office was lost: server closed the connection', 'Internet lost during sync'],
    ['failed', 'The head office refused a statement: permission denied', 'The head office refused a statement'],
  ] as const)('a pass that ends %s shows red for 3 s with its reason', async (outcome, error, shown) => {
    const client = program(true, [
      { running: true, passNo: 1, progress: 40 },
      { passNo: 1, progress: 40, last: ended(outcome, { error }) },
    ]);
    const { controller, texts } = setup({ headOffice: client });
    const pass = controller.executeSync();
    await vi.advanceTimersByTimeAsync(PASS_POLL_MS);
    await pass;
    expect(controller.getSnapshot()).toMatchObject({ status: 'red', progress: 40, lastSyncTime: null });
    expect(texts().find((t) => t.startsWith('Critical Sync Failure:'))).toContain(shown);
    await vi.advanceTimersByTimeAsync(3000);
    expect(controller.getSnapshot().status).toBe('idle');
  });

  it('without a head office configured it says so and only writes its lines, as before', async () => {
    const client = program(false, []);
    const { controller, texts } = setup({ headOffice: client });
    const pass = controller.executeSync();
    await vi.advanceTimersByTimeAsync(1600);
    await pass;
    expect(client.pass).not.toHaveBeenCalled();
    expect(controller.getSnapshot()).toMatchObject({ status: 'green', headOfficeConfigured: false });
    expect(texts()).toEqual([
      NO_HEAD_OFFICE,
      'Checking for new/updated Users...',
      'Users Sync Complete.',
      'Checking for new/updated Categories...',
      'Categories Sync Complete.',
    ]);
  });

  it('offline PC: aborts before asking the program anything', async () => {
    const client = program(true, []);
    const { controller, texts } = setup({ headOffice: client, online: () => false });
    await controller.executeSync();
    expect(client.status).not.toHaveBeenCalled();
    expect(texts()).toEqual(['Sync Aborted: Device is Offline']);
  });

  it('shows a pass the program started by itself after a sale', async () => {
    let running = false;
    const passed: HeadOfficeStatus = {
      configured: true,
      running: true,
      passNo: 4,
      batchesDone: 1,
      batchesTotal: 2,
      progress: 50,
      stage: 'invoices',
      events: [],
      last: null,
    };
    const client: HeadOfficeClient = {
      status: vi.fn(async () =>
        running ? passed : { ...passed, running: false, progress: 100, last: ended('ok', { passNo: 4 }) },
      ),
      pass: vi.fn(),
    };
    const { controller, seen } = setup({ headOffice: client });
    controller.watch();
    running = true;
    await vi.advanceTimersByTimeAsync(WATCH_INTERVAL_MS);
    expect(controller.getSnapshot()).toMatchObject({ status: 'blue', progress: 50 });
    running = false;
    await vi.advanceTimersByTimeAsync(PASS_POLL_MS);
    expect(controller.getSnapshot().status).toBe('green');
    // The same pass is not shown twice.
    await vi.advanceTimersByTimeAsync(5000 + WATCH_INTERVAL_MS);
    expect(seen.filter((s) => s.status === 'green')).toHaveLength(1);
    expect(client.pass).not.toHaveBeenCalled();
    controller.dispose();
  });
});
