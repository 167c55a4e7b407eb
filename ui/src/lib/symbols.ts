import JsBarcode from 'jsbarcode';
import QRCode from 'qrcode';

// The printed symbols (Code 128 bars and QR squares) as plain geometry, so a
// printed document can draw them as SVG shapes: the print frames run under
// the page's Content-Security-Policy and carry no script and no inline style.

// Code 128 covers the 128 ASCII characters. JsBarcode also accepts the bytes
// 0xC8..0xD3 as its own function-code markers, so "É" would come out as a
// function code instead of a letter: such a code has no barcode here.
const CODE128_TEXT = /^[\x00-\x7F]+$/;

// The bar pattern of a value, one character a module ("1" bar, "0" space),
// or null when Code 128 cannot encode it.
export function code128Modules(value: string): string | null {
  if (!CODE128_TEXT.test(value)) return null;
  const target: { encodings?: { data: string }[] } = {};
  try {
    JsBarcode(target, value, { format: 'CODE128', displayValue: false, margin: 0 });
  } catch {
    return null;
  }
  const modules = (target.encodings ?? []).map((encoding) => encoding.data).join('');
  return /^[01]+$/.test(modules) ? modules : null;
}

// The runs of bars of a module pattern: [first module, number of modules].
export function barRuns(modules: string): [number, number][] {
  const runs: [number, number][] = [];
  for (let i = 0; i < modules.length; ) {
    if (modules[i] !== '1') {
      i++;
      continue;
    }
    let end = i;
    while (end < modules.length && modules[end] === '1') end++;
    runs.push([i, end - i]);
    i = end;
  }
  return runs;
}

export interface QrSymbol {
  size: number; // modules per side
  dark: (row: number, column: number) => boolean;
}

// A QR symbol at error correction level M (UTF-8 bytes), or null when the
// value is empty or longer than a QR code holds.
export function qrSymbol(value: string): QrSymbol | null {
  if (value === '') return null;
  try {
    const { modules } = QRCode.create(value, { errorCorrectionLevel: 'M' });
    return { size: modules.size, dark: (row, column) => Boolean(modules.get(row, column)) };
  } catch {
    return null;
  }
}

// The dark squares of a QR symbol as one SVG path in module units, a
// horizontal run of dark modules per sub-path.
export function qrPath(symbol: QrSymbol): string {
  const parts: string[] = [];
  for (let row = 0; row < symbol.size; row++) {
    for (let column = 0; column < symbol.size; ) {
      if (!symbol.dark(row, column)) {
        column++;
        continue;
      }
      let end = column;
      while (end < symbol.size && symbol.dark(row, end)) end++;
      parts.push(`M${column} ${row}h${end - column}v1h${column - end}z`);
      column = end;
    }
  }
  return parts.join('');
}
