import { barRuns, code128Modules, qrPath, qrSymbol } from '../../lib/symbols';
import { shownElements, type ElementKind, type LabelMeasures } from './labelLayout';
import { copies, type QueueEntry, type StickerSize, type SymbolKind } from './printQueue';

// Labels are drawn as SVG: one <svg> per printed page, sized in millimetres
// (its user unit is the millimetre), with the stickers' text, bars and QR
// squares as shapes. The same drawing serves the designer's live preview,
// its test print and the label station, so what is seen is what prints.

export const PX_PER_MM = 3.78;
export const MM_PER_PT = 25.4 / 72;
const pxToMm = (px: number) => px / PX_PER_MM;

export const FONTS = {
  sans: "'Segoe UI', Arial, sans-serif",
  mono: "'Courier New', Courier, monospace",
} as const;

export interface FontSpec {
  sizePx: number;
  weight: number;
  family: keyof typeof FONTS;
}

// Width of a text in CSS pixels in a font.
export type Measure = (text: string, font: FontSpec) => number;

// A rough width for where no canvas is at hand: average glyph widths.
export const roughMeasure: Measure = (text, font) =>
  Array.from(text).length * font.sizePx * (font.family === 'mono' ? 0.6 : font.weight >= 700 ? 0.62 : 0.55);

// The width the page's own fonts give, measured on a canvas.
export function canvasMeasure(): Measure {
  const context = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  if (!context) return roughMeasure;
  return (text, font) => {
    context.font = `${font.weight} ${font.sizePx}px ${FONTS[font.family]}`;
    return context.measureText(text).width;
  };
}

const ELLIPSIS = '…';

// The text on one line of at most maxPx: whole, or cut with an ellipsis.
export function fitText(text: string, maxPx: number, font: FontSpec, measure: Measure): string {
  if (measure(text, font) <= maxPx) return text;
  const chars = Array.from(text);
  let low = 0;
  let high = chars.length;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    if (measure(chars.slice(0, mid).join('') + ELLIPSIS, font) <= maxPx) low = mid;
    else high = mid - 1;
  }
  return low === 0 ? '' : chars.slice(0, low).join('') + ELLIPSIS;
}

// ---- the drawing ----------------------------------------------------------------

export type Shape =
  | {
      kind: 'text';
      x: number;
      y: number; // the middle of the line
      text: string;
      sizeMm: number;
      weight: number;
      family: keyof typeof FONTS;
      anchor: 'start' | 'middle' | 'end';
      fill: string;
      role?: string;
    }
  | { kind: 'bars'; x: number; y: number; width: number; height: number; modules: string; code: string }
  | { kind: 'qr'; x: number; y: number; size: number; modulesPerSide: number; path: string; code: string }
  | { kind: 'rule'; x1: number; y1: number; x2: number; y2: number; width: number; stroke: string };

export interface Sticker {
  x: number;
  y: number;
  width: number;
  height: number;
  shapes: Shape[];
}

export interface LabelPage {
  widthMm: number;
  heightMm: number;
  stickers: Sticker[];
}

export interface LabelJob {
  pages: LabelPage[];
  // Codes the chosen symbol cannot encode: their stickers say "NO BARCODE".
  unencodable: string[];
}

export const NO_BARCODE = 'NO BARCODE';

const textShape = (
  x: number,
  y: number,
  text: string,
  font: FontSpec,
  anchor: 'start' | 'middle' | 'end',
  fill = '#000000',
  role?: string,
): Shape => ({ kind: 'text', x, y, text, sizeMm: pxToMm(font.sizePx), weight: font.weight, family: font.family, anchor, fill, role });

// Two decimals for a price; never "-0.00" or "NaN".
export function priceText(price: number): string {
  const cents = Math.round((Number.isFinite(price) ? price : 0) * 100);
  return ((cents === 0 ? 0 : cents) / 100).toFixed(2);
}

// ---- the designer's sticker -------------------------------------------------------

export interface LabelItem {
  productName: string;
  specs: string;
  code: string; // the SKU code as stored ("" when it has none)
  price: number;
}

export interface DesignerOptions {
  // The test print writes the product name in capitals; the preview as stored.
  capitals: boolean;
  // The preview draws "SAMPLE" for a SKU without code.
  emptyCode: string | null;
  // The test print says "NO BARCODE" where bars cannot be drawn; the preview
  // leaves the place blank.
  noBarcodeText: boolean;
}

// Stickers per row: at least one, and no more than a roll can carry.
export const MAX_STICKERS_PER_ROW = 20;
export function stickersPerRow(measures: LabelMeasures): number {
  const count = Math.floor(measures.stickersHorizontal);
  return Number.isFinite(count) ? Math.min(Math.max(count, 1), MAX_STICKERS_PER_ROW) : 1;
}

const LINE_HEIGHT = 1.1;

// One sticker of the designer at (x, y): the shown elements in order, each
// on one line, the column centred in the inner margins, overflow cut.
export function designerSticker(
  m: LabelMeasures,
  item: LabelItem,
  x: number,
  y: number,
  measure: Measure,
  options: DesignerOptions,
): { sticker: Sticker; unencodable: string | null } {
  const innerX = x + m.padLeft;
  const innerWidth = m.widthMm - m.padLeft - m.padRight;
  const innerHeight = m.heightMm - m.padTop - m.padBottom;
  const centre = innerX + innerWidth / 2;
  const maxPx = Math.max(innerWidth, 0) * PX_PER_MM;
  const barcodeValue = item.code === '' && options.emptyCode !== null ? options.emptyCode : item.code;
  const modules = m.showBarcode ? code128Modules(barcodeValue) : null;
  const unencodable = m.showBarcode && modules === null ? barcodeValue : null;

  const fonts: Record<Exclude<ElementKind, 'barcode'>, FontSpec> = {
    company: { sizePx: m.compSize, weight: 700, family: 'sans' },
    name: { sizePx: m.nameSize, weight: 700, family: 'sans' },
    attr: { sizePx: m.attrSize, weight: 400, family: 'sans' },
    sku: { sizePx: m.skuSize, weight: 400, family: 'mono' },
    price: { sizePx: m.priceSize, weight: 800, family: 'sans' },
  };
  const texts: Record<Exclude<ElementKind, 'barcode'>, string> = {
    company: m.companyName,
    name: options.capitals ? item.productName.toUpperCase() : item.productName,
    attr: item.specs,
    sku: item.code,
    price: `Rs. ${priceText(item.price)}`,
  };
  const elements = shownElements(m);
  const heightOf = (kind: ElementKind) =>
    kind === 'barcode' ? m.barcodeHeightMm + 2 * m.bcPadY : pxToMm(fonts[kind].sizePx) * LINE_HEIGHT;
  const total = elements.reduce((sum, kind) => sum + heightOf(kind), 0);

  const shapes: Shape[] = [];
  let top = y + m.padTop + (innerHeight - total) / 2;
  for (const kind of elements) {
    const height = heightOf(kind);
    if (kind === 'barcode') {
      const barTop = top + m.bcPadY;
      if (modules !== null) {
        const width = Math.min(pxToMm(modules.length * m.barcodeScale), Math.max(innerWidth, 0));
        shapes.push({ kind: 'bars', x: centre - width / 2, y: barTop, width, height: m.barcodeHeightMm, modules, code: barcodeValue });
      } else if (unencodable !== null && options.noBarcodeText) {
        // The code as text, and why there are no bars.
        const sizePx = Math.max(Math.min((m.barcodeHeightMm * PX_PER_MM) / 2.4, m.skuSize * 1.2), 4);
        const codeFont: FontSpec = { sizePx, weight: 700, family: 'mono' };
        const noteFont: FontSpec = { sizePx, weight: 800, family: 'sans' };
        const half = m.barcodeHeightMm / 2;
        shapes.push(textShape(centre, barTop + half / 2, fitText(barcodeValue, maxPx, codeFont, measure), codeFont, 'middle', '#000000', 'code'));
        shapes.push(textShape(centre, barTop + half * 1.5, NO_BARCODE, noteFont, 'middle', '#000000', 'no-barcode'));
      }
    } else {
      const font = fonts[kind];
      shapes.push(textShape(centre, top + height / 2, fitText(texts[kind], maxPx, font, measure), font, 'middle', '#000000', kind));
    }
    top += height;
  }
  return { sticker: { x, y, width: m.widthMm, height: m.heightMm, shapes }, unencodable };
}

// The designer's page: the roll's width by the sticker's height, the margins
// around a centred row of stickers, gaps between them.
export function designerPage(
  m: LabelMeasures,
  item: LabelItem,
  measure: Measure,
  options: DesignerOptions,
): { page: LabelPage; unencodable: string | null } {
  const count = stickersPerRow(m);
  const rowWidth = count * m.widthMm + (count - 1) * m.horizontalGapMm;
  const areaWidth = m.rollWidthMm - m.marginLeft - m.marginRight;
  const areaHeight = m.heightMm - m.marginTop - m.marginBottom;
  const left = m.marginLeft + (areaWidth - rowWidth) / 2;
  const top = m.marginTop + (areaHeight - m.heightMm) / 2;
  const stickers: Sticker[] = [];
  let unencodable: string | null = null;
  for (let i = 0; i < count; i++) {
    const drawn = designerSticker(m, item, left + i * (m.widthMm + m.horizontalGapMm), top, measure, options);
    stickers.push(drawn.sticker);
    unencodable = drawn.unencodable;
  }
  return { page: { widthMm: m.rollWidthMm, heightMm: m.heightMm, stickers }, unencodable };
}

export const TEST_PRINT: DesignerOptions = { capitals: true, emptyCode: null, noBarcodeText: true };
export const PREVIEW: DesignerOptions = { capitals: false, emptyCode: 'SAMPLE', noBarcodeText: false };

// The test print: one page, one row of stickers of the preview product's
// first SKU.
export function testPrintJob(m: LabelMeasures, item: LabelItem, measure: Measure): LabelJob {
  const { page, unencodable } = designerPage(m, item, measure, TEST_PRINT);
  return { pages: [page], unencodable: unencodable === null ? [] : [unencodable] };
}

// ---- the label station's sticker ------------------------------------------------

const STATION_PAD = 2;
const STATION_SYMBOL_PART = 18;
const QR_MM = pxToMm(64);
const STATION_BAR_HEIGHT = pxToMm(40);
const STATION_MODULE_PX = 2;
const NORMAL_LINE = 1.2;

const stationFonts = {
  name: { sizePx: (8 * PX_PER_MM * MM_PER_PT), weight: 700, family: 'sans' },
  label: { sizePx: (6 * PX_PER_MM * MM_PER_PT), weight: 400, family: 'sans' },
  price: { sizePx: (11 * PX_PER_MM * MM_PER_PT), weight: 900, family: 'sans' },
  code: { sizePx: (5 * PX_PER_MM * MM_PER_PT), weight: 400, family: 'mono' },
} satisfies Record<string, FontSpec>;

// One sticker a page: the product's name, label, price and code on the left,
// the symbol of the code in an 18 mm part on the right, both centred
// vertically inside a 2 mm margin; a hairline along the bottom edge.
export function stationSticker(
  entry: QueueEntry,
  size: StickerSize,
  symbol: SymbolKind,
  measure: Measure,
): { page: LabelPage; unencodable: boolean } {
  const width = size.widthMm;
  const height = size.heightMm;
  const innerHeight = height - 2 * STATION_PAD;
  const partX = width - STATION_PAD - STATION_SYMBOL_PART;
  const leftWidth = Math.max(partX - STATION_PAD, 0);
  const maxPx = leftWidth * PX_PER_MM;
  const shapes: Shape[] = [];

  const lines: { text: string; font: FontSpec; fill: string; gapAbove: number; role: string }[] = [
    { text: entry.name.toUpperCase(), font: stationFonts.name, fill: '#000000', gapAbove: 0, role: 'name' },
    { text: entry.label, font: stationFonts.label, fill: '#6c757d', gapAbove: 0, role: 'label' },
    { text: `Rs ${priceText(entry.price)}`, font: stationFonts.price, fill: '#000000', gapAbove: 1, role: 'price' },
    { text: entry.sku, font: stationFonts.code, fill: '#9a9a9a', gapAbove: 0, role: 'code' },
  ];
  const lineHeight = (font: FontSpec) => pxToMm(font.sizePx) * NORMAL_LINE;
  const total = lines.reduce((sum, line) => sum + line.gapAbove + lineHeight(line.font), 0);
  let top = STATION_PAD + (innerHeight - total) / 2;
  for (const line of lines) {
    top += line.gapAbove;
    const h = lineHeight(line.font);
    shapes.push(textShape(STATION_PAD, top + h / 2, fitText(line.text, maxPx, line.font, measure), line.font, 'start', line.fill, line.role));
    top += h;
  }

  const right = width - STATION_PAD;
  let unencodable = false;
  if (symbol === 'qr') {
    const qr = qrSymbol(entry.sku);
    if (qr) {
      const side = Math.min(QR_MM, STATION_SYMBOL_PART, innerHeight);
      shapes.push({ kind: 'qr', x: right - side, y: STATION_PAD + (innerHeight - side) / 2, size: side, modulesPerSide: qr.size, path: qrPath(qr), code: entry.sku });
    } else {
      unencodable = true;
    }
  } else {
    const modules = code128Modules(entry.sku);
    if (modules) {
      const barWidth = Math.min(pxToMm(modules.length * STATION_MODULE_PX), STATION_SYMBOL_PART);
      const barHeight = Math.min(STATION_BAR_HEIGHT, innerHeight);
      shapes.push({ kind: 'bars', x: right - barWidth, y: STATION_PAD + (innerHeight - barHeight) / 2, width: barWidth, height: barHeight, modules, code: entry.sku });
    } else {
      unencodable = true;
    }
  }
  if (unencodable) {
    shapes.push(textShape(right - STATION_SYMBOL_PART / 2, height / 2, NO_BARCODE, stationFonts.name, 'middle', '#000000', 'no-barcode'));
  }
  shapes.push({ kind: 'rule', x1: 0, y1: height - 0.05, x2: width, y2: height - 0.05, width: 0.1, stroke: '#e0e0e0' });
  return { page: { widthMm: width, heightMm: height, stickers: [{ x: 0, y: 0, width, height, shapes }] }, unencodable };
}

// One page per copy, in queue order.
export function stationJob(queue: readonly QueueEntry[], size: StickerSize, symbol: SymbolKind, measure: Measure): LabelJob {
  const unencodable = new Set<string>();
  const drawn = new Map<number, LabelPage>();
  const pages = copies(queue).map((entry) => {
    let page = drawn.get(entry.id);
    if (!page) {
      const sticker = stationSticker(entry, size, symbol, measure);
      if (sticker.unencodable) unencodable.add(entry.sku);
      page = sticker.page;
      drawn.set(entry.id, page);
    }
    return page;
  });
  return { pages, unencodable: [...unencodable] };
}

// ---- SVG ------------------------------------------------------------------------

export function escapeXml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// Lengths in the drawing: millimetres to the thousandth.
const n = (value: number): string => {
  const rounded = Math.round(value * 1000) / 1000;
  return String(Object.is(rounded, -0) ? 0 : rounded);
};

function shapeSvg(shape: Shape): string {
  switch (shape.kind) {
    case 'text':
      return (
        `<text x="${n(shape.x)}" y="${n(shape.y)}" font-size="${n(shape.sizeMm)}" font-weight="${shape.weight}" ` +
        `font-family="${escapeXml(FONTS[shape.family])}" text-anchor="${shape.anchor}" dominant-baseline="central" ` +
        `fill="${shape.fill}"${shape.role ? ` data-role="${shape.role}"` : ''}>${escapeXml(shape.text)}</text>`
      );
    case 'bars': {
      const rects = barRuns(shape.modules)
        .map(([at, run]) => `<rect x="${at}" y="0" width="${run}" height="1"/>`)
        .join('');
      return (
        `<svg x="${n(shape.x)}" y="${n(shape.y)}" width="${n(shape.width)}" height="${n(shape.height)}" ` +
        `viewBox="0 0 ${shape.modules.length} 1" preserveAspectRatio="none" shape-rendering="crispEdges" ` +
        `data-role="barcode" data-code="${escapeXml(shape.code)}"><g fill="#000000">${rects}</g></svg>`
      );
    }
    case 'qr':
      return (
        `<svg x="${n(shape.x)}" y="${n(shape.y)}" width="${n(shape.size)}" height="${n(shape.size)}" ` +
        `viewBox="0 0 ${shape.modulesPerSide} ${shape.modulesPerSide}" shape-rendering="crispEdges" ` +
        `data-role="qr" data-code="${escapeXml(shape.code)}"><path fill="#000000" d="${shape.path}"/></svg>`
      );
    case 'rule':
      return `<line x1="${n(shape.x1)}" y1="${n(shape.y1)}" x2="${n(shape.x2)}" y2="${n(shape.y2)}" stroke="${shape.stroke}" stroke-width="${n(shape.width)}"/>`;
  }
}

export interface PageLook {
  // The page's own colour (the preview's grey roll); none on paper.
  pageFill?: string;
  // Each sticker's colour and outline (the preview's white stickers).
  stickerFill?: string;
  stickerStroke?: string;
  // Ids of the stickers' clip paths start with this; unique per document.
  idPrefix: string;
  className?: string;
  // For paper: the size in whole CSS pixels, rounded down. Print engines lay
  // pages out in whole pixels (WebKit rounds a 25 mm page, 94.49 px, to 94);
  // a page drawn a fraction taller spills onto an extra, blank page. The
  // drawing is stretched to the pixel size, a difference of under 0.3 mm.
  wholePixels?: boolean;
}

const CSS_PX_PER_MM = 96 / 25.4;

// One page as an SVG element, its width and height in millimetres.
export function pageSvg(page: LabelPage, look: PageLook): string {
  const parts: string[] = [];
  if (look.pageFill) parts.push(`<rect x="0" y="0" width="${n(page.widthMm)}" height="${n(page.heightMm)}" fill="${look.pageFill}"/>`);
  page.stickers.forEach((sticker, i) => {
    const id = `${look.idPrefix}-${i}`;
    const box = `x="${n(sticker.x)}" y="${n(sticker.y)}" width="${n(sticker.width)}" height="${n(sticker.height)}"`;
    parts.push(`<clipPath id="${id}"><rect ${box}/></clipPath>`);
    parts.push(`<g class="label-sticker" clip-path="url(#${id})">`);
    if (look.stickerFill || look.stickerStroke) {
      parts.push(`<rect ${box} fill="${look.stickerFill ?? 'none'}"${look.stickerStroke ? ` stroke="${look.stickerStroke}" stroke-width="0.2"` : ''}/>`);
    }
    for (const shape of sticker.shapes) parts.push(shapeSvg(shape));
    parts.push('</g>');
  });
  const size = look.wholePixels
    ? `width="${Math.floor(page.widthMm * CSS_PX_PER_MM)}" height="${Math.floor(page.heightMm * CSS_PX_PER_MM)}" preserveAspectRatio="none"`
    : `width="${n(page.widthMm)}mm" height="${n(page.heightMm)}mm"`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" class="${look.className ?? 'label-page'}" ${size} ` +
    `viewBox="0 0 ${n(page.widthMm)} ${n(page.heightMm)}">${parts.join('')}</svg>`
  );
}

// The print document: one SVG page after another, styled by the labels'
// stylesheet (no margins, a page break after each page); the page size is
// added to that stylesheet when the document is printed.
export function labelsHtml(job: LabelJob, stylesheet: string, title: string): string {
  const pages = job.pages.map((page, i) => pageSvg(page, { idPrefix: `p${i}`, wholePixels: true })).join('');
  return (
    '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    `<title>${escapeXml(title)}</title>` +
    `<link rel="stylesheet" href="${escapeXml(stylesheet)}">` +
    `</head><body class="labels">${pages}</body></html>`
  );
}
