import { useState } from 'react';
import { readStoredRoles, writeStoredRoles } from '../api';
import {
  PERMISSION_GROUPS,
  builtInMatrixRoles,
  hasFullAccess,
  isGranted,
  mergePermissions,
  parseStoredRoles,
  toggleFullAccess,
  togglePermission,
  type Role,
} from './roleRules';
import { useRoleList } from './useRoleList';
import './Roles.css';

// The permission matrix over the same saved role list as the role editor.
export default function Permissions() {
  const { roles, setRoles, loading, loadError } = useRoleList(builtInMatrixRoles);
  const [status, setStatus] = useState<{ text: string; failed: boolean } | null>(null);
  const [saving, setSaving] = useState(false);

  const change = (id: number, edit: (role: Role) => Role) => {
    setStatus(null);
    setRoles((list) => list.map((r) => (r.id === id ? edit(r) : r)));
  };

  const save = async () => {
    setSaving(true);
    try {
      // Only the permissions are this screen's: the rest of each role is
      // taken from the store as it is now.
      const merged = mergePermissions(parseStoredRoles(await readStoredRoles()), roles);
      await writeStoredRoles(merged);
      setRoles(merged);
      setStatus({ text: 'Permissions saved.', failed: false });
    } catch (error) {
      console.error('Failed to save permissions:', error);
      setStatus({
        text: `Permissions were not saved: ${error instanceof Error ? error.message : String(error)}`,
        failed: true,
      });
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="tv-roles-page is-matrix">
      <h2 className="tv-roles-title">Permissions Management</h2>
      <p className="tv-roles-note">
        Permissions are kept on this computer and are not yet enforced at sign-in: the cloud account decides who signs
        in.
      </p>
      {loadError && <p className="tv-roles-status is-failed">{loadError}</p>}

      {roles.map((role) => {
        const full = hasFullAccess(role);
        return (
          <section key={role.id} className="tv-roles-card" aria-label={role.name || `Role ${role.id}`}>
            <div className="tv-roles-card-head">
              <h5 className="tv-roles-card-title">
                {role.name}
                {full && <span className="tv-roles-full">FULL ACCESS</span>}
              </h5>
              <button
                type="button"
                className={full ? 'tv-roles-button is-danger' : 'tv-roles-button'}
                onClick={() => change(role.id, toggleFullAccess)}
              >
                {full ? 'Remove All' : 'Grant All'}
              </button>
            </div>
            {PERMISSION_GROUPS.map(({ group, keys }) => (
              <div key={group} className="tv-perm-group">
                <div className="tv-perm-group-name">{group}</div>
                <div className="tv-perm-keys">
                  {keys.map((key) => {
                    const granted = isGranted(role, key);
                    return (
                      <label key={key} className={granted ? 'tv-perm-key is-granted' : 'tv-perm-key'}>
                        <input
                          type="checkbox"
                          checked={granted}
                          disabled={full}
                          onChange={() => change(role.id, (r) => togglePermission(r, key))}
                        />{' '}
                        {key}
                      </label>
                    );
                  })}
                </div>
              </div>
            ))}
          </section>
        );
      })}

      <button type="button" className="tv-roles-button is-accent" onClick={() => void save()} disabled={loading || saving}>
        Save Permissions
      </button>
      {status && (
        <p role="status" className={status.failed ? 'tv-roles-status is-failed' : 'tv-roles-status'}>
          {status.text}
        </p>
      )}
    </div>
  );
}
