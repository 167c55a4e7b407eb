import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { readPassStatus, startPass } from '../sync/api';
import { SyncController, type SyncMode, type SyncStatus } from './syncController';

export interface SyncContextValue {
  syncMode: SyncMode;
  setSyncMode: (mode: SyncMode) => void;
  status: SyncStatus;
  progress: number;
  lastSyncTime: Date | null;
  executeSync: () => Promise<void>;
  // false once the program said no head office is configured.
  headOfficeConfigured: boolean | null;
}

const SyncContext = createContext<SyncContextValue | null>(null);

// Holds one sync controller for the life of the page; its passes are the
// program's passes with the head office.
export function SyncProvider({ children }: { children: ReactNode }) {
  const [controller] = useState(() => new SyncController({ headOffice: { status: readPassStatus, pass: startPass } }));
  useEffect(() => {
    controller.watch();
    return () => controller.dispose();
  }, [controller]);
  const snapshot = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const value = useMemo<SyncContextValue>(
    () => ({ ...snapshot, setSyncMode: controller.setSyncMode, executeSync: controller.executeSync }),
    [snapshot, controller],
  );
  return <SyncContext.Provider value={value}>{children}</SyncContext.Provider>;
}

export function useSync(): SyncContextValue {
  const value = useContext(SyncContext);
  if (value === null) throw new Error('useSync must be used within SyncProvider');
  return value;
}
