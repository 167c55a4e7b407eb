import { useEffect, useState } from 'react';
import type { DashboardFigures } from '../../lib/commands';
import { formatAmount, formatCents } from '../../lib/money';
import { dashboardFigures } from '../api';
import { ratios } from './dashboardModel';
import './dashboard.css';

const EMPTY: DashboardFigures = {
  products: 0,
  skus: 0,
  invoices: 0,
  totalSales: 0,
  receivable: 0,
  payableCents: 0,
  recovery: 0,
  debtExposure: 100,
  liquidity: 0,
  stable: false,
};

// The home screen: a one-page financial overview, every figure summed by the
// core (sales are invoices whose status is a sale: no quotations, drafts or
// held carts).
export default function ERPDashboardPro() {
  const [figures, setFigures] = useState<DashboardFigures>(EMPTY);
  const [drawnAt] = useState(() => new Date().toLocaleTimeString());
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');

  useEffect(() => {
    dashboardFigures()
      .then(setFigures)
      .catch((error: unknown) => console.error('Dashboard Error:', error));
  }, []);

  const r = ratios(figures);
  const cards = [
    { label: 'PRODUCTS', value: figures.products.toLocaleString(), tone: 'products', icon: 'fa-box' },
    { label: 'TOTAL SKUs', value: figures.skus.toLocaleString(), tone: 'skus', icon: 'fa-barcode' },
    { label: 'INVOICES', value: figures.invoices.toLocaleString(), tone: 'invoices', icon: 'fa-file-invoice' },
    { label: 'GROSS SALES', value: formatAmount(figures.totalSales), tone: 'sales', icon: 'fa-chart-line' },
  ];

  return (
    <div className="tv-dash-page">
      <div className="tv-dash-header">
        <div>
          <h3 className="tv-dash-title">FINANCIAL OVERVIEW</h3>
          <div className="tv-dash-sync">
            <span className="tv-dash-dot" aria-hidden="true" /> DATA SYNC: {drawnAt}
          </div>
        </div>
        <div className="tv-dash-dates">
          <input type="date" aria-label="From" className="tv-dash-date" value={from} onChange={(e) => setFrom(e.target.value)} />
          <i className="fas fa-arrow-right" aria-hidden="true" />
          <input type="date" aria-label="To" className="tv-dash-date" value={to} onChange={(e) => setTo(e.target.value)} />
        </div>
      </div>

      <div className="tv-dash-cards">
        {cards.map((card) => (
          <div key={card.label} className={`tv-dash-card tv-dash-${card.tone}`} data-testid={`figure-${card.label}`}>
            <div className="tv-dash-bar" />
            <div className="tv-dash-label">{card.label}</div>
            <div className="tv-dash-value">{card.value}</div>
            <i className={`fas ${card.icon} tv-dash-glyph`} aria-hidden="true" />
          </div>
        ))}
      </div>

      <div className="tv-dash-wide">
        <div className="tv-dash-card" data-testid="figure-receivable">
          <div className="tv-dash-label">ACCOUNTS RECEIVABLE</div>
          <div className="tv-dash-value">{formatAmount(figures.receivable)}</div>
          <span className="tv-dash-badge tv-dash-badge-bad">TOTAL OUTSTANDING</span>
        </div>
        <div className="tv-dash-card" data-testid="figure-payable">
          <div className="tv-dash-label">ACCOUNTS PAYABLE</div>
          <div className="tv-dash-value">{formatCents(figures.payableCents)}</div>
          <span className="tv-dash-badge tv-dash-badge-warning">TOTAL LIABILITIES</span>
        </div>
      </div>

      <div className="tv-dash-wide">
        <div className="tv-dash-card">
          <div className="tv-dash-label">PERFORMANCE RATIOS</div>
          <div className="tv-dash-ratio">
            <span>CASH RECOVERY RATE</span>
            <b data-testid="recovery">{r.recoveryText}</b>
          </div>
          <div className="tv-dash-track">
            <div className="tv-dash-fill tv-dash-fill-good" style={{ width: `${r.recoveryBar}%` }} />
          </div>
          <div className="tv-dash-ratio">
            <span>DEBT EXPOSURE</span>
            <b data-testid="exposure">{r.exposureText}</b>
          </div>
          <div className="tv-dash-track">
            <div className="tv-dash-fill tv-dash-fill-bad" style={{ width: `${r.exposureBar}%` }} />
          </div>
        </div>
        <div className="tv-dash-card">
          <div className="tv-dash-label">LIQUIDITY SCORE</div>
          <div className="tv-dash-value" data-testid="liquidity">
            {r.liquidityText}{' '}
            <span className={figures.stable ? 'tv-dash-stable' : 'tv-dash-risk'}>{figures.stable ? 'STABLE' : 'RISK'}</span>
          </div>
          <div className="tv-dash-muted">Based on current asset/debt ratio</div>
        </div>
      </div>
    </div>
  );
}
