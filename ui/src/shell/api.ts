import { call, type AppInfo } from '../lib/commands';

export function readAppInfo(): Promise<AppInfo> {
  return call('app.info');
}
