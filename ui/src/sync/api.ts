import {
  call,
  type ConnectionReport,
  type HeadOfficeSettings,
  type HeadOfficeSettingsInput,
  type HeadOfficeStatus,
} from '../lib/commands';

// This till and the shop's head office: its settings and its passes.

export function readHeadOfficeSettings(): Promise<HeadOfficeSettings> {
  return call('sync.settings');
}

export function saveHeadOfficeSettings(input: HeadOfficeSettingsInput): Promise<HeadOfficeSettings> {
  return call('sync.saveSettings', input);
}

// url: the one typed (absent: the stored one); password: typed, else none.
export function testHeadOffice(url?: string, password?: string): Promise<ConnectionReport> {
  return call('sync.testConnection', { url: url ?? null, password: password || null });
}

// Starts a pass (or finds the one running); answers at once.
export function startPass(): Promise<HeadOfficeStatus> {
  return call('sync.pass');
}

export function readPassStatus(): Promise<HeadOfficeStatus> {
  return call('sync.status');
}
