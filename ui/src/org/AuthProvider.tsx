import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { LoginResult, Session, ShopSetupArgs } from '../lib/commands';
import { logIn, logOut, readSession, setUpShop } from './api';

// The session as the program holds it; the rules (cloud, offline record,
// auth.json) live behind the auth.* commands.
export type { LoginResult, Session };

export interface AuthValue extends Session {
  login: (login: string, password: string) => Promise<LoginResult>;
  logout: () => Promise<void>;
  // The first start of a shop without a cloud; the owner is signed in after it.
  setup: (input: ShopSetupArgs) => Promise<LoginResult & { branchId: number }>;
}

// What the page assumes when the program cannot tell: logged out, and the
// login card of the cloud (no set-up offered on a guess).
const loggedOut: Session = {
  authToken: null,
  userData: null,
  isAuthenticated: false,
  isOfflineMode: false,
  mode: 'cloud',
  needsSetup: false,
};

const AuthContext = createContext<AuthValue | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  // null while the session is being restored: nothing is drawn until then, so
  // no screen ever sees an undecided login.
  const [session, setSession] = useState<Session | null>(null);

  useEffect(() => {
    let live = true;
    readSession()
      .then((restored) => {
        if (live) setSession(restored);
      })
      .catch((error: unknown) => {
        console.log('Init: No active session found.', error);
        if (live) setSession(loggedOut);
      });
    return () => {
      live = false;
    };
  }, []);

  const login = useCallback(async (name: string, password: string) => {
    // The program asks the cloud itself; the window's online flag tells it
    // when a failure means the PC is offline.
    const offline = typeof navigator !== 'undefined' && navigator.onLine === false;
    const result = await logIn(name, password, offline);
    setSession(await readSession());
    return result;
  }, []);

  const logout = useCallback(async () => {
    setSession(await logOut());
  }, []);

  const setup = useCallback(async (input: ShopSetupArgs) => {
    const result = await setUpShop(input);
    setSession(await readSession());
    return result;
  }, []);

  const value = useMemo<AuthValue | null>(
    () => (session ? { ...session, login, logout, setup } : null),
    [session, login, logout, setup],
  );
  if (!value) return null;
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used inside AuthProvider');
  return value;
}
