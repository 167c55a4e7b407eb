// Money as the screens handle it: amounts without binary noise, rounded to
// the cent as the core rounds them, the program's amount limit, and the one
// way an amount is written on a screen or a receipt.

// The largest amount a line, a bill or a price may come to; the core holds
// every figure it stores to the same limit.
export const MAX_AMOUNT = 1e12;
export const MAX_AMOUNT_TEXT = '1,000,000,000,000';

// Decimal places that carry meaning in a double: nine, fewer for large
// values so no more than 15 significant digits are trusted.
function meaningfulDecimals(magnitude: number): number {
  let integerDigits = 1;
  for (let limit = 10; magnitude >= limit && integerDigits < 400; limit *= 10) integerDigits++;
  return Math.min(Math.max(15 - integerDigits, 0), 9);
}

// Math.round sends halves up (towards +∞); money rounds them away from zero.
function roundHalfAway(value: number): number {
  return value < 0 ? -Math.round(-value) : Math.round(value);
}

// A sum of decimal amounts without the binary noise of its additions:
// 0.1 + 0.2 gives 0.3. Never -0.
export function cleanDecimal(value: number): number {
  if (!Number.isFinite(value)) return value;
  const decimals = meaningfulDecimals(Math.abs(value));
  if (decimals === 0) return value === 0 ? 0 : value;
  const scale = 10 ** decimals;
  const rounded = roundHalfAway(value * scale) / scale;
  return rounded === 0 ? 0 : rounded;
}

// Whole cents of an amount, halves away from zero. Noise far below a cent
// (1.005 is stored as 1.00499999...) does not decide a half cent: the value
// is first written with its meaningful decimals, and the cent is taken from
// that text, so no multiplication brings the noise back. null beyond 15
// integer digits, where a double holds no cents.
function centsOf(value: number): bigint | null {
  const magnitude = Math.abs(value);
  if (magnitude >= 1e15) return null;
  const decimals = Math.max(meaningfulDecimals(magnitude), 2);
  // toFixed rounds the exact binary value, so this is the decimal the
  // figure stands for.
  const text = magnitude.toFixed(decimals);
  const dot = text.indexOf('.');
  let cents = BigInt(text.slice(0, dot) + text.slice(dot + 1, dot + 3));
  if (decimals > 2 && text.charCodeAt(dot + 3) >= 53 /* '5' */) cents += 1n;
  return value < 0 ? -cents : cents;
}

// The amount to the cent, halves away from zero. Never -0.
export function roundCent(value: number): number {
  if (!Number.isFinite(value)) return value;
  const cents = centsOf(value);
  if (cents === null) return value;
  if (cents === 0n) return 0;
  return Number(cents) / 100;
}

// "1,234,567.50": two decimals, thousands separated by commas (unless
// `grouped` is false), the cent rounded as the core rounds it; never "-0.00".
// Every screen and the receipt write amounts this way; the currency prefix
// ("Rs", "Rs." or "Rs ") is the caller's.
export function formatMoney(value: number | null | undefined, grouped = true): string {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  const cents = centsOf(n) ?? BigInt(Math.round(n)) * 100n;
  const negative = cents < 0n;
  const digits = (negative ? -cents : cents).toString().padStart(3, '0');
  const integer = digits.slice(0, -2);
  const whole = grouped ? integer.replace(/\B(?=(\d{3})+(?!\d))/g, ',') : integer;
  return `${negative ? '-' : ''}${whole}.${digits.slice(-2)}`;
}
