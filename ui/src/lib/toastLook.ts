// How each kind of notice looks: its colour class and its glyph. An unknown
// kind is drawn grey without a glyph rather than refused.
export type ToastType = 'success' | 'error' | 'warning' | 'info';

export interface ToastLook {
  className: string;
  glyph: string | null;
}

const looks: Record<ToastType, ToastLook> = {
  success: { className: 'tv-toast-success', glyph: 'fa-circle-check' },
  error: { className: 'tv-toast-error', glyph: 'fa-circle-exclamation' },
  warning: { className: 'tv-toast-warning', glyph: 'fa-triangle-exclamation' },
  info: { className: 'tv-toast-info', glyph: 'fa-circle-info' },
};

export function toastLook(type: string): ToastLook {
  return Object.prototype.hasOwnProperty.call(looks, type)
    ? looks[type as ToastType]
    : { className: 'tv-toast-other', glyph: null };
}
