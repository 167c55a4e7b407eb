// Texts of the status-bar tiles, kept as plain functions of their readings.

export const CLOCK_TIME_ZONE = 'Asia/Karachi';

const dateFormat = new Intl.DateTimeFormat('en-US', {
  timeZone: CLOCK_TIME_ZONE,
  weekday: 'short',
  month: 'short',
  day: '2-digit',
  year: 'numeric',
});

const timeFormat = new Intl.DateTimeFormat('en-US', {
  timeZone: CLOCK_TIME_ZONE,
  hour: 'numeric',
  minute: '2-digit',
  second: '2-digit',
  hour12: true,
});

// Newer ICU data puts a narrow no-break space before AM/PM; a plain one reads the same.
function plainSpaces(text: string): string {
  return text.replace(/\s/g, ' ');
}

// Karachi's date ("Sat, Mar 07, 2026") and 12-hour time with seconds ("3:05:09 PM").
export function clockTexts(moment: Date): { date: string; time: string } {
  return { date: plainSpaces(dateFormat.format(moment)), time: plainSpaces(timeFormat.format(moment)) };
}

export interface BatteryReading {
  level: number; // 0..1
  charging: boolean;
  dischargingTime: number; // seconds, Infinity when unknown
}

export interface BatteryView {
  sign: string;
  percentText: string;
  colour: string;
  detail: string;
}

export const BATTERY_GREEN = '#4ade80';
export const BATTERY_GREY = '#d0d0d0';
export const BATTERY_RED = '#ff6464';

export function describeBattery(reading: BatteryReading): BatteryView {
  const percent = Math.round(reading.level * 100);
  const colour = reading.charging ? BATTERY_GREEN : percent > 20 ? BATTERY_GREY : BATTERY_RED;
  let detail: string;
  if (reading.charging) {
    detail = 'Charging';
  } else if (Number.isFinite(reading.dischargingTime) && reading.dischargingTime > 0) {
    const hours = Math.floor(reading.dischargingTime / 3600);
    const minutes = Math.floor((reading.dischargingTime % 3600) / 60);
    detail = `${hours}h ${minutes}m Left`;
  } else {
    detail = 'On Battery';
  }
  return { sign: reading.charging ? '⚡' : '🔋', percentText: `${percent}%`, colour, detail };
}

// Age of the last successful sync as the tile writes it (the tile shows it in capitals).
export function syncAgeText(lastSyncTime: Date | null, now: Date): string {
  if (lastSyncTime === null) return 'Never';
  const seconds = (now.getTime() - lastSyncTime.getTime()) / 1000;
  if (seconds < 60) return 'Just now';
  return `${Math.floor(seconds / 60)}m ago`;
}
