import { Outlet, useLocation } from 'react-router';
import StatusBar from './StatusBar';

// Every screen of the route table sits above the status bar. The bar is made
// anew for each screen, so its menu, battery and internet readings start fresh.
export default function DesktopLayout() {
  const { pathname } = useLocation();
  return (
    <>
      <Outlet />
      <StatusBar key={pathname} />
    </>
  );
}
