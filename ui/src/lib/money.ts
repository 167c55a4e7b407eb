import { roundCent } from '../sales/figures';

// An amount as the screens show money: rounded to the cent (halves away from
// zero, on the decimal the figure stands for), two decimals, and thousands
// separated by commas unless `grouped` is false. Not a number shows 0.00.
// The shop's currency prefix ("Rs") is the caller's, since screens write it
// as "Rs", "Rs." or "Rs ".
export function formatMoney(amount: number | null | undefined, grouped = true): string {
  const value = typeof amount === 'number' && Number.isFinite(amount) ? roundCent(amount) : 0;
  return value.toLocaleString('en-US', {
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
    useGrouping: grouped,
  });
}
