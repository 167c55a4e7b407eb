// The dashboard's figures on a real pos.db: what counts as a sale, the
// recovery ratio held to 0..100 %, payables from the book, SKUs and products.
#include "core/shell/dashboard.h"

#include <gtest/gtest.h>

#include "db/database_service.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::shell {
namespace {

class DashboardTest : public ::testing::Test {
 protected:
  DashboardTest() : databases_(dir_.path()) {
    databases_.registerMigrations(db::kPosDb, db::posMigrations());
    databases_.registerIndexes(db::kPosDb, db::posIndexes());
    db_ = databases_.get(db::kPosDb);
  }
  void invoice(const std::string& status, double total, double balance) {
    db_->execute(
        "INSERT INTO invoices (uuid, branch_id, total_amount, paid_amount, balance_amount, status, invoice_date)"
        " VALUES (lower(hex(randomblob(16))), 1, ?1, ?2, ?3, ?4, '2026-03-01T10:00:00.000Z')",
        {total, total - balance, balance, status});
  }
  DashboardFigures figures() { return dashboardFigures(*db_); }

  test::TempDir dir_;
  db::DatabaseService databases_;
  std::shared_ptr<db::Database> db_;
};

TEST_F(DashboardTest, OnlySalesCountAsSalesAndReceivables) {
  invoice("paid", 600, 0);
  invoice("partial", 400, 250);
  invoice("quotation", 5000, 5000);
  invoice("hold", 700, 700);
  invoice("draft", 300, 300);
  invoice("cancelled", 90, 90);
  const DashboardFigures f = figures();
  EXPECT_EQ(f.invoices, 2);
  EXPECT_DOUBLE_EQ(f.totalSales, 1000);
  EXPECT_DOUBLE_EQ(f.receivable, 250);
  EXPECT_DOUBLE_EQ(f.recovery, 75);
  EXPECT_DOUBLE_EQ(f.debtExposure, 25);
  EXPECT_DOUBLE_EQ(f.liquidity, 0.75);
  EXPECT_TRUE(f.stable);
}

TEST_F(DashboardTest, RecoveryStaysWithinNoneAndAll) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> invoices;  // total, balance
    double recovery;
    bool stable;
  } cases[] = {
      {"no invoices", {}, 0, false},
      {"exactly 70", {{100, 30}}, 70, false},
      {"overpaid", {{100, -50}}, 100, true},
      {"owing more than sold", {{100, 250}}, 0, false},
      {"returns only", {{-100, 0}}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_->execute("DELETE FROM invoices");
    for (const auto& [total, balance] : c.invoices) invoice("unpaid", total, balance);
    const DashboardFigures f = figures();
    EXPECT_DOUBLE_EQ(f.recovery, c.recovery);
    EXPECT_DOUBLE_EQ(f.debtExposure, 100 - c.recovery);
    EXPECT_EQ(f.stable, c.stable);
  }
}

TEST_F(DashboardTest, PayablesSkusAndProducts) {
  auto account = [&](const std::string& code, const std::string& type, std::int64_t opening) {
    return db_->execute(
                  "INSERT INTO accounts (branch_id, currency_id, name, code, slug, type, opening_balance_cents)"
                  " VALUES (1, 1, ?1, ?1, ?1, ?2, ?3)",
                  {code, type, opening})
        .lastInsertId;
  };
  const auto loan = account("L1", "liability", 0);
  const auto supplier = account("L2", "liability", -1000);
  const auto cash = account("A1", "asset", 0);
  const auto voucher = db_->execute(
                              "INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, status, voucher_date)"
                              " VALUES ('u', 1, 1, 'journal', 'posted', '2026-01-01')")
                           .lastInsertId;
  const auto line = [&](std::int64_t account, std::int64_t debit, std::int64_t credit) {
    db_->execute("INSERT INTO voucher_lines (voucher_id, account_id, debit_cents, credit_cents) VALUES (?1, ?2, ?3, ?4)",
                 {voucher, account, debit, credit});
  };
  line(cash, 50000, 0);
  line(loan, 0, 50000);
  line(supplier, 200, 0);

  const auto product = [&](const std::string& name) {
    return db_->execute("INSERT INTO products (name) VALUES (?1)", {name}).lastInsertId;
  };
  const auto tea = product("Tea");
  const auto sugar = product("Sugar");
  const auto teaAgain = product("Tea");  // another product of the same name
  for (auto [p, sku] : std::vector<std::pair<std::int64_t, const char*>>{{tea, "T-S"}, {tea, "T-L"}, {sugar, "S-1"}, {teaAgain, "T2"}}) {
    db_->execute("INSERT INTO product_skus (product_id, sku) VALUES (?1, ?2)", {p, std::string(sku)});
  }

  const DashboardFigures f = figures();
  EXPECT_EQ(f.payableCents, -50000 - 1000 + 200);
  EXPECT_EQ(f.skus, 4);
  EXPECT_EQ(f.products, 2);
}

}  // namespace
}  // namespace tradevane::shell
