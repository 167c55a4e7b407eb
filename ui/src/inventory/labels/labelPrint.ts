import { paperFits, printDocument } from '../../lib/printFrame';
import { labelsHtml, type LabelJob } from './labelDocument';
import labelStylesheet from './labels.css?url';

// Prints a label job through the off-screen frame on paper of exactly its
// page size (the window's print dialog opens on it), after `delayMs` once the
// document has loaded. Throws when the size is one no printer dialog takes.
export async function printLabels(job: LabelJob, title: string, delayMs: number): Promise<void> {
  const first = job.pages[0];
  if (!first) return;
  const { widthMm, heightMm } = first;
  if (!paperFits(widthMm, heightMm)) {
    throw new Error(`a label page of ${widthMm} x ${heightMm} mm cannot be printed`);
  }
  await printDocument({
    html: labelsHtml(job, new URL(labelStylesheet, document.baseURI).href, title),
    paper: { kind: 'page', widthMm, heightMm },
    pageSizeMm: { width: widthMm, height: heightMm },
    frameWidth: `${widthMm}mm`,
    frameHeight: `${heightMm}mm`,
    printDelayMs: delayMs,
  });
}
