import { describe, expect, it } from 'vitest';
import { enterChoice, holdAsk, KeyPace, moveHighlight, scanDecision, SCANNER_GAP_MS } from './scanner';

const a = { id: 1 };
const b = { id: 2 };

describe('scanDecision', () => {
  it.each([
    ['no exact match', { exact: null, exactIsPrefix: false }, false, 'none'],
    ['no exact match, Enter pending', { exact: null, exactIsPrefix: true }, true, 'none'],
    ['a code no other code starts with: at once', { exact: a, exactIsPrefix: false }, false, 'add'],
    ['a code that starts a longer one: wait for more', { exact: a, exactIsPrefix: true }, false, 'wait'],
    ['a code that starts a longer one, Enter sent: add', { exact: a, exactIsPrefix: true }, true, 'add'],
  ] as const)('%s', (_name, answer, enter, expected) => {
    expect(scanDecision(answer, enter)).toBe(expected);
  });
});

describe('enterChoice', () => {
  it.each([
    ['exact wins over the first row', { entries: [b, a], exact: a }, 0, false, a],
    ['a moved highlight wins over exact', { entries: [b, a], exact: a }, 0, true, b],
    ['highlighted row without exact', { entries: [a, b], exact: null }, 1, true, b],
    ['highlight past the rows falls back to the first', { entries: [a], exact: null }, 4, true, a],
    ['exact beyond the shown rows', { entries: [], exact: b }, 0, false, b],
    ['nothing', { entries: [], exact: null }, 0, false, null],
  ])('%s', (_name, answer, highlight, moved, expected) => {
    expect(enterChoice(answer, highlight, moved)).toBe(expected);
  });
});

describe('moveHighlight', () => {
  it.each([
    [0, 'ArrowDown', 3, 1],
    [2, 'ArrowDown', 3, 2],
    [1, 'ArrowUp', 3, 0],
    [0, 'ArrowUp', 3, 0],
    [0, 'ArrowDown', 0, 0],
  ] as const)('%i %s of %i rows -> %i', (from, key, count, to) => {
    expect(moveHighlight(from, key, count)).toBe(to);
  });
});

describe('KeyPace', () => {
  it.each<[string, number[], boolean[]]>([
    ['a scanner: the first key cannot tell, the rest come at pace', [0, 3, 6, 9], [false, true, true, true]],
    ['a person: no key at pace', [0, 120, 260, 400], [false, false, false, false]],
    ['the gap itself is a person', [0, SCANNER_GAP_MS, SCANNER_GAP_MS * 2], [false, false, false]],
    ['a pause, then a second scan', [0, 4, 500, 504], [false, true, false, true]],
  ])('%s', (_what, times, fast) => {
    const pace = new KeyPace();
    expect(times.map((t) => pace.atScannerPace(t))).toEqual(fast);
  });

  it('forgets the last key on reset', () => {
    const pace = new KeyPace();
    pace.atScannerPace(100);
    pace.reset();
    expect(pace.atScannerPace(101)).toBe(false);
  });
});

describe('holdAsk', () => {
  it.each<[string, boolean, boolean]>([
    ['2', false, true], // a first digit waits: its pace is not known yet
    ['24', true, true],
    ['249', true, true],
    ['24', false, false], // a person's second key: asked at once
    ['2499', true, false], // long enough to be answered in full: asked at once
    ['24999-xl', true, false],
    ['s', false, false], // a search by name is asked at once, whatever its pace
    ['sh', true, false],
    ['2a', true, false],
    ['', true, false],
  ])('%j at scanner pace %s: held %s', (needle, fast, held) => {
    expect(holdAsk(needle, fast)).toBe(held);
  });
});
