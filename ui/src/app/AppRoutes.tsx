import { Route, Routes } from 'react-router';

// The route table grows screen by screen; every path it does not know ends
// at the plain not-found text.
export default function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Running />} />
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}

// Until the screens arrive, the root path only says that the program runs.
function Running() {
  return <div className="p-3">Tradevane is running.</div>;
}

export function NotFound() {
  return <div>404 Page Not Found</div>;
}
