import { describe, expect, it, vi } from 'vitest';
import { StartMenuItems } from './StartMenuItems';
import {
  filterMenu,
  highlightedActivation,
  initialHighlight,
  moveHighlight,
  resolveActivation,
  type Highlight,
  type MenuActionContext,
  type MenuKey,
} from './startMenuModel';

function shown(search: string): [string, string[]][] {
  return filterMenu(StartMenuItems, search).map(({ entry, submenu }) => [entry.label, submenu.map((s) => s.label)]);
}

describe('start menu filter', () => {
  it.each([
    [
      'stock',
      [['Stock Management', ['Add Stock', 'Stock Transfers', 'Stock Adjustments', 'Stock Audit', 'Current Stock']]],
    ],
    ['STOCK', [['Stock Management', ['Add Stock', 'Stock Transfers', 'Stock Adjustments', 'Stock Audit', 'Current Stock']]]],
    ['invoicing', [['Invoicing', []]]],
    ['zzz', []],
    ['logout', [['Logout', []]]],
    ['table', [['Business Setting', ['change table']]]],
    ['backup', [['Business Setting', ['Backups']]]],
    ['printer', [['Business Setting', ['Receipt Printer']]]],
    ['accounts', [['Accounts', []], ['Users Management', ['Sign-in Accounts']]]],
    [
      'report',
      [
        ['Rent Setting', ['Rental Report']],
        ['Accounts', ['Reports']],
      ],
    ],
    ['invoice', [['Invoicing', ['Invoice History']]]],
    ['purchase', [['Purchasing', ['Purchase Orders', 'Purchase History']]]],
  ])('%j lists %j', (search, expected) => {
    expect(shown(search)).toEqual(expected);
  });

  it('lists every entry with its whole submenu for an empty search', () => {
    const listed = shown('');
    expect(listed.map(([label]) => label)).toEqual([
      'Business Setting',
      'Rent Setting',
      'Accounts',
      'Stock Management',
      'Purchasing',
      'Product / Packages',
      'Invoicing',
      'Users Management',
      'Tech Support',
      'Logout',
    ]);
    expect(listed[3][1]).toHaveLength(6);
  });
});

function walk(search: string, keys: MenuKey[], start: Highlight = initialHighlight): Highlight {
  const listed = filterMenu(StartMenuItems, search);
  return keys.reduce((h, key) => moveHighlight(listed, h, key), start);
}

describe('start menu keys', () => {
  const lastEntry = StartMenuItems.length - 1; // Logout, without a submenu

  it.each<[string, string, MenuKey[], Highlight, Highlight]>([
    ['Down enters the submenu of the first entry', '', ['ArrowDown'], initialHighlight, { entry: 0, sub: 0 }],
    ['Down past the last submenu entry moves on', '', Array(7).fill('ArrowDown'), initialHighlight, { entry: 1, sub: -1 }],
    ['Down on the last entry wraps to the first', '', ['ArrowDown'], { entry: lastEntry, sub: -1 }, { entry: 0, sub: -1 }],
    ['Up on the first entry wraps to the last', '', ['ArrowUp'], initialHighlight, { entry: lastEntry, sub: -1 }],
    ['Up inside a submenu moves up it', '', ['ArrowUp'], { entry: 3, sub: 2 }, { entry: 3, sub: 1 }],
    ['Up from the first submenu entry leaves for the entry above', '', ['ArrowUp'], { entry: 3, sub: 0 }, { entry: 2, sub: -1 }],
    ['Right highlights the first submenu entry', '', ['ArrowRight'], { entry: 2, sub: -1 }, { entry: 2, sub: 0 }],
    ['Right without a submenu changes nothing', '', ['ArrowRight'], { entry: 8, sub: -1 }, { entry: 8, sub: -1 }],
    ['Left clears the submenu highlight', '', ['ArrowRight', 'ArrowDown', 'ArrowLeft'], { entry: 2, sub: -1 }, { entry: 2, sub: -1 }],
    ['Down walks the filtered submenu only', 'stock', ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown'], initialHighlight, { entry: 0, sub: 4 }],
    ['Down past the filtered submenu wraps to the only entry', 'stock', Array(6).fill('ArrowDown'), initialHighlight, { entry: 0, sub: -1 }],
    ['keys do nothing when nothing is listed', 'zzz', ['ArrowDown', 'ArrowUp', 'ArrowRight'], initialHighlight, initialHighlight],
  ])('%s', (_, search, keys, start, end) => {
    expect(walk(search, keys, start)).toEqual(end);
  });

  it('Down and Up go round a list of entries without submenus', () => {
    const listed = filterMenu(StartMenuItems, 'logout');
    expect(moveHighlight(listed, initialHighlight, 'ArrowDown')).toEqual(initialHighlight);
    const two = filterMenu(StartMenuItems, 'tech support').concat(listed);
    expect(moveHighlight(two, { entry: 1, sub: -1 }, 'ArrowDown')).toEqual({ entry: 0, sub: -1 });
    expect(moveHighlight(two, { entry: 0, sub: -1 }, 'ArrowUp')).toEqual({ entry: 1, sub: -1 });
  });
});

describe('start menu activation', () => {
  const byLabel = (label: string) => StartMenuItems.find((e) => e.label === label)!;

  it.each([
    ['stock', { entry: 0, sub: 4 }, { kind: 'open', path: '/stock-summary' }],
    ['', { entry: 3, sub: 4 }, { kind: 'open', path: '/stock-analytics' }],
    ['tech', initialHighlight, { kind: 'open', path: '/' }],
    ['business', initialHighlight, { kind: 'none' }],
  ])('%j with %j activates %j', (search, highlight, expected) => {
    expect(highlightedActivation(filterMenu(StartMenuItems, search), highlight)).toEqual(expected);
  });

  it('Enter with nothing listed activates nothing', () => {
    expect(highlightedActivation(filterMenu(StartMenuItems, 'zzz'), initialHighlight)).toBeNull();
  });

  function context() {
    return {
      navigate: vi.fn(),
      logout: vi.fn(async () => {}),
      showMessage: vi.fn(),
      log: vi.fn(),
    } satisfies MenuActionContext;
  }

  it.each([
    ['Invoicing', 'showMessage', 'Invoicing'],
    ['Product / Packages', 'showMessage', 'Product Management Opened'],
    ['Accounts', 'log', 'Accounting Module Accessed'],
  ] as const)('%s runs its own action', async (label, channel, text) => {
    const activation = resolveActivation(byLabel(label));
    expect(activation.kind).toBe('action');
    const ctx = context();
    if (activation.kind === 'action') await activation.entry.action!(ctx);
    expect(ctx[channel]).toHaveBeenCalledWith(text);
    expect(ctx.navigate).not.toHaveBeenCalled();
  });

  it('Logout logs out first and then opens /login', async () => {
    const order: string[] = [];
    const ctx = context();
    ctx.logout.mockImplementation(async () => {
      await Promise.resolve();
      order.push('logout');
    });
    ctx.navigate.mockImplementation((path: string) => order.push(`navigate ${path}`));
    const activation = resolveActivation(byLabel('Logout'));
    if (activation.kind === 'action') await activation.entry.action!(ctx);
    expect(order).toEqual(['logout', 'navigate /login']);
  });

  it('a submenu entry wins over the entry action', () => {
    const invoicing = byLabel('Invoicing');
    expect(resolveActivation(invoicing, invoicing.submenu![0])).toEqual({ kind: 'open', path: '/pos' });
  });
});
