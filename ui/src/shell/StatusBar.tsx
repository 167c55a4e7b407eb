import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../org/AuthProvider';
import { showMessage } from '../lib/dialogs';
import { useInvoice } from '../sales/InvoiceProvider';
import { startNewInvoice } from '../sales/newInvoice';
import BackupTile from './BackupTile';
import BatteryTile from './BatteryTile';
import CalculatorPopup from './CalculatorPopup';
import Clock from './Clock';
import QuickButtons, { type QuickButton } from './QuickButtons';
import StartMenu from './StartMenu';
import { StartMenuItems } from './StartMenuItems';
import SyncTile from './SyncTile';
import {
  filterMenu,
  highlightedActivation,
  initialHighlight,
  moveHighlight,
  resolveActivation,
  type Activation,
  type Highlight,
  type MenuActionContext,
  type MenuEntry,
  type SubmenuEntry,
} from './startMenuModel';
import { useOnlineStatus } from './useOnlineStatus';
import './StatusBar.css';

// Back only when the router has an earlier entry of this run to return to.
function hasEarlierScreen(): boolean {
  const index = (window.history.state as { idx?: unknown } | null)?.idx;
  return typeof index === 'number' ? index > 0 : window.history.length > 1;
}

// The bar along the bottom of every screen: Start box and menu, quick
// buttons, sync, battery and clock tiles.
export default function StatusBar() {
  const navigate = useNavigate();
  const { logout } = useAuth();
  const { resetInvoice, setStatus, setCustomer, setBillDate } = useInvoice();
  const isOnline = useOnlineStatus();
  const [menuOpen, setMenuOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [highlight, setHighlight] = useState<Highlight>(initialHighlight);
  const [calculatorOpen, setCalculatorOpen] = useState(false);
  const startBoxRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  const listed = useMemo(() => filterMenu(StartMenuItems, search), [search]);

  const closeMenu = () => {
    setMenuOpen(false);
    setSearch('');
    setHighlight(initialHighlight);
  };

  // A press anywhere outside the Start box (which holds the open panel) closes the menu.
  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (event: MouseEvent) => {
      if (startBoxRef.current && !startBoxRef.current.contains(event.target as Node)) closeMenu();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menuOpen]);

  const actionContext: MenuActionContext = {
    navigate: (path) => navigate(path),
    logout,
    showMessage,
    log: (message) => console.log(message),
  };

  const run = (activation: Activation) => {
    if (activation.kind === 'none') return;
    closeMenu();
    if (activation.kind === 'open') {
      navigate(activation.path);
    } else {
      Promise.resolve(activation.entry.action?.(actionContext)).catch((error: unknown) =>
        console.error('Start Menu Action Error:', error),
      );
    }
  };

  const activate = (entry: MenuEntry, sub?: SubmenuEntry) => run(resolveActivation(entry, sub));

  const onSearchChange = (text: string) => {
    setSearch(text);
    setHighlight(initialHighlight);
    if (text !== '') setMenuOpen(true);
  };

  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!menuOpen) return;
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp':
      case 'ArrowRight':
      case 'ArrowLeft':
        event.preventDefault();
        setHighlight((current) => moveHighlight(listed, current, event.key as 'ArrowDown'));
        break;
      case 'Enter': {
        event.preventDefault();
        const activation = highlightedActivation(listed, highlight);
        if (activation) run(activation);
        break;
      }
      case 'Escape':
        event.preventDefault();
        closeMenu();
        break;
    }
  };

  const toggleMenu = () => {
    setMenuOpen((open) => !open);
    searchRef.current?.focus();
  };

  const quickButtons: QuickButton[] = [
    {
      label: 'New Invoice',
      icon: 'fa-file-invoice-dollar',
      onClick: () =>
        startNewInvoice({
          resetInvoice,
          setStatus,
          setCustomer,
          setBillDate,
          navigate: (path) => navigate(path),
          log: (...parts) => console.log(...parts),
          error: (...parts) => console.error(...parts),
        }),
    },
    { label: 'Payments / Receipts', icon: 'fa-money-bill-wave', onClick: () => navigate('/quick-payment') },
    { label: 'Calculator', icon: 'fa-calculator', onClick: () => setCalculatorOpen(true) },
    { label: 'Users', icon: 'fa-users', onClick: () => navigate('/parties') },
    { label: 'Refresh', icon: 'fa-sync-alt', onClick: () => window.location.reload() },
    {
      label: 'Back',
      icon: 'fa-arrow-left',
      onClick: () => {
        if (hasEarlierScreen()) navigate(-1);
      },
    },
    { label: 'Forward', icon: 'fa-arrow-right', onClick: () => navigate(1) },
  ];

  return (
    <>
      <footer className="tv-status-bar" data-testid="status-bar">
        <div className="tv-start-box" ref={startBoxRef}>
          <button type="button" className="tv-start-button" onClick={toggleMenu}>
            Start
          </button>
          <input
            ref={searchRef}
            className="tv-quick-find"
            type="text"
            placeholder="Quick Find…"
            aria-label="Quick Find"
            value={search}
            onChange={(event) => onSearchChange(event.target.value)}
            onKeyDown={onSearchKey}
          />
          {menuOpen && (
            <StartMenu listed={listed} highlight={highlight} onHighlight={setHighlight} onActivate={activate} />
          )}
        </div>
        <QuickButtons buttons={quickButtons} />
        <div className="tv-tiles">
          <BackupTile />
          <SyncTile isOnline={isOnline} />
          <BatteryTile />
          <Clock />
        </div>
      </footer>
      {calculatorOpen && <CalculatorPopup onClose={() => setCalculatorOpen(false)} />}
    </>
  );
}
