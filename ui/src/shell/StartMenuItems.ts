import type { MenuEntry } from './startMenuModel';

// The start menu, in the order it is listed. Glyphs are white and 15 px unless
// an entry sets its own size.
export const StartMenuItems: readonly MenuEntry[] = [
  {
    label: 'Business Setting',
    icon: { className: 'fas fa-cogs' },
    submenu: [
      { label: 'Company Info', path: '/company' },
      { label: 'Branches', path: '/branch' },
      { label: 'change table', path: '/stock-edit' },
      { label: 'Backups', path: '/backups' },
      { label: 'Head Office', path: '/head-office' },
      { label: 'Receipt Printer', path: '/receipt-printer' },
    ],
  },
  {
    label: 'Rent Setting',
    icon: { className: 'fas fa-key', style: { fontSize: 14, transform: 'rotate(-45deg)' } },
    submenu: [
      { label: 'Rental Assets', path: '/rental-assets' },
      { label: 'Deals', path: '/rental-deal' },
      { label: 'Rental Report', path: '/rental-reports' },
    ],
  },
  {
    label: 'Accounts',
    icon: { className: 'fas fa-book' },
    submenu: [
      { label: 'Account Architect', path: '/chart-account' },
      { label: 'Voucher Entry', path: '/voucher-entry' },
      { label: 'Cash & Bank Entry', path: '/quick-payment' },
      { label: 'Reports', path: '/reports' },
      { label: 'Closing Balance', path: '/closing-balance' },
    ],
    action: ({ log }) => log('Accounting Module Accessed'),
  },
  {
    label: 'Stock Management',
    icon: { className: 'fas fa-boxes', style: { fontSize: 16 } },
    submenu: [
      { label: 'Add Stock', path: '/stock-add' },
      { label: 'Stock Transfers', path: '/stock-transfer' },
      { label: 'Stock Adjustments', path: '/stock-adjustment' },
      { label: 'Stock Audit', path: '/stock-audit' },
      { label: 'Movement History', path: '/stock-analytics' },
      { label: 'Current Stock', path: '/stock-summary' },
    ],
  },
  {
    label: 'Purchasing',
    icon: { className: 'fas fa-truck' },
    submenu: [
      { label: 'Purchase Orders', path: '/purchase-order-create' },
      { label: 'Purchase History', path: '/purchase-order-history' },
    ],
  },
  {
    label: 'Product / Packages',
    icon: { className: 'fas fa-tag' },
    submenu: [
      { label: 'Product Variant', path: '/product-variant' },
      { label: 'Product Barcode', path: '/product-barcode' },
      { label: 'Product Attribute', path: '/product-attribute' },
      { label: 'Packages', path: '/packages' },
    ],
    action: ({ showMessage }) => showMessage('Product Management Opened'),
  },
  {
    label: 'Invoicing',
    icon: { className: 'fas fa-file-invoice' },
    submenu: [
      { label: 'Point Of Sale', path: '/pos' },
      { label: 'Invoice History', path: '/invoices' },
      { label: 'Running Services', path: '/processing-invoices' },
    ],
    action: ({ showMessage }) => showMessage('Invoicing'),
  },
  {
    label: 'Users Management',
    icon: { className: 'fas fa-users-cog' },
    submenu: [
      { label: 'Parties', path: '/parties' },
      { label: 'Users Records', path: '/user-search' },
      { label: 'Sign-in Accounts', path: '/accounts' },
    ],
  },
  {
    label: 'Tech Support',
    icon: { className: 'fas fa-life-ring' },
    path: '/',
  },
  {
    label: 'Logout',
    icon: { className: 'fas fa-sign-out-alt' },
    action: async ({ logout, navigate }) => {
      await logout();
      navigate('/login');
    },
  },
];
