import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startNewInvoice, utcDate, type NewInvoiceSteps } from './newInvoice';

// The process's own time zone, so "local" below means UTC+5.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
let savedTz: string | undefined;

beforeEach(() => {
  savedTz = env.TZ;
  env.TZ = 'Asia/Karachi'; // UTC+5 all year
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  if (savedTz === undefined) delete env.TZ;
  else env.TZ = savedTz;
});

function recorder(overrides: Partial<NewInvoiceSteps> = {}) {
  const done: unknown[][] = [];
  const steps: NewInvoiceSteps = {
    resetInvoice: () => done.push(['resetInvoice']),
    setStatus: (s) => done.push(['setStatus', s]),
    setCustomer: (c) => done.push(['setCustomer', c]),
    setBillDate: (d) => done.push(['setBillDate', d]),
    navigate: (p) => done.push(['navigate', p]),
    log: (...parts) => done.push(['log', ...parts]),
    error: (...parts) => done.push(['error', ...parts]),
    ...overrides,
  };
  return { steps, done };
}

describe('the bill date of a new invoice', () => {
  it('at 02:00 on a UTC+5 clock is the previous calendar day', () => {
    vi.setSystemTime(new Date('2026-03-07T21:00:00Z'));
    // The clock really reads 02:00 on the 8th locally.
    expect([new Date().getDate(), new Date().getHours()]).toEqual([8, 2]);
    expect(utcDate()).toBe('2026-03-07');

    const { steps, done } = recorder();
    startNewInvoice(steps);
    expect(done).toContainEqual(['setBillDate', '2026-03-07']);
  });

  it('at 06:00 local it is the same day', () => {
    vi.setSystemTime(new Date('2026-03-08T01:00:00Z'));
    expect(utcDate()).toBe('2026-03-08');
  });
});

describe('startNewInvoice', () => {
  it('resets, then sets draft, no customer and today, opens the point of sale, in that order', () => {
    vi.setSystemTime(new Date('2026-12-15T10:00:00Z'));
    const { steps, done } = recorder();
    expect(startNewInvoice(steps)).toBe(true);
    expect(done).toEqual([
      ['log', '🧹 Resetting POS for new invoice...'],
      ['resetInvoice'],
      ['setStatus', 'draft'],
      ['setCustomer', null],
      ['setBillDate', '2026-12-15'],
      ['navigate', '/pos'],
      ['log', '✅ POS ready for new invoice'],
    ]);
  });

  it('logs a failure and does not open the point of sale', () => {
    const failure = new Error('boom');
    const { steps, done } = recorder({
      resetInvoice: () => {
        throw failure;
      },
    });
    expect(startNewInvoice(steps)).toBe(false);
    expect(done).toEqual([
      ['log', '🧹 Resetting POS for new invoice...'],
      ['error', '❌ Error starting new invoice:', failure],
    ]);
  });
});
