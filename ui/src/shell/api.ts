import { call, type AppInfo, type DashboardFigures } from '../lib/commands';

export function readAppInfo(): Promise<AppInfo> {
  return call('app.info');
}

// The dashboard's figures, summed by the core.
export function dashboardFigures(): Promise<DashboardFigures> {
  return call('dashboard.figures');
}
