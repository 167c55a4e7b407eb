import { describe, expect, it } from 'vitest';
import { ratios } from './dashboardModel';

describe('ratios', () => {
  it.each([
    { recovery: 0, debtExposure: 100, liquidity: 0, texts: ['0.0%', '100.0%', '0.00'], bars: [0, 100] },
    { recovery: 75, debtExposure: 25, liquidity: 0.75, texts: ['75.0%', '25.0%', '0.75'], bars: [75, 25] },
    { recovery: 66.666, debtExposure: 33.334, liquidity: 0.66666, texts: ['66.7%', '33.3%', '0.67'], bars: [66.666, 33.334] },
    // Figures from elsewhere than the core still keep the bars on their track.
    { recovery: 140, debtExposure: -40, liquidity: 1.4, texts: ['140.0%', '-40.0%', '1.40'], bars: [100, 0] },
  ])('recovery $recovery', ({ recovery, debtExposure, liquidity, texts, bars }) => {
    const r = ratios({ recovery, debtExposure, liquidity });
    expect([r.recoveryText, r.exposureText, r.liquidityText]).toEqual(texts);
    expect([r.recoveryBar, r.exposureBar]).toEqual(bars);
  });
});
