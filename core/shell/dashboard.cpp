#include "core/shell/dashboard.h"

#include <algorithm>

#include "core/sales/invoice_figures.h"

namespace tradevane::shell {

const std::vector<std::string>& saleStatuses() {
  static const std::vector<std::string> statuses{"pending_payment", "processing", "shipped", "delivered", "paid",
                                                 "partial",         "unpaid",     "overdue", "bad_debt"};
  return statuses;
}

DashboardFigures dashboardFigures(db::Database& db) {
  auto hold = db.hold();
  DashboardFigures f;
  {
    // The statuses go in as bound values. The unary "+" keeps the planner off
    // the status index (a table read per sale): one pass over the history's
    // covering index, which holds the status and the amounts, is quicker.
    std::string marks;
    std::vector<db::Value> values;
    for (const std::string& status : saleStatuses()) {
      values.emplace_back(status);
      marks += (marks.empty() ? "?" : ", ?") + std::to_string(values.size());
    }
    auto st = db.prepare("SELECT COUNT(*), TOTAL(total_amount), TOTAL(balance_amount) FROM invoices WHERE +status IN (" +
                         marks + ")");
    st.bindAll(values);
    st.step();
    f.invoices = st.getInt(0);
    f.totalSales = sales::roundCents(st.getDouble(1));
    f.receivable = sales::roundCents(st.getDouble(2));
  }
  // The stock list's records: every SKU of a product, and the distinct names
  // of those products (from the names index, each checked for a SKU).
  f.skus = db.queryInt("SELECT COUNT(*) FROM product_skus s JOIN products p ON p.id = s.product_id").value_or(0);
  f.products = db.queryInt(
                     "SELECT COUNT(DISTINCT name) FROM products p"
                     " WHERE EXISTS (SELECT 1 FROM product_skus s WHERE s.product_id = p.id)")
                   .value_or(0);
  // Each liability account's own balance, its lines read from the
  // lines-by-account index: never a pass over every line of the book.
  f.payableCents =
      db.queryInt(
            "SELECT COALESCE(SUM(COALESCE(a.opening_balance_cents, 0) + (SELECT COALESCE(SUM(l.debit_cents), 0) -"
            " COALESCE(SUM(l.credit_cents), 0) FROM voucher_lines l WHERE l.account_id = a.id)), 0)"
            " FROM accounts a WHERE lower(a.type) = 'liability'")
          .value_or(0);
  // Overpaid or over-owed invoices cannot take the ratio outside 0..100 %.
  if (f.totalSales > 0) {
    // Multiplied first: 70 / 100 * 100 is 70.00000000000001 in binary, which
    // would call a 70 % recovery stable.
    const double ratio = (f.totalSales - f.receivable) * 100 / f.totalSales;
    f.recovery = std::clamp(ratio, 0.0, 100.0);
  }
  f.debtExposure = 100 - f.recovery;
  f.liquidity = f.recovery / 100;
  f.stable = f.recovery > 70;
  return f;
}

}  // namespace tradevane::shell
