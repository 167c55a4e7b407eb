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

// ---- whole cents (the book keeps its figures as integers) ----

// The largest amount anyone types: beyond it a text is not an amount.
const MAX_TYPED_CENTS = 100_000_000_000_000; // 1,000,000,000,000.00

const AMOUNT = /^([+-])?(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d{1,6}))?$/;

// Whole cents of a typed amount: times 100, rounded to the nearest cent with
// halves upward ("1.005" is 101, "-0.125" is -12); null when the text is not
// a number (or beyond the largest amount). Blanks around it are allowed.
export function parseCents(text: string): number | null {
  const match = AMOUNT.exec(text.trim());
  if (!match) return null;
  const [, sign, whole = '', fraction = '', exponentText] = match;
  if (whole === '' && fraction === '') return null;
  const negative = sign === '-';
  const digits = (whole + fraction).replace(/^0+/, '');
  if (digits === '') return 0;
  // cents = digits x 10^shift
  const shift = Number(exponentText ?? '0') - fraction.length + 2;
  let kept: string;
  let dropped = '';
  if (shift >= 0) {
    if (digits.length + shift > 18) return null;
    kept = digits + '0'.repeat(shift);
  } else {
    const cut = digits.length + shift;
    kept = cut > 0 ? digits.slice(0, cut) : '0';
    dropped = cut > 0 ? digits.slice(cut) : '0'.repeat(-cut) + digits;
    if (kept.length > 18) return null;
  }
  let magnitude = Number(kept);
  if (dropped !== '') {
    const above = dropped[0] > '5' || (dropped[0] === '5' && /[1-9]/.test(dropped.slice(1)));
    const half = dropped[0] === '5' && !above;
    if (above || (half && !negative)) magnitude += 1;
  }
  if (magnitude > MAX_TYPED_CENTS) return null;
  return negative && magnitude !== 0 ? -magnitude : 0 + magnitude;
}

// Whole cents written as formatMoney writes amounts: 123456 -> "1,234.56".
// Exact: the digits are cut from the integer, never divided as a float.
export function formatCents(cents: number, grouped = true): string {
  const whole = Number.isFinite(cents) ? Math.trunc(cents) : 0;
  const negative = whole < 0;
  const digits = String(Math.abs(whole)).padStart(3, '0');
  const integer = digits.slice(0, -2);
  const text = grouped ? integer.replace(/\B(?=(\d{3})+(?!\d))/g, ',') : integer;
  return `${negative ? '-' : ''}${text}.${digits.slice(-2)}`;
}

// A currency amount the core rounded to the cent (sales figures).
export function formatAmount(amount: number): string {
  return formatMoney(amount);
}

// "Rs 1,234.56" and the like: the prefix as each screen writes it.
export function rupees(cents: number, prefix = 'Rs '): string {
  return `${prefix}${formatCents(cents)}`;
}

// "Rs. 1,234.50": an amount after its currency prefix, as the rental screens
// and the agreement write it.
export function formatPrefixed(amount: number | null | undefined, prefix = 'Rs. '): string {
  return prefix + formatMoney(amount);
}
