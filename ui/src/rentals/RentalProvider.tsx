import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import * as api from './api';

// The rental service of the pages: the fleet's utilisation, and a revision
// that moves on after every rental write so the screens reload the page of
// assets or deals they show. The lists themselves are paged by the core.
export interface RentalContextValue {
  utilisation: { rented: number; total: number };
  loading: boolean;
  revision: number;
  refreshData: () => Promise<void>;
}

const RentalContext = createContext<RentalContextValue | null>(null);

export function RentalProvider({ children }: { children: ReactNode }) {
  const [utilisation, setUtilisation] = useState({ rented: 0, total: 0 });
  const [loading, setLoading] = useState(true);
  const [revision, setRevision] = useState(0);

  const refreshData = useCallback(async () => {
    setLoading(true);
    setRevision((n) => n + 1);
    try {
      setUtilisation(await api.utilisation());
    } catch (error) {
      console.error('RentalContext Sync Error:', error);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refreshData();
  }, [refreshData]);

  const value = useMemo(() => ({ utilisation, loading, revision, refreshData }), [utilisation, loading, revision, refreshData]);
  return <RentalContext.Provider value={value}>{children}</RentalContext.Provider>;
}

export function useRental(): RentalContextValue {
  const context = useContext(RentalContext);
  if (!context) throw new Error('useRental must be used within a RentalProvider');
  return context;
}
