import { Route, Routes } from 'react-router';

// The route table grows screen by screen; every path it does not know ends
// at the plain not-found text.
export default function AppRoutes() {
  return (
    <Routes>
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}

export function NotFound() {
  return <div>404 Page Not Found</div>;
}
