#include "core/demo/demo_shop.h"

#include <gtest/gtest.h>

#include "support/migrated_pos.h"

namespace tradevane::demo {
namespace {

std::int64_t count(db::Database& db, const std::string& sql) { return db.queryInt(sql).value_or(-1); }

TEST(DemoShop, WritesAShopThatAddsUp) {
  test::MigratedPos pos;
  ShopSize size;
  size.branches = 3;
  size.skus = 40;
  size.customers = 12;
  size.invoices = 60;
  size.restocks = 25;
  size.assets = 6;
  size.deals = 400;
  const ShopSummary shop = buildShop(pos.db(), size);
  db::Database& db = pos.db();

  EXPECT_EQ(shop.skus, 40);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM product_skus"), 40);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM products"), 10);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sku_variant_map"), 40);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM branches"), 3);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM user_companies WHERE role_type = 'customer'"), 12);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices"), 60);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoice_items"), shop.invoiceLines);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM stock_transactions"), shop.ledgerRows);
  // Numbers as the program makes them: the branch code and the padded id.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices i JOIN branches b ON b.id = i.branch_id "
                      "WHERE i.invoice_no = b.code || printf('%05d', i.id)"),
            60);
  // Every invoice's total is the sum of its lines, and paid + balance is the total.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices i WHERE abs(i.total_amount - (SELECT SUM(total) FROM "
                      "invoice_items WHERE invoice_id = i.id)) > 0.005 OR abs(i.paid_amount + i.balance_amount - "
                      "i.total_amount) > 0.005"),
            0);
  // Sales move stock out of the invoice's branch; quotations move none.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM stock_transactions t JOIN invoices i ON i.id = t.source_id "
                      "WHERE t.source_type = 'sale' AND (t.branch_id != i.branch_id OR i.status = 'quotation')"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices WHERE length(invoice_date) != 24"), 0);
  // The fleet: no asset is hired twice at once, the assets out are the
  // rented ones, and a closed deal bills its items.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_assets"), 6);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deals"), shop.deals);
  EXPECT_GT(shop.deals, 300);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deal_items"), shop.dealItems);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deal_items a JOIN rental_deal_items b ON a.asset_id = b.asset_id "
                      "AND a.id < b.id WHERE b.time_out < COALESCE(a.time_in, '9999') "
                      "AND a.time_out < COALESCE(b.time_in, '9999')"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_assets a WHERE (a.status = 'rented') != EXISTS (SELECT 1 FROM "
                      "rental_deal_items i WHERE i.asset_id = a.id AND i.time_in IS NULL)"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deals d WHERE (d.status = 'open') != EXISTS (SELECT 1 FROM "
                      "rental_deal_items i WHERE i.deal_id = d.id AND i.time_in IS NULL)"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deals"), shop.deals);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deals WHERE status = 'open'"), shop.openDeals);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deals d WHERE d.status = 'closed' AND abs(d.total_amount - "
                      "(SELECT SUM(qty * price_at_time) FROM rental_deal_items WHERE deal_id = d.id)) > 0.005"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM rental_deals WHERE length(deal_date) != 24"), 0);
  // A second run never mixes made-up data into a shop.
  EXPECT_THROW(buildShop(db, size), std::runtime_error);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices"), 60);
}

}  // namespace
}  // namespace tradevane::demo
