import type { JsonValue } from '../../lib/commands';

export type RoleScope = 'global' | 'company' | 'branch';
export const ROLE_SCOPES: readonly RoleScope[] = ['global', 'company', 'branch'];

export interface Role {
  id: number;
  name: string;
  slug: string;
  description: string;
  company_id: number | null;
  is_active: boolean;
  is_system: boolean;
  scope: RoleScope;
  permissions: string[]; // "*" grants every permission
}

export const ALL = '*';

const admin: Role = {
  id: 1,
  name: 'Admin',
  slug: 'admin',
  description: 'Full system access',
  company_id: null,
  is_active: true,
  is_system: true,
  scope: 'global',
  permissions: [ALL],
};

const manager: Role = {
  id: 2,
  name: 'Manager',
  slug: 'manager',
  description: 'Manage company operations',
  company_id: 1,
  is_active: true,
  is_system: false,
  scope: 'company',
  permissions: ['pos.view', 'user.view'],
};

const cashier: Role = {
  id: 3,
  name: 'Cashier',
  slug: 'cashier',
  description: '',
  company_id: 1,
  is_active: true,
  is_system: false,
  scope: 'branch',
  permissions: ['pos.view', 'pos.create'],
};

// What each screen shows until the user has saved a list of their own; once
// saved, both screens work on that one list.
export function builtInEditorRoles(): Role[] {
  return [admin, manager].map(copyRole);
}

export function builtInMatrixRoles(): Role[] {
  return [admin, manager, cashier].map(copyRole);
}

function copyRole(role: Role): Role {
  return { ...role, permissions: [...role.permissions] };
}

export const PERMISSION_GROUPS: readonly { group: string; keys: readonly string[] }[] = [
  { group: 'POS', keys: ['pos.view', 'pos.create', 'pos.edit', 'pos.delete'] },
  { group: 'Users', keys: ['user.view', 'user.create', 'user.edit', 'user.delete'] },
  { group: 'Roles', keys: ['role.view', 'role.create', 'role.edit', 'role.delete'] },
  { group: 'Products', keys: ['product.view', 'product.create', 'product.edit', 'product.delete'] },
  { group: 'Reports', keys: ['report.view', 'report.export'] },
  { group: 'Settings', keys: ['settings.manage'] },
];

export function newRole(now: number): Role {
  return {
    id: now,
    name: '',
    slug: '',
    description: '',
    company_id: null,
    is_active: true,
    is_system: false,
    scope: 'company',
    permissions: [],
  };
}

// ---- the permission matrix -------------------------------------------------------

export function hasFullAccess(role: Role): boolean {
  return role.permissions.includes(ALL);
}

export function isGranted(role: Role, key: string): boolean {
  return hasFullAccess(role) || role.permissions.includes(key);
}

// "Grant All" / "Remove All".
export function toggleFullAccess(role: Role): Role {
  return { ...role, permissions: hasFullAccess(role) ? [] : [ALL] };
}

// A box of a full-access role cannot change.
export function togglePermission(role: Role, key: string): Role {
  if (hasFullAccess(role)) return role;
  const permissions = role.permissions.includes(key)
    ? role.permissions.filter((k) => k !== key)
    : [...role.permissions, key];
  return { ...role, permissions };
}

// ---- the stored list -------------------------------------------------------------

function isObject(value: JsonValue | undefined): value is { [key: string]: JsonValue } {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The file may have been edited by hand: a record without a usable id is
// dropped, missing or wrong fields take their defaults. Anything but a list
// means no list was saved.
export function parseStoredRoles(value: JsonValue | undefined): Role[] | null {
  if (!Array.isArray(value)) return null;
  const roles: Role[] = [];
  for (const item of value) {
    if (!isObject(item)) continue;
    const id = item.id;
    if (typeof id !== 'number' || !Number.isSafeInteger(id) || id <= 0) continue;
    if (roles.some((r) => r.id === id)) continue;
    const text = (v: JsonValue | undefined) => (typeof v === 'string' ? v : '');
    const company = item.company_id;
    const scope = item.scope;
    roles.push({
      id,
      name: text(item.name),
      slug: text(item.slug),
      description: text(item.description),
      company_id: typeof company === 'number' && Number.isSafeInteger(company) && company > 0 ? company : null,
      is_active: item.is_active !== false,
      is_system: item.is_system === true,
      scope: typeof scope === 'string' && (ROLE_SCOPES as readonly string[]).includes(scope) ? (scope as RoleScope) : 'company',
      permissions: Array.isArray(item.permissions)
        ? [...new Set(item.permissions.filter((p): p is string => typeof p === 'string'))]
        : [],
    });
  }
  return roles;
}

// The matrix saves permissions only: the roles as stored now keep their other
// fields, and a role the matrix shows but the store lacks (the built-in list
// was never saved) is added.
export function mergePermissions(stored: readonly Role[] | null, edited: readonly Role[]): Role[] {
  if (stored === null) return edited.map(copyRole);
  const byId = new Map(edited.map((r) => [r.id, r]));
  const merged = stored.map((r) => (byId.has(r.id) ? { ...r, permissions: [...byId.get(r.id)!.permissions] } : copyRole(r)));
  for (const role of edited) if (!stored.some((r) => r.id === role.id)) merged.push(copyRole(role));
  return merged;
}

// The role editor's list is saved only when every role has a name and its
// slug (when given) is not used twice. Answers the refusal, or null.
export function rolesProblem(roles: readonly Role[]): string | null {
  const slugs = new Set<string>();
  for (const [index, role] of roles.entries()) {
    if (role.name.trim() === '') return `Role #${index + 1} needs a name.`;
    const slug = role.slug.trim().toLowerCase();
    if (slug === '') continue;
    if (slugs.has(slug)) return `The slug "${slug}" is used by more than one role.`;
    slugs.add(slug);
  }
  return null;
}

// The saved form: names and slugs without surrounding blanks.
export function tidyRoles(roles: readonly Role[]): Role[] {
  return roles.map((r) => ({ ...copyRole(r), name: r.name.trim(), slug: r.slug.trim() }));
}

// "Company ID" input: empty (or anything but a whole positive number) is none.
export function companyIdOf(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const id = Number(trimmed);
  return Number.isSafeInteger(id) && id > 0 ? id : null;
}
