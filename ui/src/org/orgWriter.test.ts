import { describe, expect, it } from 'vitest';
import { defaultCompany, newBranchForm, type Branch } from './companyRecords';
import { OrgWriter, type OrgWrites } from './orgWriter';

const branch = (id: number, name: string): Branch => ({ ...newBranchForm(), id, company_id: 1, name });

interface Sent {
  write: 'save' | 'delete';
  args: Record<string, unknown>;
}

const flush = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

// Writes whose answers the test releases one by one.
function channel() {
  const sent: Sent[] = [];
  const pending: { resolve: () => void; reject: (error: Error) => void }[] = [];
  const send = (write: Sent['write'], args: Record<string, unknown>) => {
    sent.push({ write, args: structuredClone(args) });
    return new Promise<unknown>((resolve, reject) => pending.push({ resolve: () => resolve(null), reject }));
  };
  const call: OrgWrites = {
    saveOrganisation: (company, branches) => send('save', { company, branches }),
    deleteBranch: (id) => send('delete', { id }),
  };
  const settle = async (fail?: string) => {
    await flush();
    const next = pending.shift();
    if (!next) throw new Error('nothing is waiting for an answer');
    if (fail) next.reject(new Error(fail));
    else next.resolve();
    await flush();
  };
  return { sent, call, settle };
}

describe('OrgWriter', () => {
  it('sends writes one at a time; a save queued behind a delete writes the list without that branch', async () => {
    const { sent, call, settle } = channel();
    const writer = new OrgWriter({ company: defaultCompany(), branches: [branch(1, 'Main'), branch(2, 'North')] }, call);

    const deleted = writer.deleteBranch(1);
    const saved = writer.save(); // the auto-save timer fires while the delete is on its way
    await flush();
    expect(sent.map((s) => s.write)).toEqual(['delete']);

    await settle();
    await expect(deleted).resolves.toEqual([branch(2, 'North')]);
    expect(sent.map((s) => s.write)).toEqual(['delete', 'save']);
    expect(sent[0].args).toEqual({ id: 1 });
    expect((sent[1].args.branches as Branch[]).map((b) => b.id)).toEqual([2]);

    await settle();
    await expect(saved).resolves.toBeUndefined();
  });

  it('a failed delete changes nothing and the writes behind it still go out', async () => {
    const { sent, call, settle } = channel();
    const branches = [branch(1, 'Main'), branch(2, 'North')];
    const writer = new OrgWriter({ company: defaultCompany(), branches }, call);

    const deleted = writer.deleteBranch(1);
    const saved = writer.save();
    await settle('FOREIGN KEY constraint failed');
    await expect(deleted).rejects.toThrow('FOREIGN KEY constraint failed');
    expect(writer.records.branches).toBe(branches);
    expect((sent[1].args.branches as Branch[]).map((b) => b.id)).toEqual([1, 2]);

    await settle();
    await saved;
  });

  it('a save reads the records when its turn comes, not when it was asked for', async () => {
    const { sent, call, settle } = channel();
    const writer = new OrgWriter({ company: defaultCompany(), branches: [] }, call);
    const first = writer.save();
    const second = writer.save();
    writer.records = { company: { ...defaultCompany(), name: 'Later' }, branches: [] };
    await settle();
    expect((sent[1].args.company as { name: string }).name).toBe('Later');
    await settle();
    await Promise.all([first, second]);
  });
});
