// What the start menu lists for a search text, how the arrow keys move its
// highlight and what an activation does. Kept apart from the drawing so the
// rules can be checked without a page.

export interface MenuIcon {
  className: string;
  style?: Record<string, string | number>;
}

export interface SubmenuEntry {
  label: string;
  path: string;
}

export interface MenuActionContext {
  navigate: (path: string) => void;
  logout: () => void | Promise<void>;
  showMessage: (message: string) => void | Promise<void>;
  log: (message: string) => void;
}

export interface MenuEntry {
  label: string;
  icon: MenuIcon;
  path?: string;
  action?: (context: MenuActionContext) => void | Promise<void>;
  submenu?: SubmenuEntry[];
}

// A listed top-level entry with the submenu entries that are shown for it.
export interface ListedEntry {
  entry: MenuEntry;
  submenu: SubmenuEntry[];
}

// Case-insensitive "contains". A top-level entry stays when its own label or
// any of its submenu labels matches; its submenu keeps only the matches.
export function filterMenu(entries: readonly MenuEntry[], search: string): ListedEntry[] {
  const needle = search.toLowerCase();
  const listed: ListedEntry[] = [];
  for (const entry of entries) {
    const submenu = (entry.submenu ?? []).filter((sub) => sub.label.toLowerCase().includes(needle));
    if (entry.label.toLowerCase().includes(needle) || submenu.length > 0) listed.push({ entry, submenu });
  }
  return listed;
}

// `entry` indexes the listed entries; `sub` the shown submenu entries, -1 for none.
export interface Highlight {
  entry: number;
  sub: number;
}

export const initialHighlight: Highlight = { entry: 0, sub: -1 };

export type MenuKey = 'ArrowDown' | 'ArrowUp' | 'ArrowRight' | 'ArrowLeft';

export function moveHighlight(listed: readonly ListedEntry[], highlight: Highlight, key: MenuKey): Highlight {
  const count = listed.length;
  if (count === 0) return highlight;
  const entry = Math.min(Math.max(highlight.entry, 0), count - 1);
  const submenuLength = listed[entry].submenu.length;
  switch (key) {
    case 'ArrowDown':
      if (highlight.sub + 1 < submenuLength) return { entry, sub: highlight.sub + 1 };
      return { entry: (entry + 1) % count, sub: -1 };
    case 'ArrowUp':
      if (highlight.sub > 0) return { entry, sub: highlight.sub - 1 };
      return { entry: (entry - 1 + count) % count, sub: -1 };
    case 'ArrowRight':
      return submenuLength > 0 ? { entry, sub: 0 } : { entry, sub: highlight.sub };
    case 'ArrowLeft':
      return { entry, sub: -1 };
  }
}

export type Activation =
  | { kind: 'open'; path: string }
  | { kind: 'action'; entry: MenuEntry }
  | { kind: 'none' };

// A submenu entry opens its path; otherwise the entry's own path, else its action.
export function resolveActivation(entry: MenuEntry, sub?: SubmenuEntry): Activation {
  if (sub) return { kind: 'open', path: sub.path };
  if (entry.path !== undefined) return { kind: 'open', path: entry.path };
  if (entry.action) return { kind: 'action', entry };
  return { kind: 'none' };
}

// What Enter activates for the current highlight, or null when nothing is listed.
export function highlightedActivation(listed: readonly ListedEntry[], highlight: Highlight): Activation | null {
  const item = listed[highlight.entry];
  if (!item) return null;
  return resolveActivation(item.entry, highlight.sub >= 0 ? item.submenu[highlight.sub] : undefined);
}
