// dashboard.*: the business dashboard.
//
//   dashboard.figures {} -> {products, skus, invoices, totalSales, receivable, payableCents, recovery,
//                            debtExposure, liquidity, stable}
//                      (sales: invoices whose status is a sale, see dashboard.h; amounts rounded to the
//                       cent; payableCents: the liability accounts' own balances, debit minus credit, so a
//                       credited liability is negative; recovery: (sales - receivable) / sales x 100 held to
//                       0..100, 0 without sales; debtExposure = 100 - recovery; liquidity = recovery / 100;
//                       stable: recovery above 70)
#include "core/shell/dashboard_commands.h"

#include "core/shell/dashboard.h"
#include "db/database_service.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::shell {

TV_RECORD(DashboardFigures, products, skus, invoices, totalSales, receivable, payableCents, recovery, debtExposure,
          liquidity, stable)

void registerDashboardCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("dashboard.figures", [&databases](const ipc::Json&) -> ipc::Json {
    return ipc::logged("Dashboard Error:", [&] { return ipc::Json(dashboardFigures(*databases.get())); });
  });
}

}  // namespace tradevane::shell
