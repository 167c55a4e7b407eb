// Printed documents (receipts, labels, A4 reports, agreements) go through one
// path: the document is written into an off-screen frame, the desktop window
// is told which paper it needs, and the frame is printed through the system's
// print dialog, then removed. A receipt for a desktop printer chosen in the
// settings is handed to the window instead, which prints it with no dialog.
//
// The pages run under a Content-Security-Policy without 'unsafe-inline', and
// a frame written from here inherits it, so a printed document carries no
// script, no <style> element and no style attribute: its look comes from a
// stylesheet of our own origin, and a page size known only now is added to
// that stylesheet through the CSS object model once it has loaded.

// The paper a document needs: the 80 mm receipt roll, A4 portrait (the rental
// agreement), A4 landscape (the book's reports), a page of a given size (a
// label), or the printer's usual paper. The desktop
// window sets it in its print dialog; browsers have no such channel and
// follow the document's @page rule.
export type Paper =
  | { kind: 'receipt-80mm' }
  | { kind: 'receipt-58mm' }
  | { kind: 'a4-portrait' }
  | { kind: 'a4-landscape' }
  | { kind: 'usual' }
  | { kind: 'page'; widthMm: number; heightMm: number };

export type PrintPaper = 'receipt-80mm' | 'receipt-58mm' | 'a4-portrait' | 'a4-landscape' | 'usual';

// Paper sizes the window accepts, in millimetres.
export const PAPER_MIN_MM = 5;
export const PAPER_MAX_MM = 1000;

const mm = (value: number): string => String(Math.round(value * 100) / 100);

// The message the window reads: "receipt-80mm", "a4-portrait", "a4-landscape",
// "page:<width>x<height>mm" with up to two decimals, or nothing for the
// printer's usual paper.
export function paperMessage(paper: Paper): string {
  if (paper.kind === 'page') return `page:${mm(paper.widthMm)}x${mm(paper.heightMm)}mm`;
  return paper.kind === 'usual' ? '' : paper.kind;
}

// Whether the window will set this page size (otherwise it keeps the
// printer's own paper).
export function paperFits(widthMm: number, heightMm: number): boolean {
  const fits = (value: number) => Number.isFinite(value) && value >= PAPER_MIN_MM && value <= PAPER_MAX_MM;
  return fits(widthMm) && fits(heightMm);
}

interface WebKitBridge {
  webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): unknown } | undefined> };
}

const windowHandler = (name: string) => (window as unknown as WebKitBridge).webkit?.messageHandlers?.[name];

function askForPaper(paper: Paper): void {
  try {
    windowHandler('printPaper')?.postMessage(paperMessage(paper));
  } catch (error) {
    console.error('Print paper hint failed:', error);
  }
}

// Whether this page runs in the program's own window, which can print a
// document to a desktop printer with no dialog.
export function canPrintWithoutDialog(): boolean {
  return windowHandler('printWithoutDialog') !== undefined;
}

// The window prints the document on this paper to the named desktop printer,
// with no dialog, and answers once the printer has it. Rejects with the
// window's reason (the printer is gone, failed or did not finish in time),
// in the cashier's words.
export async function printWithoutDialog(html: string, paper: Paper, printer: string): Promise<void> {
  const handler = windowHandler('printWithoutDialog');
  if (!handler) throw new Error("only Tradevane's own window prints to a desktop printer");
  try {
    await handler.postMessage({ html, paper: paperMessage(paper), printer });
  } catch (error) {
    throw new Error(error instanceof Error ? error.message : String(error));
  }
}

export interface FramePrint {
  html: string;
  paper: Paper;
  // The frame's size while it lays the document out (CSS lengths); a frame
  // with no size or display:none prints blank.
  frameWidth: string;
  frameHeight: string;
  // Wait between the document's load and the print call.
  printDelayMs: number;
  // The page size to add to the document's first stylesheet, in millimetres.
  pageSizeMm?: { width: number; height: number };
}

const PRINT_DELAY_MS = 200;
const REMOVE_DELAY_MS = 500;
const LOAD_LIMIT_MS = 5000;

// The @page rule of a page size with no margin.
export function pageRule(widthMm: number, heightMm: number): string {
  return `@page { size: ${mm(widthMm)}mm ${mm(heightMm)}mm; margin: 0; }`;
}

const nextFrame = (view: Window) => new Promise<void>((resolve) => view.requestAnimationFrame(() => resolve()));

// Whatever had the focus before a print gets it back, unless the user has
// moved it elsewhere meanwhile.
function giveFocusBack(frame: HTMLIFrameElement | null, before: HTMLElement | null): void {
  const frameHasIt = frame !== null && (document.activeElement === frame || document.activeElement === document.body);
  if (frameHasIt && before?.isConnected) before.focus();
}

// Writes the document into an off-screen frame, prints it once it has loaded
// and drawn (its stylesheet and fonts in) and the delay has passed, and
// removes the frame 500 ms after the print call returns. Throws what went
// wrong; callers decide whether to log or show it.
export async function printDocument(job: FramePrint): Promise<void> {
  let frame: HTMLIFrameElement | null = null;
  // A print dialog may take the focus; whatever had it (the counter's product
  // search, for the scanner's next keys) gets it back afterwards.
  let before: HTMLElement | null = null;
  try {
    const created = document.createElement('iframe');
    frame = created;
    created.setAttribute('aria-hidden', 'true');
    created.tabIndex = -1;
    Object.assign(created.style, {
      position: 'fixed',
      left: '-10000px',
      top: '0',
      width: job.frameWidth,
      height: job.frameHeight,
      border: '0',
    });
    document.body.appendChild(created);
    const doc = created.contentDocument;
    const view = created.contentWindow;
    if (!doc || !view) throw new Error('the print frame has no document');
    doc.open();
    doc.write(job.html);
    doc.close();
    // The written document has loaded once its stylesheet has; listening only
    // now skips the frame's first, empty load. A load that never comes does
    // not keep the frame forever.
    if (doc.readyState !== 'complete') {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, LOAD_LIMIT_MS);
        created.addEventListener(
          'load',
          () => {
            clearTimeout(timer);
            resolve();
          },
          { once: true },
        );
      });
    }
    // The frame may report itself complete before its stylesheet is in
    // (Chromium does for a written document): wait for the stylesheet too.
    const link = doc.querySelector<HTMLLinkElement>('link[rel="stylesheet"]');
    if (link && !link.sheet) {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, LOAD_LIMIT_MS);
        const done = () => {
          clearTimeout(timer);
          resolve();
        };
        link.addEventListener('load', done, { once: true });
        link.addEventListener('error', done, { once: true });
      });
    }
    if (job.pageSizeMm) {
      const sheet = doc.styleSheets[0];
      if (!sheet) throw new Error('the printed document has no stylesheet');
      sheet.insertRule(pageRule(job.pageSizeMm.width, job.pageSizeMm.height), sheet.cssRules.length);
    }
    await doc.fonts?.ready;
    await nextFrame(view);
    await new Promise((resolve) => setTimeout(resolve, job.printDelayMs));
    askForPaper(job.paper);
    before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    // The frame prints without taking the focus: a scan typed while it
    // prints (the next customer's, right after a sale) would lose its keys to
    // it. Should a print dialog take the focus, it goes back as soon as
    // print() returns.
    view.print();
    giveFocusBack(frame, before);
    before = null;
    await new Promise((resolve) => setTimeout(resolve, REMOVE_DELAY_MS));
  } finally {
    giveFocusBack(frame, before);
    frame?.remove();
  }
}

export interface PrintOptions {
  paper: PrintPaper;
  // The frame's size while laid out off-screen (CSS lengths).
  width: string;
  height: string;
  // Where a failure is logged.
  logPrefix: string;
}

// A document whose failure to print is only logged: whatever it belongs to
// (a sale, a deal, a report) is stored either way.
export async function printInFrame(html: string, options: PrintOptions): Promise<void> {
  try {
    await printDocument({
      html,
      paper: { kind: options.paper },
      frameWidth: options.width,
      frameHeight: options.height,
      printDelayMs: PRINT_DELAY_MS,
    });
  } catch (error) {
    console.error(options.logPrefix, error);
  }
}

// A long table's rows cut into printed pages of at most `perPage` (one empty
// page when there are none): WebKitGTK repeats no heading row on later pages,
// so each page is printed as a table of its own with its heading.
export function pagesOfRows<T>(rows: T[], perPage: number): T[][] {
  const pages: T[][] = [];
  for (let at = 0; at < rows.length; at += perPage) pages.push(rows.slice(at, at + perPage));
  return pages.length > 0 ? pages : [[]];
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}
