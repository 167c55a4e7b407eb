// Money on the screens. Amounts typed as text become whole cents digit by
// digit, as the core reads them (never through a binary float), and figures
// are written with two decimals and the locale's digit grouping only at the
// very end.

// The largest amount anyone types: beyond it a text is not an amount.
const MAX_CENTS = 100_000_000_000_000; // 1,000,000,000,000.00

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
  if (magnitude > MAX_CENTS) return null;
  return negative && magnitude !== 0 ? -magnitude : 0 + magnitude;
}

// Two decimals and the locale's grouping: 123456 -> "1,234.56" (en-US).
// Exact: the figure goes to the formatter as decimal text, not as a float.
export function formatCents(cents: number): string {
  const negative = cents < 0;
  const magnitude = Math.abs(Math.trunc(cents));
  const whole = Math.floor(magnitude / 100);
  const fraction = String(magnitude % 100).padStart(2, '0');
  const text = `${negative && magnitude !== 0 ? '-' : ''}${whole}.${fraction}`;
  return grouped.format(text as unknown as number);
}

const grouped = new Intl.NumberFormat(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });

// A currency amount the core rounded to the cent (sales figures), written
// like formatCents.
export function formatAmount(amount: number): string {
  return formatCents(Math.round((Number.isFinite(amount) ? amount : 0) * 100));
}

// "Rs 1,234.56" and the like: the prefix as each screen writes it.
export function rupees(cents: number, prefix = 'Rs '): string {
  return `${prefix}${formatCents(cents)}`;
}
