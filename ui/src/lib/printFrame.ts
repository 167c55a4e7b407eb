// Printing a document of its own through an off-screen frame: written,
// printed once its style sheet has loaded, removed afterwards. The pages run
// under a Content-Security-Policy without 'unsafe-inline' and a written frame
// inherits it, so a document carries no script, no <style> element and no
// style attribute: its look comes from a style sheet of our own origin.

// The paper the desktop window's print dialog opens on: the 80 mm receipt
// roll, A4 portrait (the rental agreement), or (for reports) the printer's
// usual paper, their size coming from the document's @page rule.
export type PrintPaper = 'receipt-80mm' | 'a4-portrait' | 'usual';

interface WebKitBridge {
  webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): void } | undefined> };
}

// Tells the desktop window which paper the next print wants; browsers have no
// such channel and rely on the style sheet's @page rule.
function askForPaper(paper: PrintPaper): void {
  try {
    (window as unknown as WebKitBridge).webkit?.messageHandlers?.printPaper?.postMessage(paper === 'usual' ? '' : paper);
  } catch (error) {
    console.error('Print paper hint failed:', error);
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

const PRINT_DELAY_MS = 200;
const REMOVE_DELAY_MS = 500;
const LOAD_LIMIT_MS = 5000;

const nextFrame = (view: Window) => new Promise<void>((resolve) => view.requestAnimationFrame(() => resolve()));

// Prints the document 200 ms after it has loaded and drawn (its style sheet
// and fonts in) and removes the frame 500 ms
// after the print call returns. A failure is logged. Focus goes back to where
// it was when printing focused the frame (the counter's product search after
// a sale, so the scanner's next keys land there).
export async function printInFrame(html: string, options: PrintOptions): Promise<void> {
  let frame: HTMLIFrameElement | null = null;
  let before: HTMLElement | null = null;
  try {
    const created = document.createElement('iframe');
    frame = created;
    created.setAttribute('aria-hidden', 'true');
    created.tabIndex = -1;
    // Off-screen but laid out: a frame with no size or display:none prints blank.
    Object.assign(created.style, {
      position: 'fixed',
      left: '-10000px',
      top: '0',
      width: options.width,
      height: options.height,
      border: '0',
    });
    document.body.appendChild(created);
    const doc = created.contentDocument;
    const view = created.contentWindow;
    if (!doc || !view) throw new Error('the print frame has no document');
    doc.open();
    doc.write(html);
    doc.close();
    // The written document has loaded once its style sheet has; listening only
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
    await doc.fonts?.ready;
    await nextFrame(view);
    await new Promise((resolve) => setTimeout(resolve, PRINT_DELAY_MS));
    askForPaper(options.paper);
    before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    view.focus();
    view.print();
    await new Promise((resolve) => setTimeout(resolve, REMOVE_DELAY_MS));
  } catch (error) {
    console.error(options.logPrefix, error);
  } finally {
    const hadFocus = frame !== null && (document.activeElement === frame || document.activeElement === document.body);
    frame?.remove();
    if (hadFocus && before?.isConnected) before.focus();
  }
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}
