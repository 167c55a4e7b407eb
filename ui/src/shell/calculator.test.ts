import { describe, expect, it } from 'vitest';
import {
  computeLoan,
  editPercentage,
  editTax,
  emptyLoanInput,
  emptyPercentage,
  emptyTax,
  evaluateExpression,
  keyFromKeyboard,
  percentageTotal,
  pressKey,
  taxTotal,
  type StandardKey,
} from './calculator';

function pressAll(keys: StandardKey[], start = ''): string {
  return keys.reduce((expression, key) => pressKey(expression, key), start);
}

describe('standard expression', () => {
  it.each([
    ['2+3×4', '14'],
    ['2×3+4', '10'],
    ['10-4-3', '3'],
    ['8÷4÷2', '1'],
    ['1-2×3+4÷8', '-4.5'],
    ['-5+2', '-3'],
    ['2×-3', '-6'],
    ['2--3', '5'],
    ['2+-3', '-1'],
    ['0.1+0.2', '0.30000000000000004'],
    ['1÷3', '0.3333333333333333'],
    ['0', '0'],
    ['0.5×4', '2'],
    ['.5+1', '1.5'],
    ['3.', '3'],
    ['2*3/4', '1.5'],
    ['1÷4×2', '0.5'],
    ['100000000000×100000000000', '1e+22'],
  ])('%s = %s', (expression, shown) => {
    expect(evaluateExpression(expression)).toBe(shown);
  });

  it.each([
    ['7÷0', 'division by zero'],
    ['0÷0', 'not a number'],
    ['2+', 'trailing operator'],
    ['2+×3', 'two operators'],
    ['2×+3', 'two operators'],
    ['--3', 'two signs'],
    ['+3', 'leading plus'],
    ['×3', 'leading multiply'],
    ['1.2.3', 'two points in a number'],
    ['05', 'leading zero'],
    ['2+05', 'leading zero after an operator'],
    ['00.5', 'leading zero with a fraction'],
    ['.', 'a lone point'],
    ['-', 'a lone minus'],
    ['Error', 'the error text itself'],
    ['Error5', 'digits typed after an error'],
    ['1e3', 'a letter'],
  ])('%s shows Error (%s)', (expression) => {
    expect(evaluateExpression(expression)).toBe('Error');
  });

  it('leaves an empty expression empty', () => {
    expect(evaluateExpression('')).toBe('');
  });

  it('7 ÷ 0 = shows Error, which stays until C; then 2 + 3 × 4 = shows 14', () => {
    const afterError = pressAll(['7', '÷', '0', '=']);
    expect(afterError).toBe('Error');
    expect(pressKey(afterError, '5')).toBe('Error5');
    expect(pressAll(['C', '2', '+', '3', '×', '4', '='], afterError)).toBe('14');
  });

  it('2 + = shows Error', () => {
    expect(pressAll(['2', '+', '='])).toBe('Error');
  });

  it('= on an empty display does nothing; DEL removes the last sign', () => {
    expect(pressAll(['='])).toBe('');
    expect(pressAll(['1', '2', '+', 'DEL'])).toBe('12');
    expect(pressAll(['DEL'])).toBe('');
  });

  it('chains on from a result', () => {
    expect(pressAll(['1', '.', '5', '×', '2', '=', '+', '1', '='])).toBe('4');
  });
});

describe('keyboard keys', () => {
  it.each([
    ['7', '7'],
    ['0', '0'],
    ['+', '+'],
    ['-', '-'],
    ['*', '×'],
    ['/', '÷'],
    ['.', '.'],
    ['Enter', '='],
    ['Backspace', 'DEL'],
    ['Delete', 'C'],
    ['Escape', 'C'],
    ['a', null],
    ['=', null],
    ['x', null],
    ['ArrowLeft', null],
    [' ', null],
  ])('%j stands for %j', (key, grid) => {
    expect(keyFromKeyboard(key)).toBe(grid);
  });
});

describe('percentage tab', () => {
  it('base 200 and 15 % give 30.00 and a total of 230.00; a result of 50 gives 25.00 %', () => {
    let state = editPercentage(emptyPercentage, 'base', '200');
    expect(state.result).toBe('');
    state = editPercentage(state, 'percent', '15');
    expect(state.result).toBe('30.00');
    expect(percentageTotal(state)).toBe('230.00');
    state = editPercentage(state, 'result', '50');
    expect(state.percent).toBe('25.00');
    expect(percentageTotal(state)).toBe('250.00');
    expect(state.lastEdited).toBe('result');
  });

  it.each([
    ['clearing the base empties the result', 'base', ''],
    ['a non-number percent empties the result', 'percent', 'abc'],
  ] as const)('%s', (_, field, text) => {
    const filled = editPercentage(editPercentage(emptyPercentage, 'base', '200'), 'percent', '15');
    const state = editPercentage(filled, field, text);
    expect(state.result).toBe('');
  });

  it('a result over a base of 0 leaves the percent empty rather than Infinity', () => {
    const state = editPercentage(editPercentage(emptyPercentage, 'base', '0'), 'result', '5');
    expect(state.percent).toBe('');
    expect(percentageTotal(state)).toBe('5.00');
  });

  it('the total is empty while base or result is missing', () => {
    expect(percentageTotal(emptyPercentage)).toBe('');
    expect(percentageTotal(editPercentage(emptyPercentage, 'base', '10'))).toBe('');
  });
});

describe('tax tab', () => {
  it('amount and tax % give the tax amount; editing the tax amount gives the tax %', () => {
    let state = editTax(emptyTax, 'amount', '1000');
    state = editTax(state, 'taxPercent', '17');
    expect(state.taxAmount).toBe('170.00');
    expect(taxTotal(state)).toBe('1170.00');
    state = editTax(state, 'taxAmount', '50');
    expect(state.taxPercent).toBe('5.00');
    expect(taxTotal(state)).toBe('1050.00');
  });

  it('keeps the tax amount as it was when the amount stops being a number', () => {
    const filled = editTax(editTax(emptyTax, 'amount', '1000'), 'taxPercent', '17');
    const state = editTax(filled, 'amount', '');
    expect(state.taxAmount).toBe('170.00');
    expect(taxTotal(state)).toBe('');
  });

  it('keeps the tax % as it was when the tax amount is over an amount of 0', () => {
    const filled = editTax(editTax(emptyTax, 'amount', '0'), 'taxPercent', '10');
    expect(filled.taxAmount).toBe('0.00');
    expect(editTax(filled, 'taxAmount', '5').taxPercent).toBe('10');
  });
});

describe('loan tab', () => {
  it.each([
    ['no interest', { loanAmount: '120000', annualRate: '0', termMonths: '12', downPayment: '' }, ['10000.00', '120000.00', '0.00']],
    ['with interest', { loanAmount: '100000', annualRate: '12', termMonths: '12', downPayment: '' }, ['8884.88', '106618.55', '6618.55']],
    ['down payment taken off', { loanAmount: '120000', annualRate: '0', termMonths: '12', downPayment: '60000' }, ['5000.00', '60000.00', '0.00']],
    ['non-numeric down payment counts as 0', { loanAmount: '1200', annualRate: '0', termMonths: '12', downPayment: 'x' }, ['100.00', '1200.00', '0.00']],
    ['down payment equal to the loan', { loanAmount: '120000', annualRate: '0', termMonths: '12', downPayment: '120000' }, ['', '', '']],
    ['negative rate', { loanAmount: '1000', annualRate: '-5', termMonths: '12', downPayment: '' }, ['', '', '']],
    ['no term', { loanAmount: '1000', annualRate: '5', termMonths: '', downPayment: '' }, ['', '', '']],
    ['zero term', { loanAmount: '1000', annualRate: '5', termMonths: '0', downPayment: '' }, ['', '', '']],
    ['no amount', { ...emptyLoanInput, annualRate: '5', termMonths: '12' }, ['', '', '']],
  ])('%s', (_, input, [monthly, total, interest]) => {
    expect(computeLoan(input)).toEqual({ monthlyPayment: monthly, totalPayment: total, totalInterest: interest });
  });
});
