import { useEffect, useState } from 'react';
import { useSupportPhone } from './appInfo';
import { clockTexts } from './tiles';

// Clock tile: Karachi date and time, ticking every second, over the version line.
export default function Clock() {
  const [now, setNow] = useState(() => new Date());
  const supportPhone = useSupportPhone();
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  const { date, time } = clockTexts(now);
  return (
    <div className="tv-tile tv-clock" data-testid="clock-tile">
      <div className="tv-clock-row">
        <span className="tv-clock-date">📅 {date}</span>
        <span className="tv-clock-time">🕒 {time}</span>
      </div>
      <div className="tv-clock-row tv-clock-version">
        <span className="tv-version">Tradevane V1.0.0</span>
        <span className="tv-support">Call: {supportPhone}</span>
      </div>
    </div>
  );
}
