#pragma once
// The business dashboard's figures, summed by the database.
#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"

namespace tradevane::shell {

// The invoice statuses that are sales: what the point of sale, settling and
// the running services store for a sale, and the sales schema's other states
// of a sold invoice. Not sales: "draft", "quotation" and "sent" (offers),
// "hold" (a held cart), "cancelled" and "returned".
const std::vector<std::string>& saleStatuses();

struct DashboardFigures {
  std::int64_t products = 0;  // distinct product names among the SKUs
  std::int64_t skus = 0;
  std::int64_t invoices = 0;  // sales only
  double totalSales = 0;      // rounded to the cent
  double receivable = 0;
  std::int64_t payableCents = 0;  // liability accounts' own balances (debit minus credit)
  double recovery = 0;            // % of sales received, held to 0..100 (the screen rounds it)
  double debtExposure = 0;        // 100 - recovery
  double liquidity = 0;           // recovery / 100
  bool stable = false;            // recovery above 70
};

DashboardFigures dashboardFigures(db::Database& db);

}  // namespace tradevane::shell
