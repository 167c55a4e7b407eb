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
