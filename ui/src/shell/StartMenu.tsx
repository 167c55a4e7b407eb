import type { Highlight, ListedEntry, MenuIcon, SubmenuEntry } from './startMenuModel';
import type { MenuEntry } from './startMenuModel';

interface StartMenuProps {
  listed: readonly ListedEntry[];
  highlight: Highlight;
  onHighlight: (highlight: Highlight) => void;
  onActivate: (entry: MenuEntry, sub?: SubmenuEntry) => void;
}

function Glyph({ icon }: { icon: MenuIcon }) {
  return (
    <span className="tv-menu-glyph" aria-hidden="true">
      <i className={icon.className} style={icon.style} />
    </span>
  );
}

// The start menu panel: the listed entries, the highlighted entry's submenu
// to its right, or "No results".
export default function StartMenu({ listed, highlight, onHighlight, onActivate }: StartMenuProps) {
  return (
    <div
      className="tv-start-menu"
      role="menu"
      aria-label="Start menu"
      // Keeps the focus in the quick-find box so the keys keep working after a click.
      onMouseDown={(event) => event.preventDefault()}
    >
      {listed.length === 0 && <div className="tv-menu-empty">No results</div>}
      {listed.map(({ entry, submenu }, index) => {
        const active = index === highlight.entry;
        return (
          <div
            key={entry.label}
            className={`tv-menu-line${active ? ' is-active' : ''}`}
            role="menuitem"
            aria-haspopup={submenu.length > 0 ? 'menu' : undefined}
            onMouseEnter={() => onHighlight({ entry: index, sub: -1 })}
            onClick={() => {
              if (submenu.length === 0) onActivate(entry);
            }}
          >
            <Glyph icon={entry.icon} />
            <span className="tv-menu-label">{entry.label}</span>
            {submenu.length > 0 && <i className="fas fa-chevron-right tv-menu-chevron" aria-hidden="true" />}
            {active && submenu.length > 0 && (
              <div className="tv-submenu" role="menu" aria-label={entry.label}>
                {submenu.map((sub, subIndex) => (
                  <div
                    key={sub.path + sub.label}
                    className={`tv-submenu-line${subIndex === highlight.sub ? ' is-active' : ''}`}
                    role="menuitem"
                    onMouseEnter={(event) => {
                      event.stopPropagation();
                      onHighlight({ entry: index, sub: subIndex });
                    }}
                    onClick={(event) => {
                      event.stopPropagation();
                      onActivate(entry, sub);
                    }}
                  >
                    {sub.label}
                  </div>
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
