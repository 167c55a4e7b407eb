import { describe, expect, it } from 'vitest';
import { toastLook } from './toastLook';

describe('toast look', () => {
  it('gives each of the four kinds its own colour and glyph', () => {
    const kinds = ['success', 'error', 'warning', 'info'].map(toastLook);
    expect(kinds.map((k) => k.glyph)).toEqual([
      'fa-circle-check',
      'fa-circle-exclamation',
      'fa-triangle-exclamation',
      'fa-circle-info',
    ]);
    expect(new Set(kinds.map((k) => k.className)).size).toBe(4);
  });

  it('draws any other kind grey without a glyph', () => {
    for (const other of ['', 'danger', 'Success', 'toString', '__proto__']) {
      expect(toastLook(other)).toEqual({ className: 'tv-toast-other', glyph: null });
    }
  });
});
