import { describe, expect, it } from 'vitest';
import { BATTERY_GREEN, BATTERY_GREY, BATTERY_RED, clockTexts, describeBattery, syncAgeText } from './tiles';

describe('clock tile', () => {
  it.each([
    // Karachi is UTC+5 all year, so the date turns five hours before UTC's.
    ['2026-03-07T10:05:09Z', 'Sat, Mar 07, 2026', '3:05:09 PM'],
    ['2026-03-07T19:00:00Z', 'Sun, Mar 08, 2026', '12:00:00 AM'],
    ['2026-12-31T06:59:59Z', 'Thu, Dec 31, 2026', '11:59:59 AM'],
    ['2026-07-01T07:00:00Z', 'Wed, Jul 01, 2026', '12:00:00 PM'],
  ])('%s reads %s, %s', (utc, date, time) => {
    expect(clockTexts(new Date(utc))).toEqual({ date, time });
  });
});

describe('battery tile', () => {
  it.each([
    [{ level: 0.5, charging: true, dischargingTime: Infinity }, '⚡', '50%', BATTERY_GREEN, 'Charging'],
    [{ level: 0.15, charging: true, dischargingTime: Infinity }, '⚡', '15%', BATTERY_GREEN, 'Charging'],
    [{ level: 0.87, charging: false, dischargingTime: 8100 }, '🔋', '87%', BATTERY_GREY, '2h 15m Left'],
    [{ level: 0.21, charging: false, dischargingTime: 59 }, '🔋', '21%', BATTERY_GREY, '0h 0m Left'],
    [{ level: 0.2, charging: false, dischargingTime: Infinity }, '🔋', '20%', BATTERY_RED, 'On Battery'],
    [{ level: 0.05, charging: false, dischargingTime: 0 }, '🔋', '5%', BATTERY_RED, 'On Battery'],
    [{ level: 0.999, charging: false, dischargingTime: NaN }, '🔋', '100%', BATTERY_GREY, 'On Battery'],
  ])('%j', (reading, sign, percentText, colour, detail) => {
    expect(describeBattery(reading)).toEqual({ sign, percentText, colour, detail });
  });
});

describe('sync age', () => {
  const now = new Date('2026-03-07T10:00:00Z');
  it.each([
    [null, 'Never'],
    ['2026-03-07T10:00:00Z', 'Just now'],
    ['2026-03-07T09:59:00.001Z', 'Just now'],
    ['2026-03-07T09:59:00Z', '1m ago'],
    ['2026-03-07T09:54:30Z', '5m ago'],
    ['2026-03-07T08:00:00Z', '120m ago'],
  ])('%s is %j', (last, text) => {
    expect(syncAgeText(last === null ? null : new Date(last), now)).toBe(text);
  });
});
