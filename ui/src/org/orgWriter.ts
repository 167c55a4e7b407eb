import type { Branch, Company } from './companyRecords';

export interface OrgRecords {
  company: Company;
  branches: Branch[];
}

// The two writes, as org/api.ts makes them.
export interface OrgWrites {
  saveOrganisation(company: Company, branches: Branch[]): Promise<unknown>;
  deleteBranch(id: number): Promise<unknown>;
}

// The company context's writes. They go out one at a time in the order they
// were asked for, so a save sent before a delete can never land after it and
// bring the branch back; a save reads the records when its turn comes.
export class OrgWriter {
  // The records as the screens last set them; the provider keeps this current.
  records: OrgRecords;
  private queue: Promise<unknown> = Promise.resolve();
  private readonly writes: OrgWrites;

  constructor(records: OrgRecords, writes: OrgWrites) {
    this.records = records;
    this.writes = writes;
  }

  private inOrder<T>(write: () => Promise<T>): Promise<T> {
    const next = this.queue.then(write, write);
    this.queue = next.catch(() => undefined);
    return next;
  }

  save(): Promise<void> {
    return this.inOrder(async () => {
      const { company, branches } = this.records;
      await this.writes.saveOrganisation(company, branches);
    });
  }

  // Deletes the row, then drops the branch from the records before the next
  // queued write starts: a save waiting behind the delete must not write the
  // old list back. Answers the shortened list; on failure nothing changes.
  deleteBranch(id: number): Promise<Branch[]> {
    return this.inOrder(async () => {
      await this.writes.deleteBranch(id);
      const remaining = this.records.branches.filter((b) => b.id !== id);
      this.records = { ...this.records, branches: remaining };
      return remaining;
    });
  }
}
