import type { DashboardFigures } from '../../lib/commands';

// What the dashboard writes from the core's figures.

export interface Ratios {
  recoveryText: string; // "75.0%"
  exposureText: string;
  recoveryBar: number; // % of the bar filled, 0..100
  exposureBar: number;
  liquidityText: string; // "0.75"
}

const held = (percent: number) => Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0));

export function ratios(figures: Pick<DashboardFigures, 'recovery' | 'debtExposure' | 'liquidity'>): Ratios {
  return {
    recoveryText: `${figures.recovery.toFixed(1)}%`,
    exposureText: `${figures.debtExposure.toFixed(1)}%`,
    // The core holds the ratios to 0..100; a bar never leaves its track either way.
    recoveryBar: held(figures.recovery),
    exposureBar: held(figures.debtExposure),
    liquidityText: figures.liquidity.toFixed(2),
  };
}
