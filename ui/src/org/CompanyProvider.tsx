import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Organisation } from '../lib/commands';
import * as orgApi from './api';
import { AutoSaveScheduler } from './autoSave';
import { chooseActiveBranch, defaultCompany, type Branch, type Company } from './companyRecords';
import { OrgWriter } from './orgWriter';

export interface CompanyContextValue {
  company: Company;
  branches: Branch[];
  activeBranch: Branch | null;
  loading: boolean;
  setCompany: (company: Company) => void;
  setBranches: (branches: Branch[]) => void;
  setActiveBranch: (branch: Branch) => void;
  saveToDatabase: () => Promise<void>;
  deleteBranch: (id: number) => Promise<void>;
  logEverything: () => Promise<void>;
}

const CompanyContext = createContext<CompanyContextValue | null>(null);

// Holds the company, its branches and the active branch; writes the records
// back a short while after the last change.
export function CompanyProvider({ children }: { children: ReactNode }) {
  const [company, setCompany] = useState<Company>(defaultCompany);
  const [branches, setBranches] = useState<Branch[]>([]);
  const [activeBranchId, setActiveBranchId] = useState<number | null>(null);
  const [loading, setLoading] = useState(true);

  // The writer sends saves and deletes one at a time and reads the latest
  // records when a save's turn comes.
  const [writer] = useState(() => new OrgWriter({ company, branches }, orgApi));
  writer.records = { company, branches };

  const saveToDatabase = useCallback(async () => {
    try {
      await writer.save();
      console.log('Database Sync Complete');
    } catch (error) {
      console.error('Save Error:', error);
    }
  }, [writer]);

  const [scheduler] = useState(() => new AutoSaveScheduler(() => void saveToDatabase()));
  useEffect(() => () => scheduler.cancel(), [scheduler]);

  // Set when the records could not be read: the defaults on show were never
  // loaded, and writing them back by themselves would blank a stored company.
  const skipFirstSave = useRef(false);

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    (async () => {
      let loaded: Organisation | null = null;
      try {
        loaded = await orgApi.loadOrganisation();
        if (loaded.company) setCompany(loaded.company);
        setBranches(loaded.branches);
        const storedId = await orgApi.readActiveBranchId();
        setActiveBranchId(chooseActiveBranch(loaded.branches, storedId)?.id ?? null);
      } catch (error) {
        console.error('Initial Load Error:', error);
        if (loaded === null) skipFirstSave.current = true;
      } finally {
        setLoading(false);
      }
    })();
  }, []);

  // The first load counts as a change, so a fresh database gets its row 1;
  // a load that failed does not, and only the user's own edits are written.
  useEffect(() => {
    if (loading) return;
    if (skipFirstSave.current) {
      skipFirstSave.current = false;
      return;
    }
    scheduler.changed();
  }, [company, branches, loading, scheduler]);

  // Looked up by id, so an edit of the active branch shows at once.
  const activeBranch = useMemo(
    () => (activeBranchId === null ? null : (branches.find((b) => b.id === activeBranchId) ?? null)),
    [branches, activeBranchId],
  );

  const setActiveBranch = useCallback((branch: Branch) => {
    setActiveBranchId(branch.id);
    orgApi.rememberActiveBranchId(branch.id).catch((error) => console.error('Branch Store Error:', error));
    console.log('System switched to branch: ' + (branch.name ?? ''));
  }, []);

  const deleteBranch = useCallback(
    async (id: number) => {
      let remaining: Branch[];
      try {
        remaining = await writer.deleteBranch(id);
      } catch (error) {
        console.error('Delete Error:', error);
        return;
      }
      setBranches(remaining);
      if (activeBranchId === id) {
        orgApi.rememberActiveBranchId(null).catch((error) => console.error('Branch Store Error:', error));
        setActiveBranchId(remaining[0]?.id ?? null);
      }
    },
    [activeBranchId, writer],
  );

  const logEverything = useCallback(async () => {
    try {
      const tables = await orgApi.dumpTables();
      console.log('Found ' + tables.length + ' tables.');
      for (const table of tables) {
        console.log('--- Table: ' + table.name + ' ---');
        if (table.truncated) console.log(`(first ${table.rows.length} rows)`);
        console.table(table.rows);
      }
    } catch (error) {
      console.error('Debug Dump Error:', error);
    }
  }, []);

  const value = useMemo<CompanyContextValue>(
    () => ({
      company,
      branches,
      activeBranch,
      loading,
      setCompany,
      setBranches,
      setActiveBranch,
      saveToDatabase,
      deleteBranch,
      logEverything,
    }),
    [company, branches, activeBranch, loading, setActiveBranch, saveToDatabase, deleteBranch, logEverything],
  );
  return <CompanyContext.Provider value={value}>{children}</CompanyContext.Provider>;
}

export function useCompany(): CompanyContextValue {
  const value = useContext(CompanyContext);
  if (value === null) throw new Error('useCompany must be used within a CompanyProvider');
  return value;
}
