import { useEffect, useState } from 'react';
import { readStoredRoles } from '../api';
import { parseStoredRoles, type Role } from './roleRules';

// The saved role list, or the screen's built-in roles while none was saved.
// A store that cannot be read shows the built-in roles and says why.
export function useRoleList(builtIns: () => Role[]) {
  const [roles, setRoles] = useState<Role[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');

  useEffect(() => {
    let live = true;
    readStoredRoles()
      .then((value) => {
        if (live) setRoles(parseStoredRoles(value) ?? builtIns());
      })
      .catch((error: unknown) => {
        console.error('Failed to read roles:', error);
        if (!live) return;
        setRoles(builtIns());
        setLoadError(`The saved roles could not be read: ${error instanceof Error ? error.message : String(error)}`);
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [builtIns]);

  return { roles, setRoles, loading, loadError };
}
