// A write that waits for a quiet moment: each change restarts the wait, so a
// burst of keystrokes is written once, a fixed delay after the last one.
export const AUTO_SAVE_DELAY_MS = 1500;

export class AutoSaveScheduler {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly save: () => void;
  private readonly delayMs: number;

  constructor(save: () => void, delayMs: number = AUTO_SAVE_DELAY_MS) {
    this.save = save;
    this.delayMs = delayMs;
  }

  changed(): void {
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.save();
    }, this.delayMs);
  }

  get pending(): boolean {
    return this.timer !== null;
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
