import { Navigate, Route, Routes } from 'react-router';
import BackupsPage from '../admin/BackupsPage';
import DatabaseAdmin from '../admin/DatabaseAdmin';
import ReceiptPrinterPage from '../admin/ReceiptPrinterPage';
import AdminBranch from '../org/AdminBranch';
import AdminCompany from '../org/AdminCompany';
import BranchPage from '../org/BranchPage';
import CompanyPage from '../org/CompanyPage';
import Login from '../org/Login';
import Logout from '../org/Logout';
import ProtectedRoute from '../org/ProtectedRoute';
import PurchaseOrderCreate from '../purchasing/PurchaseOrderCreate';
import PurchaseOrderHistory from '../purchasing/PurchaseOrderHistory';
import InvoicesPage from '../sales/history/InvoicesPage';
import ProcessingInvoices from '../sales/history/ProcessingInvoices';
import PackagesManagerPage from '../sales/packages/PackagesManagerPage';
import PosScreen from '../sales/pos/PosScreen';
import DesktopLayout from '../shell/DesktopLayout';
import UserManagement from '../org/parties/UserManagement';
import Roles from '../org/roles/Roles';
import Permissions from '../org/roles/Permissions';
import UserAccessLog from '../org/access/UserAccessLog';
import AccountsPage from '../org/accounts/AccountsPage';

// The route table: the first matching path wins. Screens not built yet show
// the not-found text in their place, still behind the login where they will be.
// Every screen of the table carries the status bar; the not-found text does not.
export function AppRoutes() {
  return (
    <Routes>
      <Route element={<DesktopLayout />}>
        <Route
          path="/packages"
          element={
            <ProtectedRoute>
              <PackagesManagerPage />
            </ProtectedRoute>
          }
        />
        <Route
          path="/processing-invoices"
          element={
            <ProtectedRoute>
              <ProcessingInvoices />
            </ProtectedRoute>
          }
        />
        <Route
          path="/db"
          element={
            <ProtectedRoute>
              <DatabaseAdmin />
            </ProtectedRoute>
          }
        />
        <Route
          path="/receipt-printer"
          element={
            <ProtectedRoute>
              <ReceiptPrinterPage />
            </ProtectedRoute>
          }
        />
        <Route
          path="/backups"
          element={
            <ProtectedRoute>
              <BackupsPage />
            </ProtectedRoute>
          }
        />
        <Route
          path="/invoices/:id?"
          element={
            <ProtectedRoute>
              <InvoicesPage />
            </ProtectedRoute>
          }
        />
        <Route path="/login" element={<Login />} />
        <Route path="/logout" element={<Logout />} />
        <Route path="/company" element={<CompanyPage />} />
        <Route path="/branch" element={<BranchPage />} />
        <Route path="/admin-company" element={<AdminCompany />} />
        <Route path="/admin-branch" element={<AdminBranch />} />
        <Route
          path="/parties"
          element={
            <ProtectedRoute>
              <UserManagement />
            </ProtectedRoute>
          }
        />
        <Route
          path="/role"
          element={
            <ProtectedRoute>
              <Roles />
            </ProtectedRoute>
          }
        />
        <Route
          path="/permissions"
          element={
            <ProtectedRoute>
              <Permissions />
            </ProtectedRoute>
          }
        />
        <Route
          path="/accounts"
          element={
            <ProtectedRoute>
              <AccountsPage />
            </ProtectedRoute>
          }
        />
        <Route
          path="/user-access-log"
          element={
            <ProtectedRoute>
              <UserAccessLog />
            </ProtectedRoute>
          }
        />
        <Route
          path="/purchase-order-create"
          element={
            <ProtectedRoute>
              <PurchaseOrderCreate />
            </ProtectedRoute>
          }
        />
        <Route
          path="/purchase-order-history"
          element={
            <ProtectedRoute>
              <PurchaseOrderHistory />
            </ProtectedRoute>
          }
        />
        <Route
          path="/pos"
          element={
            <ProtectedRoute>
              <PosScreen />
            </ProtectedRoute>
          }
        />
        <Route
          path="/"
          element={
            <ProtectedRoute>
              <Navigate to="/erp-dashboard" replace />
            </ProtectedRoute>
          }
        />
      </Route>
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}

export function NotFound() {
  return <div>404 Page Not Found</div>;
}

export default AppRoutes;
