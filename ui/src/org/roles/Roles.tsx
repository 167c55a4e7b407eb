import { useState } from 'react';
import { askConfirm } from '../../lib/dialogs';
import { writeStoredRoles } from '../api';
import {
  builtInEditorRoles,
  companyIdOf,
  newRole,
  rolesProblem,
  tidyRoles,
  type Role,
  type RoleScope,
} from './roleRules';
import { useRoleList } from './useRoleList';
import './Roles.css';

const scopes: { value: RoleScope; label: string }[] = [
  { value: 'global', label: 'Global' },
  { value: 'company', label: 'Company' },
  { value: 'branch', label: 'Branch' },
];

// The role editor. The list is kept in the user's settings, not the database.
export default function Roles() {
  const { roles, setRoles, loading, loadError } = useRoleList(builtInEditorRoles);
  const [status, setStatus] = useState<{ text: string; failed: boolean } | null>(null);
  const [saving, setSaving] = useState(false);

  const update = (id: number, change: Partial<Role>) => {
    setStatus(null);
    setRoles((list) => list.map((r) => (r.id === id ? { ...r, ...change } : r)));
  };

  const remove = async (role: Role) => {
    if (!(await askConfirm('Delete this role?'))) return;
    setStatus(null);
    setRoles((list) => list.filter((r) => r.id !== role.id));
  };

  const add = () => {
    setStatus(null);
    // Two clicks within one millisecond still get different ids.
    setRoles((list) => {
      let id = Date.now();
      while (list.some((r) => r.id === id)) id += 1;
      return [...list, newRole(id)];
    });
  };

  const save = async () => {
    const problem = rolesProblem(roles);
    if (problem) {
      setStatus({ text: problem, failed: true });
      return;
    }
    setSaving(true);
    try {
      const tidy = tidyRoles(roles);
      await writeStoredRoles(tidy);
      setRoles(tidy);
      setStatus({ text: 'Roles saved.', failed: false });
    } catch (error) {
      console.error('Failed to save roles:', error);
      setStatus({ text: `Roles were not saved: ${error instanceof Error ? error.message : String(error)}`, failed: true });
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="tv-roles-page">
      <div className="tv-roles-header">
        <h2 className="tv-roles-title">Roles</h2>
        <button type="button" className="tv-roles-button is-accent" onClick={add} disabled={loading}>
          + Add Role
        </button>
      </div>
      <p className="tv-roles-note">
        Roles are kept on this computer and are not yet enforced at sign-in: a sign-in account carries one (Sign-in
        Accounts), or the cloud account decides who signs in.
      </p>
      {loadError && <p className="tv-roles-status is-failed">{loadError}</p>}

      {roles.map((role, index) => (
        <section key={role.id} className="tv-roles-card" aria-label={`Role #${index + 1}`}>
          <div className="tv-roles-card-head">
            <h5 className="tv-roles-card-title">Role #{index + 1}</h5>
            {role.is_system ? (
              <span className="tv-roles-system">SYSTEM</span>
            ) : (
              <button
                type="button"
                className="tv-roles-remove"
                aria-label={`Delete role #${index + 1}`}
                onClick={() => void remove(role)}
              >
                ✕
              </button>
            )}
          </div>
          <div className="tv-roles-grid">
            <label className="tv-roles-field">
              <span>Role Name</span>
              <input type="text" value={role.name} onChange={(e) => update(role.id, { name: e.target.value })} />
            </label>
            <label className="tv-roles-field">
              <span>Slug</span>
              <input type="text" value={role.slug} onChange={(e) => update(role.id, { slug: e.target.value })} />
            </label>
            <label className="tv-roles-field">
              <span>Company ID</span>
              <input
                type="number"
                min={1}
                step={1}
                value={role.company_id ?? ''}
                onChange={(e) => update(role.id, { company_id: companyIdOf(e.target.value) })}
              />
            </label>
            <label className="tv-roles-field">
              <span>Scope</span>
              <select value={role.scope} onChange={(e) => update(role.id, { scope: e.target.value as RoleScope })}>
                {scopes.map((s) => (
                  <option key={s.value} value={s.value}>
                    {s.label}
                  </option>
                ))}
              </select>
            </label>
            <label className="tv-roles-field tv-roles-wide">
              <span>Description</span>
              <input
                type="text"
                value={role.description}
                onChange={(e) => update(role.id, { description: e.target.value })}
              />
            </label>
            <label className="tv-roles-check">
              <input
                type="checkbox"
                checked={role.is_active}
                onChange={(e) => update(role.id, { is_active: e.target.checked })}
              />{' '}
              Active
            </label>
          </div>
        </section>
      ))}

      <button type="button" className="tv-roles-button is-accent" onClick={() => void save()} disabled={loading || saving}>
        Save Roles
      </button>
      {status && (
        <p role="status" className={status.failed ? 'tv-roles-status is-failed' : 'tv-roles-status'}>
          {status.text}
        </p>
      )}
    </div>
  );
}
