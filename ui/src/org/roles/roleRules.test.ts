import { describe, expect, it } from 'vitest';
import {
  PERMISSION_GROUPS,
  builtInEditorRoles,
  builtInMatrixRoles,
  companyIdOf,
  isGranted,
  mergePermissions,
  parseStoredRoles,
  rolesProblem,
  toggleFullAccess,
  togglePermission,
  type Role,
} from './roleRules';

const allKeys = PERMISSION_GROUPS.flatMap((g) => g.keys);

function cashier(): Role {
  return builtInMatrixRoles().find((r) => r.name === 'Cashier')!;
}

describe('permission matrix', () => {
  it('Grant All ticks and locks every box; Remove All unticks them', () => {
    const granted = toggleFullAccess(cashier());
    expect(granted.permissions).toEqual(['*']);
    expect(allKeys.every((k) => isGranted(granted, k))).toBe(true);
    expect(togglePermission(granted, 'pos.view')).toBe(granted);
    const removed = toggleFullAccess(granted);
    expect(removed.permissions).toEqual([]);
    expect(allKeys.some((k) => isGranted(removed, k))).toBe(false);
  });

  it('ticking adds a key, unticking removes it', () => {
    const role = togglePermission(cashier(), 'report.view');
    expect(role.permissions).toEqual(['pos.view', 'pos.create', 'report.view']);
    expect(togglePermission(role, 'pos.view').permissions).toEqual(['pos.create', 'report.view']);
  });

  it('built-in lists are fresh copies', () => {
    const first = builtInEditorRoles();
    first[1].permissions.push('role.view');
    first[1].name = 'Changed';
    expect(builtInEditorRoles()[1]).toMatchObject({ name: 'Manager', permissions: ['pos.view', 'user.view'] });
  });
});

describe('stored role list', () => {
  it('reads a hand-edited file defensively', () => {
    expect(parseStoredRoles(null)).toBeNull();
    expect(parseStoredRoles({ roles: [] })).toBeNull();
    expect(parseStoredRoles([])).toEqual([]);
    const roles = parseStoredRoles([
      { id: 4, name: 'Auditor', scope: 'planet', company_id: -2, permissions: ['report.view', 7, 'report.view'] },
      { id: 4, name: 'Twice' },
      { id: 'x', name: 'No id' },
      { id: 0, name: 'Zero' },
      'junk',
      { id: 5, name: 'Off', is_active: false, is_system: 'yes', company_id: 3, scope: 'branch' },
    ])!;
    expect(roles).toEqual([
      {
        id: 4,
        name: 'Auditor',
        slug: '',
        description: '',
        company_id: null,
        is_active: true,
        is_system: false,
        scope: 'company',
        permissions: ['report.view'],
      },
      {
        id: 5,
        name: 'Off',
        slug: '',
        description: '',
        company_id: 3,
        is_active: false,
        is_system: false,
        scope: 'branch',
        permissions: [],
      },
    ]);
  });

  it('the matrix saves permissions without undoing the role editor', () => {
    // Nothing saved yet: the matrix list becomes the saved list.
    expect(mergePermissions(null, builtInMatrixRoles()).map((r) => r.name)).toEqual(['Admin', 'Manager', 'Cashier']);

    const stored = builtInEditorRoles();
    stored[1].name = 'Shift Manager'; // renamed in the editor since the matrix opened
    const shown = builtInMatrixRoles();
    shown[1] = togglePermission(shown[1], 'report.view');
    const merged = mergePermissions(stored, shown);
    expect(merged.map((r) => [r.name, r.permissions])).toEqual([
      ['Admin', ['*']],
      ['Shift Manager', ['pos.view', 'user.view', 'report.view']],
      ['Cashier', ['pos.view', 'pos.create']],
    ]);
  });

  it('a role the editor removed stays removed', () => {
    const stored = builtInMatrixRoles().filter((r) => r.name !== 'Cashier');
    const merged = mergePermissions(stored, stored.map((r) => ({ ...r })));
    expect(merged.map((r) => r.name)).toEqual(['Admin', 'Manager']);
  });
});

describe('saving the role editor', () => {
  it('needs a name for each role and unique slugs', () => {
    const roles = builtInEditorRoles();
    const cases: [(list: Role[]) => void, string | null][] = [
      [() => {}, null],
      [(l) => (l[1].name = '   '), 'Role #2 needs a name.'],
      [(l) => (l[1].slug = ' ADMIN '), 'The slug "admin" is used by more than one role.'],
      [(l) => ((l[0].slug = ''), (l[1].slug = '')), null],
    ];
    for (const [edit, problem] of cases) {
      const list = roles.map((r) => ({ ...r }));
      edit(list);
      expect(rolesProblem(list)).toBe(problem);
    }
  });

  it('reads the company number', () => {
    const cases: [string, number | null][] = [
      ['', null],
      ['3', 3],
      [' 12 ', 12],
      ['0', null],
      ['1.5', null],
      ['-4', null],
    ];
    for (const [text, id] of cases) expect(companyIdOf(text), text).toBe(id);
  });
});
