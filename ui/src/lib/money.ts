// Money as the screens show it: two decimals with the user's locale grouping
// after the currency prefix ("Rs. 1,234.50"). Figures come from the core
// already rounded to the cent.
export function formatMoney(amount: number | null | undefined, prefix = 'Rs. '): string {
  const value = typeof amount === 'number' && Number.isFinite(amount) ? amount : 0;
  // Never "-0.00".
  const shown = Math.abs(value) < 0.005 ? 0 : value;
  return prefix + shown.toLocaleString(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}
