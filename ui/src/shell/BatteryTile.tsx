import { useEffect, useState } from 'react';
import { describeBattery, type BatteryReading } from './tiles';

interface BatteryManagerLike extends EventTarget {
  level: number;
  charging: boolean;
  dischargingTime: number;
}

type NavigatorWithBattery = Navigator & { getBattery?: () => Promise<BatteryManagerLike> };

// Battery tile: drawn only when the web view offers the Battery Status API.
export default function BatteryTile() {
  const [reading, setReading] = useState<BatteryReading | null>(null);

  useEffect(() => {
    const nav = navigator as NavigatorWithBattery;
    if (typeof nav.getBattery !== 'function') return;
    let battery: BatteryManagerLike | null = null;
    let live = true;
    const read = () => {
      if (live && battery) {
        setReading({ level: battery.level, charging: battery.charging, dischargingTime: battery.dischargingTime });
      }
    };
    nav
      .getBattery()
      .then((manager) => {
        if (!live) return;
        battery = manager;
        read();
        manager.addEventListener('levelchange', read);
        manager.addEventListener('chargingchange', read);
      })
      .catch(() => {
        // No battery reading on this machine: the tile stays hidden.
      });
    return () => {
      live = false;
      battery?.removeEventListener('levelchange', read);
      battery?.removeEventListener('chargingchange', read);
    };
  }, []);

  if (reading === null) return null;
  const view = describeBattery(reading);
  return (
    <div className="tv-tile tv-battery" data-testid="battery-tile">
      <div className="tv-battery-level" style={{ color: view.colour }}>
        {view.sign} {view.percentText}
      </div>
      <div className="tv-battery-detail">{view.detail}</div>
    </div>
  );
}
