import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AUTO_SAVE_DELAY_MS, AutoSaveScheduler } from './autoSave';

describe('AutoSaveScheduler', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('writes three edits within a second once, 1.5 s after the last', () => {
    const save = vi.fn();
    const scheduler = new AutoSaveScheduler(save);
    scheduler.changed();
    vi.advanceTimersByTime(400);
    scheduler.changed();
    vi.advanceTimersByTime(400);
    scheduler.changed(); // last edit at 800 ms

    vi.advanceTimersByTime(AUTO_SAVE_DELAY_MS - 1);
    expect(save).not.toHaveBeenCalled();
    expect(scheduler.pending).toBe(true);
    vi.advanceTimersByTime(1);
    expect(save).toHaveBeenCalledTimes(1);
    expect(scheduler.pending).toBe(false);

    vi.advanceTimersByTime(10 * AUTO_SAVE_DELAY_MS);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it('writes again for a change after a save, and not at all once cancelled', () => {
    const save = vi.fn();
    const scheduler = new AutoSaveScheduler(save);
    scheduler.changed();
    vi.advanceTimersByTime(AUTO_SAVE_DELAY_MS);
    scheduler.changed();
    vi.advanceTimersByTime(AUTO_SAVE_DELAY_MS);
    expect(save).toHaveBeenCalledTimes(2);

    scheduler.changed();
    scheduler.cancel();
    vi.advanceTimersByTime(10 * AUTO_SAVE_DELAY_MS);
    expect(save).toHaveBeenCalledTimes(2);
  });
});
