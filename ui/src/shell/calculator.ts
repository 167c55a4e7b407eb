// Arithmetic of the calculator pop-up. The standard tab's expression is read
// by a small parser of its own (no eval): numbers, + - × ÷, multiplication
// and division before addition and subtraction, left to right.

export const ERROR_TEXT = 'Error';

type Token = { kind: 'number'; value: number } | { kind: 'op'; op: '+' | '-' | '×' | '÷' };

class MalformedExpression extends Error {}

const OPERATORS = new Set(['+', '-', '×', '÷', '*', '/']);

function normaliseOperator(sign: string): '+' | '-' | '×' | '÷' {
  if (sign === '*') return '×';
  if (sign === '/') return '÷';
  return sign as '+' | '-' | '×' | '÷';
}

// Reads one number starting at `start`: digits with at most one point. A
// number of two or more integer digits may not start with 0 ("05").
function readNumber(text: string, start: number): { value: number; end: number } {
  let end = start;
  let points = 0;
  while (end < text.length && (isDigit(text[end]) || text[end] === '.')) {
    if (text[end] === '.') points += 1;
    end += 1;
  }
  const literal = text.slice(start, end);
  if (literal === '' || points > 1) throw new MalformedExpression();
  const [whole, fraction = ''] = literal.split('.');
  if (whole === '' && fraction === '') throw new MalformedExpression();
  if (whole.length > 1 && whole.startsWith('0')) throw new MalformedExpression();
  return { value: Number(literal), end };
}

function isDigit(c: string): boolean {
  return c >= '0' && c <= '9';
}

// Splits the text into alternating numbers and operators. A minus directly
// before a number is its sign when it opens the expression or follows an
// operator; any other run of operators is malformed.
function tokenize(text: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  let expectNumber = true;
  while (i < text.length) {
    if (expectNumber) {
      let negative = false;
      if (text[i] === '-') {
        negative = true;
        i += 1;
      }
      const { value, end } = readNumber(text, i);
      tokens.push({ kind: 'number', value: negative ? -value : value });
      i = end;
      expectNumber = false;
    } else {
      if (!OPERATORS.has(text[i])) throw new MalformedExpression();
      tokens.push({ kind: 'op', op: normaliseOperator(text[i]) });
      i += 1;
      expectNumber = true;
    }
  }
  if (expectNumber) throw new MalformedExpression(); // empty, or a trailing operator
  return tokens;
}

function evaluateTokens(tokens: Token[]): number {
  // First pass folds × and ÷ into terms; the second adds the terms up.
  const terms: number[] = [];
  const signs: ('+' | '-')[] = [];
  let current = (tokens[0] as { value: number }).value;
  for (let i = 1; i < tokens.length; i += 2) {
    const op = (tokens[i] as { op: '+' | '-' | '×' | '÷' }).op;
    const value = (tokens[i + 1] as { value: number }).value;
    if (op === '×') current *= value;
    else if (op === '÷') current /= value;
    else {
      terms.push(current);
      signs.push(op);
      current = value;
    }
  }
  terms.push(current);
  let result = terms[0];
  for (let i = 0; i < signs.length; i += 1) result = signs[i] === '+' ? result + terms[i + 1] : result - terms[i + 1];
  return result;
}

// The text "=" puts in the display: the result as the shortest decimal text of
// the double, or "Error" for a malformed expression, a division by zero or a
// result that is not a number. An empty expression stays empty.
export function evaluateExpression(expression: string): string {
  if (expression === '') return '';
  let result: number;
  try {
    result = evaluateTokens(tokenize(expression));
  } catch (error) {
    if (error instanceof MalformedExpression) return ERROR_TEXT;
    throw error;
  }
  if (!Number.isFinite(result)) return ERROR_TEXT;
  return String(result);
}

export const STANDARD_KEYS = ['7', '8', '9', '÷', '4', '5', '6', '×', '1', '2', '3', '-', '0', '.', '=', '+', 'C', 'DEL'] as const;
export type StandardKey = (typeof STANDARD_KEYS)[number];

// What one key of the grid does to the expression.
export function pressKey(expression: string, key: StandardKey): string {
  switch (key) {
    case '=':
      return evaluateExpression(expression);
    case 'C':
      return '';
    case 'DEL':
      return expression.slice(0, -1);
    default:
      return expression + key;
  }
}

// The grid key a keyboard key stands for, or null for keys the calculator ignores.
export function keyFromKeyboard(key: string): StandardKey | null {
  if (key.length === 1 && isDigit(key)) return key as StandardKey;
  switch (key) {
    case '+':
      return '+';
    case '-':
      return '-';
    case '*':
      return '×';
    case '/':
      return '÷';
    case '.':
      return '.';
    case 'Enter':
      return '=';
    case 'Backspace':
      return 'DEL';
    case 'Delete':
    case 'Escape':
      return 'C';
    default:
      return null;
  }
}

// A typed field counts as a number only when it reads as a finite one.
function numberOf(text: string): number {
  if (text.trim() === '') return NaN;
  const value = Number(text);
  return Number.isFinite(value) ? value : NaN;
}

// Two decimals, or empty when the value is not a finite number (a percentage
// of a base of 0 has no answer).
function twoDecimals(value: number): string {
  return Number.isFinite(value) ? value.toFixed(2) : '';
}

export type PercentageField = 'base' | 'percent' | 'result';
export interface PercentageState {
  base: string;
  percent: string;
  result: string;
  lastEdited: PercentageField | null;
}

export const emptyPercentage: PercentageState = { base: '', percent: '', result: '', lastEdited: null };

export function editPercentage(state: PercentageState, field: PercentageField, text: string): PercentageState {
  const next: PercentageState = { ...state, [field]: text, lastEdited: field };
  const base = numberOf(next.base);
  if (field === 'result') {
    next.percent = twoDecimals((numberOf(next.result) / base) * 100);
  } else {
    next.result = twoDecimals((base * numberOf(next.percent)) / 100);
  }
  return next;
}

export function percentageTotal(state: PercentageState): string {
  return twoDecimals(numberOf(state.base) + numberOf(state.result));
}

export type TaxField = 'amount' | 'taxPercent' | 'taxAmount';
export interface TaxState {
  amount: string;
  taxPercent: string;
  taxAmount: string;
  lastEdited: TaxField | null;
}

export const emptyTax: TaxState = { amount: '', taxPercent: '', taxAmount: '', lastEdited: null };

// Unlike the percentage tab, a field that cannot be worked out keeps its text.
export function editTax(state: TaxState, field: TaxField, text: string): TaxState {
  const next: TaxState = { ...state, [field]: text, lastEdited: field };
  const amount = numberOf(next.amount);
  if (field === 'taxAmount') {
    const percent = (numberOf(next.taxAmount) / amount) * 100;
    if (Number.isFinite(percent)) next.taxPercent = percent.toFixed(2);
  } else {
    const taxAmount = (amount * numberOf(next.taxPercent)) / 100;
    if (Number.isFinite(taxAmount)) next.taxAmount = taxAmount.toFixed(2);
  }
  return next;
}

export function taxTotal(state: TaxState): string {
  return twoDecimals(numberOf(state.amount) + numberOf(state.taxAmount));
}

export interface LoanInput {
  loanAmount: string;
  annualRate: string;
  termMonths: string;
  downPayment: string;
}

export interface LoanResult {
  monthlyPayment: string;
  totalPayment: string;
  totalInterest: string;
}

export const emptyLoanInput: LoanInput = { loanAmount: '', annualRate: '', termMonths: '', downPayment: '' };
export const emptyLoanResult: LoanResult = { monthlyPayment: '', totalPayment: '', totalInterest: '' };

export function computeLoan(input: LoanInput): LoanResult {
  const down = numberOf(input.downPayment);
  const principal = numberOf(input.loanAmount) - (Number.isNaN(down) ? 0 : down);
  const rate = numberOf(input.annualRate) / 100 / 12;
  const months = numberOf(input.termMonths);
  if (!(principal > 0 && rate >= 0 && months > 0)) return emptyLoanResult;
  let payment: number;
  if (rate === 0) {
    payment = principal / months;
  } else {
    const growth = Math.pow(1 + rate, months);
    payment = (principal * rate * growth) / (growth - 1);
  }
  const total = payment * months;
  if (!Number.isFinite(total)) return emptyLoanResult;
  return {
    monthlyPayment: payment.toFixed(2),
    totalPayment: total.toFixed(2),
    totalInterest: (total - principal).toFixed(2),
  };
}
