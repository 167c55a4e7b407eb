import type { CSSProperties } from 'react';

// The dark colour set of the company and branch screens.
export const theme = {
  bg: '#010409',
  surface: '#0d1117',
  border: '#30363d',
  accent: '#238636',
  text: '#e6edf3',
  label: '#8b949e',
  danger: '#f85149',
  link: '#58a6ff',
} as const;

// The whole screen; the bottom padding keeps the content clear of the status bar.
export const pageStyle: CSSProperties = {
  background: theme.bg,
  color: theme.text,
  minHeight: '100vh',
  padding: '24px 24px 80px',
};

export const inputStyle: CSSProperties = {
  width: '100%',
  background: theme.bg,
  color: theme.text,
  border: `1px solid ${theme.border}`,
  borderRadius: 6,
  padding: '6px 10px',
};

export const labelStyle: CSSProperties = { color: theme.label, fontSize: 13, display: 'block', marginBottom: 4 };
