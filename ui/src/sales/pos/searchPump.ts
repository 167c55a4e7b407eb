// Searches typed faster than they are answered. A scanner types a code in a
// few milliseconds; asking once per character would queue a search per
// character in the core, and the code's own answer would wait behind all of
// them. The pump keeps one search running at a time and, when it ends, asks
// only for the newest text; an answer for a text no longer wanted is dropped.
export class SearchPump<K, R> {
  private wanted: { key: K } | null = null;
  private running = false;

  // Set by the owner on each render, so they see its current state.
  deliver: (key: K, result: R) => void = () => {};
  fail: (error: unknown) => void = () => {};

  constructor(
    private readonly fetch: (key: K) => Promise<R>,
    private readonly same: (a: K, b: K) => boolean,
  ) {}

  ask(key: K): void {
    this.wanted = { key };
    if (!this.running) void this.pump();
  }

  // Nothing is wanted any more: an answer on its way is dropped.
  cancel(): void {
    this.wanted = null;
  }

  private isWanted(key: K): boolean {
    return this.wanted !== null && this.same(this.wanted.key, key);
  }

  private async pump(): Promise<void> {
    this.running = true;
    try {
      while (this.wanted) {
        const { key } = this.wanted;
        try {
          const result = await this.fetch(key);
          if (this.isWanted(key)) {
            this.wanted = null;
            this.deliver(key, result);
          }
        } catch (error) {
          if (this.isWanted(key)) {
            this.wanted = null;
            this.fail(error);
          }
        }
      }
    } finally {
      this.running = false;
    }
  }
}
