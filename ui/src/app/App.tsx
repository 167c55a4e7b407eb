import { BrowserRouter } from 'react-router';
import { AuthProvider } from '../org/AuthProvider';
import { CompanyProvider } from '../org/CompanyProvider';
import { RentalProvider } from '../rentals/RentalProvider';
import { InvoiceProvider } from '../sales/InvoiceProvider';
import { SyncProvider } from '../shell/SyncProvider';
import { AppRoutes } from './AppRoutes';

// Context services wrap the route table in their start-up order, each able to
// use those outside it; the session comes first.
export default function App() {
  return (
    <BrowserRouter>
      <AuthProvider>
        <SyncProvider>
          <CompanyProvider>
            <InvoiceProvider>
              <RentalProvider>
                <AppRoutes />
              </RentalProvider>
            </InvoiceProvider>
          </CompanyProvider>
        </SyncProvider>
      </AuthProvider>
    </BrowserRouter>
  );
}
