// Searches typed faster than they are answered. A scanner types a code in a
// few milliseconds; asking once per character would queue a search per
// character in the core, and the code's own answer would wait behind all of
// them. The pump keeps at most two searches running: the newest text is asked
// at once beside the one already running (so it never waits for an answer
// nobody wants any more), and texts typed while both run coalesce into one
// ask for the newest. Only the answer for the newest text is delivered.
export class SearchPump<K, R> {
  static readonly LANES = 2;

  private latest: { key: K } | null = null; // the newest text, until answered or cancelled
  private queued: { key: K } | null = null; // asked while both lanes ran
  private running = 0;

  // Set by the owner on each render, so they see its current state.
  deliver: (key: K, result: R) => void = () => {};
  // Every answer that arrives, wanted or not (an older text's rows may still
  // answer the newest text; see heldRows).
  heard: (key: K, result: R) => void = () => {};
  fail: (error: unknown) => void = () => {};

  constructor(
    private readonly fetch: (key: K) => Promise<R>,
    private readonly same: (a: K, b: K) => boolean,
  ) {}

  ask(key: K): void {
    this.latest = { key };
    this.queued = { key };
    this.startQueued();
  }

  // Nothing is wanted any more: an answer on its way is dropped.
  cancel(): void {
    this.latest = null;
    this.queued = null;
  }

  private isLatest(key: K): boolean {
    return this.latest !== null && this.same(this.latest.key, key);
  }

  private startQueued(): void {
    while (this.queued && this.running < SearchPump.LANES) {
      const { key } = this.queued;
      this.queued = null;
      void this.run(key);
    }
  }

  private async run(key: K): Promise<void> {
    this.running++;
    try {
      const result = await this.fetch(key);
      this.heard(key, result);
      if (this.isLatest(key)) {
        this.latest = null;
        this.deliver(key, result);
      }
    } catch (error) {
      if (this.isLatest(key)) {
        this.latest = null;
        this.fail(error);
      }
    } finally {
      this.running--;
      this.startQueued();
    }
  }
}
