import sharedTable from '../../../tests/fixtures/invoice_figures.json';
import { describe, expect, it } from 'vitest';
import { cleanDecimal, computeFigures, roundCent, type DiscountType, type Figures, type FigureLine } from './figures';

// The table both suites read; the core's figures must agree with these.
interface FixtureCase {
  name: string;
  lines: FigureLine[];
  payment: number;
  discount: number;
  discountType: DiscountType;
  finalTax: number;
  paidBefore?: number;
  expect: Figures;
}
const fixture = sharedTable as unknown as { cases: FixtureCase[] };

describe('invoice figures from the shared table', () => {
  it('has cases to check', () => {
    expect(fixture.cases.length).toBeGreaterThan(0);
  });
  it.each(fixture.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const figures = computeFigures(c.lines, {
      payment: c.payment,
      discount: c.discount,
      discountType: c.discountType,
      finalTax: c.finalTax,
      paidBefore: c.paidBefore ?? 0,
    });
    expect(figures).toEqual(c.expect);
    // Every figure the page shows is one of the contract's.
    expect(Object.keys(figures).sort()).toEqual(Object.keys(c.expect).sort());
  });
});

describe('roundCent', () => {
  it.each([
    [0.125, 0.13],
    [-0.125, -0.13],
    [1.005, 1.01], // stored as 1.00499999...
    [-1.005, -1.01],
    [1 - 0.175, 0.83], // 0.82499999... in binary
    [0.1 + 0.2, 0.3],
    [2.675, 2.68],
    [0.004, 0],
    [-0.004, 0],
    [123456789.125, 123456789.13],
    [1e16 + 2, 1e16 + 2], // no cents left to round
    [0, 0],
  ])('%s -> %s', (value, expected) => {
    expect(roundCent(value)).toBe(expected);
  });
  it('never gives -0', () => {
    expect(Object.is(roundCent(-0.001), 0)).toBe(true);
    expect(Object.is(roundCent(-0), 0)).toBe(true);
  });
});

describe('cleanDecimal', () => {
  it.each([
    [0.1 + 0.2, 0.3],
    [1.1 * 3, 3.3],
    [-(0.1 + 0.2), -0.3],
    [123456789012.3456, 123456789012.346], // 12 integer digits keep three decimals
    [1e300, 1e300],
  ])('%s -> %s', (value, expected) => {
    expect(cleanDecimal(value)).toBe(expected);
  });
  it('never gives -0', () => {
    expect(Object.is(cleanDecimal(-1e-12), 0)).toBe(true);
  });
});

describe('figures edge cases', () => {
  it('a bill discount in rupees above the total leaves a negative net and no balance', () => {
    const f = computeFigures([{ qty: 1, price: 10, tax: 0, discount: 0 }], {
      payment: 0,
      discount: 15,
      discountType: 'Rs',
      finalTax: 0,
    });
    expect(f.netTotal).toBe(-5);
    expect(f.balance).toBe(0);
    expect(f.change).toBe(5);
  });
  it('an empty cart gives zero figures, none of them -0', () => {
    const f = computeFigures([], { payment: 0, discount: 0, discountType: '%', finalTax: 0 });
    for (const value of Object.values(f)) expect(Object.is(value, 0)).toBe(true);
  });
});
