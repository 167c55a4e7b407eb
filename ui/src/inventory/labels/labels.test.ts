import { describe, expect, it } from 'vitest';
import { pageRule, paperFits, paperMessage } from '../../lib/printFrame';
import { code128Modules, qrSymbol } from '../../lib/symbols';
import {
  NO_BARCODE,
  PREVIEW,
  designerPage,
  fitText,
  labelsHtml,
  roughMeasure,
  stationJob,
  testPrintJob,
  type LabelItem,
  type LabelPage,
  type Shape,
} from './labelDocument';
import { defaultLayout, layoutFromStored, measuresOf, shownElements, variantSpecs, type LabelLayout } from './labelLayout';
import { addToQueue, queueQty, setQueueQty, STICKER_SIZES, type QueueEntry, type QueuedSku } from './printQueue';

const measure = roughMeasure;
const shirt: LabelItem = { productName: 'Shirt', specs: 'Red | XL', code: 'SH-01', price: 150 };
const layout = (changes: Partial<LabelLayout> = {}) => measuresOf({ ...defaultLayout('Corner Shop'), ...changes });

const shapes = (page: LabelPage, kind: Shape['kind']) => page.stickers.flatMap((s) => s.shapes.filter((shape) => shape.kind === kind));
const roles = (page: LabelPage) =>
  page.stickers[0].shapes.map((shape) => (shape.kind === 'text' ? shape.role : shape.kind));

describe('a stored layout', () => {
  it('gets every key, reads typed text as numbers and keeps the stored text', () => {
    const stored = JSON.stringify({ companyName: 'Gulberg Store', widthMm: '38.5', heightMm: '', padTop: 'abc', showPrice: false });
    const read = layoutFromStored(stored, 'Corner Shop');
    expect(read.widthMm).toBe('38.5'); // as typed, stored again as typed
    const m = measuresOf(read);
    expect(m).toMatchObject({ companyName: 'Gulberg Store', widthMm: 38.5, heightMm: 0, padTop: 2, showPrice: false });
    // Keys the template lacks come from the default.
    expect(m).toMatchObject({ rollWidthMm: 80, stickersHorizontal: 2, barcodeScale: 1.2, orderPrice: 6, showName: true });
  });

  it.each([
    ['not JSON', '{broken'],
    ['a list', '[1,2]'],
    ['null', null],
  ])('falls back to the default layout for %s', (_what, stored) => {
    expect(layoutFromStored(stored, '')).toEqual(defaultLayout(''));
  });

  it('names the store after the company, "MY STORE NAME" without one', () => {
    expect(defaultLayout('  Corner Shop ').companyName).toBe('Corner Shop');
    expect(defaultLayout(null).companyName).toBe('MY STORE NAME');
    expect(defaultLayout('   ').companyName).toBe('MY STORE NAME');
  });
});

describe('the order of the elements', () => {
  it.each([
    ['the default order', {}, ['company', 'name', 'attr', 'sku', 'barcode', 'price']],
    ['the store name hidden and the price at 0', { showCompany: false, orderPrice: '0' }, ['price', 'name', 'attr', 'sku', 'barcode']],
    ['equal numbers keep the table order', { orderName: 4, orderSku: 4, orderAttr: 4 }, ['company', 'name', 'attr', 'sku', 'barcode', 'price']],
    ['everything hidden', { showCompany: false, showName: false, showAttr: false, showSku: false, showBarcode: false, showPrice: false }, []],
  ] as [string, Partial<LabelLayout>, string[]][])('%s', (_what, changes, order) => {
    expect(shownElements(layout(changes))).toEqual(order);
  });

  it('prints the price first when the store name is hidden and its order is 0', () => {
    const { page } = designerPage(layout({ showCompany: false, orderPrice: 0 }), shirt, measure, PREVIEW);
    expect(roles(page)).toEqual(['price', 'name', 'attr', 'sku', 'bars']);
    // Drawn top to bottom in that order.
    const ys = page.stickers[0].shapes.map((shape) => ('y' in shape ? shape.y : 0));
    expect([...ys].sort((a, b) => a - b)).toEqual(ys);
  });
});

describe('variant specs', () => {
  const options = [
    { id: 7, value: 'Red' },
    { id: 3, value: 'XL' },
    { id: 9, value: 'Cotton' },
  ];
  it.each([
    [[3, 7], 'Red | XL'],
    [['9', '3'], 'XL | Cotton'],
    [[], ''],
    [null, ''],
    [[42], ''],
  ] as [(number | string)[] | null, string][])('options %j give "%s"', (ids, specs) => {
    expect(variantSpecs(ids, options)).toBe(specs);
  });
});

describe('the test print', () => {
  it('lays out a row of identical stickers on a page of the roll width and sticker height', () => {
    const m = layout({ stickersHorizontal: '3', rollWidthMm: '130', widthMm: 38, heightMm: 28, horizontalGapMm: 4 });
    const { pages, unencodable } = testPrintJob(m, shirt, measure);
    expect(unencodable).toEqual([]);
    expect(pages).toHaveLength(1);
    const [page] = pages;
    expect([page.widthMm, page.heightMm]).toEqual([130, 28]);
    expect(page.stickers.map((s) => [s.x, s.y, s.width, s.height])).toEqual([
      [4, 0, 38, 28],
      [46, 0, 38, 28],
      [88, 0, 38, 28],
    ]);
    // Identical content, shifted by one sticker and gap.
    const moved = (s: Shape, dx: number) => ('x' in s ? { ...s, x: s.x + dx } : s);
    expect(page.stickers[1].shapes).toEqual(page.stickers[0].shapes.map((s) => moved(s, 42)));
    expect(page.stickers[2].shapes).toEqual(page.stickers[0].shapes.map((s) => moved(s, 84)));
  });

  it('writes the name in capitals and the price after "Rs. " with two decimals', () => {
    const { pages } = testPrintJob(layout(), { ...shirt, price: 99.5 }, measure);
    const texts = shapes(pages[0], 'text').map((s) => (s.kind === 'text' ? s.text : ''));
    expect(texts.slice(0, 5)).toEqual(['Corner Shop', 'SHIRT', 'Red | XL', 'SH-01', 'Rs. 99.50']);
  });

  it('has at least one sticker and no more than a roll carries', () => {
    expect(testPrintJob(layout({ stickersHorizontal: 0 }), shirt, measure).pages[0].stickers).toHaveLength(1);
    expect(testPrintJob(layout({ stickersHorizontal: 1e6 }), shirt, measure).pages[0].stickers).toHaveLength(20);
  });

  it('cuts a line too long for the sticker with an ellipsis', () => {
    const long = { ...shirt, productName: 'Extra long cotton shirt with a collar and two pockets' };
    const { pages } = testPrintJob(layout(), long, measure);
    const name = shapes(pages[0], 'text').find((s) => s.kind === 'text' && s.role === 'name');
    expect(name?.kind === 'text' && name.text.endsWith('…')).toBe(true);
    const innerPx = (38 - 3 - 3) * 3.78;
    expect(name?.kind === 'text' && measure(name.text, { sizePx: 11, weight: 700, family: 'sans' })).toBeLessThanOrEqual(innerPx);
  });
});

describe('fitting text', () => {
  const font = { sizePx: 10, weight: 400, family: 'mono' as const }; // 6 px a character
  it.each([
    ['ABCDEF', 36, 'ABCDEF'],
    ['ABCDEFG', 36, 'ABCDE…'],
    ['ABCDEFG', 5, ''],
    ['😀😀😀😀', 18, '😀😀…'],
  ])('"%s" in %i px is "%s"', (text, maxPx, fitted) => {
    expect(fitText(text, maxPx, font, measure)).toBe(fitted);
  });
});

describe('codes without a barcode', () => {
  it.each([
    ['ABC-123', true, true],
    ['NOSKU-17', true, true],
    ['', false, false],
    // JsBarcode reads 0xC8..0xD3 as function codes: no bars rather than wrong ones.
    ['\u00C9TE', false, true],
    ['KÜHL-1', false, true],
    ['ТОВАР', false, true],
    ['x'.repeat(3000), true, false],
  ])('"%s": Code 128 %s, QR %s', (code, bars, qr) => {
    expect(code128Modules(code) !== null).toBe(bars);
    expect(qrSymbol(code) !== null).toBe(qr);
  });

  it('gives the bars of a code Code 128 can encode', () => {
    const modules = code128Modules('A')!;
    // Start B, "A", checksum, stop: 11 + 11 + 11 + 13 modules.
    expect(modules).toHaveLength(46);
    expect(modules.startsWith('11010010000')).toBe(true);
  });

  it('prints the station sticker with "NO BARCODE" and names the code', () => {
    const queue: QueueEntry[] = [
      { id: 1, name: 'Kühlbox', sku: 'KÜHL-1', price: 10, label: 'Standard', qty: 2 },
      { id: 2, name: 'Shirt', sku: 'SH-01', price: 150, label: 'Red', qty: 1 },
    ];
    const job = stationJob(queue, STICKER_SIZES[0], 'code128', measure);
    expect(job.unencodable).toEqual(['KÜHL-1']);
    const noBarcode = (page: LabelPage) => shapes(page, 'text').some((s) => s.kind === 'text' && s.text === NO_BARCODE);
    expect(job.pages.map(noBarcode)).toEqual([true, true, false]);
    expect(job.pages.map((page) => shapes(page, 'bars').length)).toEqual([0, 0, 1]);
    // The code is still on the sticker as text.
    expect(shapes(job.pages[0], 'text').some((s) => s.kind === 'text' && s.text === 'KÜHL-1')).toBe(true);
    // QR takes the same code.
    const qr = stationJob(queue, STICKER_SIZES[0], 'qr', measure);
    expect(qr.unencodable).toEqual([]);
    expect(qr.pages.map((page) => shapes(page, 'qr').length)).toEqual([1, 1, 1]);
  });

  it('prints the code as text with "NO BARCODE" on a test print, and leaves the preview blank', () => {
    const item = { ...shirt, code: 'ÉTÉ-1' };
    const printed = testPrintJob(layout({ stickersHorizontal: 1 }), item, measure);
    expect(printed.unencodable).toEqual(['ÉTÉ-1']);
    expect(roles(printed.pages[0])).toEqual(['company', 'name', 'attr', 'sku', 'code', 'no-barcode', 'price']);
    const preview = designerPage(layout({ stickersHorizontal: 1 }), item, measure, PREVIEW);
    expect(roles(preview.page)).toEqual(['company', 'name', 'attr', 'sku', 'price']);
    // A SKU without code previews the bars of "SAMPLE".
    const sample = designerPage(layout({ stickersHorizontal: 1 }), { ...shirt, code: '' }, measure, PREVIEW);
    expect(shapes(sample.page, 'bars')).toMatchObject([{ code: 'SAMPLE' }]);
  });
});

describe('the label station', () => {
  const sku = (id: number, code: string | null, label: string | null = null): QueuedSku => ({ id, sku: code, sale_price: 150, variant_label: label });

  it('offers three sticker sizes, 50 x 25 mm first', () => {
    expect(STICKER_SIZES.map((s) => [s.label, s.widthMm, s.heightMm])).toEqual([
      ['50mm x 25mm', 50, 25],
      ['38mm x 25mm', 38, 25],
      ['40mm x 40mm', 40, 40],
    ]);
  });

  it('queues a SKU once with more copies, and a SKU without code under NOSKU-<id>', () => {
    let queue: QueueEntry[] = [];
    queue = addToQueue(queue, 'Shirt', sku(17, ''), 1000);
    queue = addToQueue(queue, 'Cap', sku(18, 'CAP-1', 'Blue / M'), 1000);
    queue = addToQueue(queue, 'Shirt', sku(17, null), 1001);
    expect(queue).toEqual([
      { id: 1000, name: 'Shirt', sku: 'NOSKU-17', price: 150, label: 'Standard', qty: 2 },
      { id: 1001, name: 'Cap', sku: 'CAP-1', price: 150, label: 'Blue / M', qty: 1 },
    ]);
  });

  it.each([
    ['3', 3],
    ['0', 1],
    ['-4', 1],
    ['abc', 1],
    ['', 1],
    ['2.7', 2],
    ['5000', 999],
  ])('a typed quantity "%s" is %i', (typed, qty) => {
    expect(queueQty(typed)).toBe(qty);
    const queue: QueueEntry[] = [{ id: 1, name: 'Shirt', sku: 'SH-01', price: 1, label: 'Standard', qty: 5 }];
    expect(setQueueQty(queue, 1, typed)[0].qty).toBe(qty);
  });

  it.each(STICKER_SIZES.map((size) => [size.label, size] as const))(
    'prints one page of %s per copy, in queue order',
    (_label, size) => {
      const queue: QueueEntry[] = [
        { id: 1, name: 'Shirt', sku: 'SH-01', price: 150, label: 'Red', qty: 2 },
        { id: 2, name: 'Cap', sku: 'CAP-1', price: 80, label: 'Standard', qty: 1 },
      ];
      const job = stationJob(queue, size, 'qr', measure);
      expect(job.pages.map((p) => [p.widthMm, p.heightMm])).toEqual(Array(3).fill([size.widthMm, size.heightMm]));
      const codes = job.pages.map((p) => shapes(p, 'qr').map((s) => (s.kind === 'qr' ? s.code : '')));
      expect(codes).toEqual([['SH-01'], ['SH-01'], ['CAP-1']]);
      // The symbol stays in the sticker, right-aligned inside the 2 mm margin.
      for (const page of job.pages) {
        const [qr] = shapes(page, 'qr');
        expect(qr.kind === 'qr' && qr.x + qr.size).toBeCloseTo(size.widthMm - 2, 6);
        expect(qr.kind === 'qr' && qr.y >= 2 && qr.y + qr.size <= size.heightMm - 2).toBe(true);
      }
      // On paper each page is its size in whole pixels, never more than the
      // page: a fraction more spills onto a blank page.
      const html = labelsHtml(job, '/assets/labels.css', 'Labels');
      const pages = [...html.matchAll(/<svg xmlns="http:\/\/www.w3.org\/2000\/svg" class="label-page" width="(\d+)" height="(\d+)" preserveAspectRatio="none" viewBox="0 0 ([\d.]+) ([\d.]+)"/g)];
      expect(pages).toHaveLength(3);
      for (const [, w, h, boxW, boxH] of pages) {
        const px = (mm: number) => (mm * 96) / 25.4;
        expect(Number(w)).toBeLessThanOrEqual(px(size.widthMm));
        expect(Number(w)).toBeGreaterThan(px(size.widthMm) - 1);
        expect(Number(h)).toBeLessThanOrEqual(px(size.heightMm));
        expect(Number(h)).toBeGreaterThan(px(size.heightMm) - 1);
        expect([Number(boxW), Number(boxH)]).toEqual([size.widthMm, size.heightMm]);
      }
    },
  );

  it('prints name, label, price and code, the name in capitals', () => {
    const queue: QueueEntry[] = [{ id: 1, name: 'Shirt <b>&', sku: 'SH-01', price: 1234.5, label: 'Red', qty: 1 }];
    const job = stationJob(queue, STICKER_SIZES[0], 'code128', measure);
    const texts = shapes(job.pages[0], 'text').map((s) => (s.kind === 'text' ? s.text : ''));
    expect(texts).toEqual(['SHIRT <B>&', 'Red', 'Rs 1234.50', 'SH-01']);
    const html = labelsHtml(job, '/assets/labels.css', 'Labels');
    expect(html).toContain('>SHIRT &lt;B&gt;&amp;</text>');
    expect(html).not.toMatch(/style=|<style|<script/);
  });
});

describe('the paper a label asks for', () => {
  it.each([
    [50, 25, 'page:50x25mm', '@page { size: 50mm 25mm; margin: 0; }'],
    [80.5, 28.25, 'page:80.5x28.25mm', '@page { size: 80.5mm 28.25mm; margin: 0; }'],
    [38.123, 25, 'page:38.12x25mm', '@page { size: 38.12mm 25mm; margin: 0; }'],
  ])('%s x %s mm', (width, height, message, rule) => {
    expect(paperMessage({ kind: 'page', widthMm: width, heightMm: height })).toBe(message);
    expect(pageRule(width, height)).toBe(rule);
  });

  it('is a size the window accepts', () => {
    expect(paperFits(50, 25)).toBe(true);
    expect(paperFits(4.9, 25)).toBe(false);
    expect(paperFits(80, 1001)).toBe(false);
    expect(paperFits(Number.NaN, 25)).toBe(false);
  });
});
