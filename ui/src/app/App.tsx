import { BrowserRouter } from 'react-router';
import AppRoutes from './AppRoutes';

export default function App() {
  return (
    <BrowserRouter>
      <AppRoutes />
    </BrowserRouter>
  );
}
