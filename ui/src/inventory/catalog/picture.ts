// A SKU picture chosen in the designer is sent as a data URL of at most 512
// px on its long side, in one of the four types the core stores. The page
// scales it down on a canvas; the core reads type and size from the bytes
// and refuses anything else, so this only spares the user a refusal.

export const MAX_SIDE = 512;
export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'] as const;
export type PictureType = (typeof PICTURE_TYPES)[number];

export const WRONG_TYPE = 'Pictures must be PNG, JPEG, WebP or GIF files.';
export const UNREADABLE = 'The picture could not be read.';

export type PicturePlan =
  | { kind: 'refuse'; message: string }
  | { kind: 'keep' } // small enough: the file's own bytes are sent
  | { kind: 'scale'; width: number; height: number; as: PictureType };

// What to do with a chosen file of this type and size. A GIF that must be
// scaled becomes a PNG (a canvas writes no GIF; its animation is lost).
export function planPicture(type: string, width: number, height: number): PicturePlan {
  if (!(PICTURE_TYPES as readonly string[]).includes(type)) return { kind: 'refuse', message: WRONG_TYPE };
  if (!(width > 0 && height > 0)) return { kind: 'refuse', message: UNREADABLE };
  const long = Math.max(width, height);
  if (long <= MAX_SIDE) return { kind: 'keep' };
  const scale = MAX_SIDE / long;
  // The long side lands on 512 exactly; the short one never rounds to 0 or past 512.
  const side = (value: number) => (value === long ? MAX_SIDE : Math.min(MAX_SIDE, Math.max(1, Math.round(value * scale))));
  return { kind: 'scale', width: side(width), height: side(height), as: type === 'image/gif' ? 'image/png' : (type as PictureType) };
}

function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error(UNREADABLE));
    reader.readAsDataURL(file);
  });
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(UNREADABLE));
    image.src = url;
  });
}

// The chosen file as the data URL to send; rejects with the message to show.
export async function pictureForSku(file: File): Promise<string> {
  if (!(PICTURE_TYPES as readonly string[]).includes(file.type)) throw new Error(WRONG_TYPE);
  const url = URL.createObjectURL(file);
  try {
    const image = await loadImage(url);
    const plan = planPicture(file.type, image.naturalWidth, image.naturalHeight);
    if (plan.kind === 'refuse') throw new Error(plan.message);
    if (plan.kind === 'keep') return await readDataUrl(file);
    const canvas = document.createElement('canvas');
    canvas.width = plan.width;
    canvas.height = plan.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error(UNREADABLE);
    context.imageSmoothingQuality = 'high';
    context.drawImage(image, 0, 0, plan.width, plan.height);
    return canvas.toDataURL(plan.as, 0.9);
  } finally {
    URL.revokeObjectURL(url);
  }
}
