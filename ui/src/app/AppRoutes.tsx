import type { ReactElement } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import BackupsPage from '../admin/BackupsPage';
import ChartAccount from '../accounting/chart/ChartAccount';
import QuickPaymentEntry from '../accounting/desk/QuickPaymentEntry';
import LedgerDetail from '../accounting/ledger/LedgerDetail';
import AccountsClosingReport from '../accounting/reports/AccountsClosingReport';
import Reports from '../accounting/reports/Reports';
import VoucherEntry from '../accounting/voucher/VoucherEntry';
import DatabaseAdmin from '../admin/DatabaseAdmin';
import ReceiptPrinterPage from '../admin/ReceiptPrinterPage';
import AdminBranch from '../org/AdminBranch';
import AdminCompany from '../org/AdminCompany';
import BranchPage from '../org/BranchPage';
import CompanyPage from '../org/CompanyPage';
import StockAdd from '../inventory/stock/StockAdd';
import StockTransfer from '../inventory/stock/StockTransfer';
import StockAnalytics from '../inventory/stock/StockAnalytics';
import StockSummary from '../inventory/stock/StockSummary';
import StockLedgerPage from '../inventory/stock/StockLedgerPage';
import InventoryReports from '../inventory/stock/InventoryReports';
import StockAdjustment from '../inventory/stock/StockAdjustment';
import StockAudit from '../inventory/stock/StockAudit';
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
import LabelMaster from '../inventory/labels/LabelMaster';
import InventoryMaster from '../inventory/master/InventoryMaster';
import AccountsPage from '../org/accounts/AccountsPage';
import UserSearchPage from '../org/search/UserSearchPage';
import ERPDashboardPro from '../shell/dashboard/ERPDashboardPro';
import RentalAssetsManagement from '../rentals/RentalAssetsManagement';
import RentalDeal from '../rentals/RentalDeal';
import RentalReports from '../rentals/RentalReports';
import HeadOfficePage from '../sync/HeadOfficePage';
import ProductMaster from '../inventory/catalog/ProductMaster';
import BarcodeManager from '../inventory/labels/BarcodeManager';
import { ProductAttribute, ProductBarcodePage, ProductVariant } from '../inventory/pages/ProductPages';

// The route table: the first matching path wins. Screens not built yet show
// the not-found text in their place, still behind the login where they will be.
// Every screen of the table carries the status bar; the not-found text does not.
// The book, the party search and the dashboard show the shop's money: they are
// behind the login like the invoice screens.
export function AppRoutes() {
  const guarded = (screen: ReactElement) => <ProtectedRoute>{screen}</ProtectedRoute>;
  return (
    <Routes>
      <Route element={<DesktopLayout />}>
        <Route path="/closing-balance" element={guarded(<AccountsClosingReport />)} />
        <Route
          path="/packages"
          element={
            <ProtectedRoute>
              <PackagesManagerPage />
            </ProtectedRoute>
          }
        />
        <Route path="/user-search" element={guarded(<UserSearchPage />)} />
        <Route path="/quick-payment" element={guarded(<QuickPaymentEntry />)} />
        <Route
          path="/processing-invoices"
          element={
            <ProtectedRoute>
              <ProcessingInvoices />
            </ProtectedRoute>
          }
        />
        <Route path="/erp-dashboard" element={guarded(<ERPDashboardPro />)} />
        <Route path="/ledger-detail/:id" element={guarded(<LedgerDetail />)} />
        <Route path="/chart-account" element={guarded(<ChartAccount />)} />
        <Route path="/voucher-entry" element={guarded(<VoucherEntry />)} />
        <Route path="/reports" element={guarded(<Reports />)} />
        {['/rental-reports', '/rental-reports/:userId'].map((path) => (
          <Route key={path} path={path} element={guarded(<RentalReports />)} />
        ))}
        <Route path="/rental-deal" element={guarded(<RentalDeal />)} />
        <Route path="/rental-assets" element={guarded(<RentalAssetsManagement />)} />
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
        <Route
          path="/stock-add"
          element={
            <ProtectedRoute>
              <StockAdd />
            </ProtectedRoute>
          }
        />
        <Route
          path="/stock-transfer"
          element={
            <ProtectedRoute>
              <StockTransfer />
            </ProtectedRoute>
          }
        />
        <Route
          path="/stock-analytics"
          element={
            <ProtectedRoute>
              <StockAnalytics />
            </ProtectedRoute>
          }
        />
        <Route
          path="/stock-summary"
          element={
            <ProtectedRoute>
              <StockSummary />
            </ProtectedRoute>
          }
        />
        <Route
          path="/stock-edit"
          element={
            <ProtectedRoute>
              <StockLedgerPage />
            </ProtectedRoute>
          }
        />
        <Route
          path="/inventory-reports"
          element={
            <ProtectedRoute>
              <InventoryReports />
            </ProtectedRoute>
          }
        />
        <Route
          path="/stock-adjustment"
          element={
            <ProtectedRoute>
              <StockAdjustment />
            </ProtectedRoute>
          }
        />
        <Route
          path="/stock-audit"
          element={
            <ProtectedRoute>
              <StockAudit />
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
          path="/head-office"
          element={
            <ProtectedRoute>
              <HeadOfficePage />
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
          path="/stock-list"
          element={
            <ProtectedRoute>
              <InventoryMaster />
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
          path="/label"
          element={
            <ProtectedRoute>
              <LabelMaster />
            </ProtectedRoute>
          }
        />
        <Route
          path="/product-master"
          element={
            <ProtectedRoute>
              <ProductMaster barcodes={<BarcodeManager />} />
            </ProtectedRoute>
          }
        />
        <Route
          path="/product-variant"
          element={
            <ProtectedRoute>
              <ProductVariant />
            </ProtectedRoute>
          }
        />
        <Route
          path="/product-barcode"
          element={
            <ProtectedRoute>
              <ProductBarcodePage />
            </ProtectedRoute>
          }
        />
        <Route
          path="/product-attribute"
          element={
            <ProtectedRoute>
              <ProductAttribute />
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
