// Printing a document of its own (a receipt, an agreement) through an
// off-screen frame, so the page behind it prints nothing of itself. The pages
// run under a Content-Security-Policy without 'unsafe-inline', and a frame
// written from here inherits it: a document carries no script, no <style>
// element and no style attribute, only a stylesheet of our own origin.

// Tells the desktop window which paper the next print wants ("receipt-80mm",
// "a4-portrait"), so its print dialog opens on it; browsers have no such
// channel and rely on the stylesheet's @page rule.
interface WebKitBridge {
  webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): void } | undefined> };
}

function askForPaper(paper: string): void {
  try {
    (window as unknown as WebKitBridge).webkit?.messageHandlers?.printPaper?.postMessage(paper);
  } catch (error) {
    console.error('Print paper hint failed:', error);
  }
}

export interface FrameOptions {
  paper: string;
  // The frame's size while it is laid out off-screen (a frame with no size
  // prints blank).
  width: string;
  height: string;
  // The diagnostic line's prefix when printing fails.
  failure: string;
}

const PRINT_DELAY_MS = 200;
const REMOVE_DELAY_MS = 500;
const LOAD_LIMIT_MS = 5000;

const nextFrame = (view: Window) => new Promise<void>((resolve) => view.requestAnimationFrame(() => resolve()));

// Written, printed once it has loaded and drawn (its stylesheet and fonts in,
// then 200 ms), removed 500 ms after the print call returns. A failure is
// logged; whatever the document belongs to is stored either way.
export async function printInFrame(html: string, options: FrameOptions): Promise<void> {
  let frame: HTMLIFrameElement | null = null;
  // Printing focuses the frame; the keys that follow belong where the user
  // was when the dialog opened, so focus goes back there afterwards.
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
    await doc.fonts?.ready;
    await nextFrame(view);
    await new Promise((resolve) => setTimeout(resolve, PRINT_DELAY_MS));
    askForPaper(options.paper);
    before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    view.focus();
    view.print();
    await new Promise((resolve) => setTimeout(resolve, REMOVE_DELAY_MS));
  } catch (error) {
    console.error(options.failure, error);
  } finally {
    const hadFocus = frame !== null && (document.activeElement === frame || document.activeElement === document.body);
    frame?.remove();
    if (hadFocus && before?.isConnected) before.focus();
  }
}
