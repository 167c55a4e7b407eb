import type { SymbolKind } from './printQueue';

// The warning shown before printing stickers whose code the chosen symbol
// cannot encode; they print the code as text with "NO BARCODE".
export function noBarcodeWarning(codes: readonly string[], symbol: SymbolKind): string {
  const name = symbol === 'qr' ? 'QR' : 'Code 128';
  const list = codes.join(', ');
  return codes.length === 1
    ? `${name} cannot encode ${list}: its label prints the code as text with "NO BARCODE".`
    : `${name} cannot encode ${list}: their labels print the code as text with "NO BARCODE".`;
}
