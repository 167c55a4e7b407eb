import { describe, expect, it } from 'vitest';
import { cellText, chooseTable, columnKeys, fieldList } from './dbView';

describe('database tool view', () => {
  it.each([
    [['a', 'b'], null, 'a'],
    [['a', 'b'], 'b', 'b'],
    [['a', 'b'], 'gone', 'a'],
    [[], null, null],
    [[], 'gone', null],
  ])('tables %j with %j chosen choose %j', (tables, chosen, expected) => {
    expect(chooseTable(tables, chosen)).toBe(expected);
  });

  it.each([
    [null, { text: 'NULL', isNull: true }],
    [undefined, { text: 'NULL', isNull: true }],
    ['NULL', { text: 'NULL', isNull: false }],
    ['', { text: '', isNull: false }],
    [0, { text: '0', isNull: false }],
    [12.5, { text: '12.5', isNull: false }],
    [false, { text: 'false', isNull: false }],
    [[1, 2], { text: '[1,2]', isNull: false }],
  ])('cell %j shows %j', (value, shown) => {
    expect(cellText(value)).toEqual(shown);
  });

  it('takes the heads from the first row, in its order', () => {
    expect(columnKeys([{ id: 1, name: 'x', note: null }, { other: 2 }])).toEqual(['id', 'name', 'note']);
    expect(columnKeys([])).toEqual([]);
  });

  it('lists fields as name and type', () => {
    expect(fieldList([{ name: 'id', type: 'INTEGER' }, { name: 'v', type: '' }])).toEqual(['id (INTEGER)', 'v ()']);
  });
});
