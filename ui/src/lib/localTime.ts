// Moments are stored in UTC; people read and type local dates and clock
// times. A stored text of a date alone (from an earlier version) is shown as
// it is.

const pad = (n: number) => String(n).padStart(2, '0');

function parsed(stamp: string | null | undefined): Date | null {
  if (!stamp || /^\d{4}-\d{2}-\d{2}$/.test(stamp)) return null;
  const at = new Date(stamp.includes('T') ? stamp : `${stamp.replace(' ', 'T')}Z`);
  return Number.isNaN(at.getTime()) ? null : at;
}

// The local date and HH:MM of a moment, as date and time fields hold them.
export function localFields(at: Date): { date: string; time: string } {
  return {
    date: `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`,
    time: `${pad(at.getHours())}:${pad(at.getMinutes())}`,
  };
}

// "YYYY-MM-DD" on the local calendar; "" for none.
export function localDate(stamp: string | null | undefined): string {
  const at = parsed(stamp);
  if (at) return localFields(at).date;
  return stamp && /^\d{4}-\d{2}-\d{2}/.test(stamp) ? stamp.slice(0, 10) : '';
}

// "YYYY-MM-DD HH:MM" on the local calendar and clock; "" for none.
export function localDateTime(stamp: string | null | undefined): string {
  const at = parsed(stamp);
  if (!at) return localDate(stamp);
  const { date, time } = localFields(at);
  return `${date} ${time}`;
}

// The date and time fields of a stored moment; now's when there is none.
export function fieldsOf(stamp: string | null | undefined, now = new Date()): { date: string; time: string } {
  return localFields(parsed(stamp) ?? now);
}
