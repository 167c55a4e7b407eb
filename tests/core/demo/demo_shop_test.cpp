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
  size.suppliers = 3;
  size.purchaseOrders = 20;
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
  // What each invoice received is in its payment rows, as the counter writes them.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices i WHERE abs(i.paid_amount - (SELECT TOTAL(amount) FROM "
                      "invoice_payments WHERE invoice_id = i.id)) > 0.005"),
            0);
  EXPECT_GT(count(db, "SELECT COUNT(*) FROM invoice_payments"), 0);
  // Sales move stock out of the invoice's branch; quotations move none.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM stock_transactions t JOIN invoices i ON i.id = t.source_id "
                      "WHERE t.source_type = 'sale' AND (t.branch_id != i.branch_id OR i.status = 'quotation')"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices WHERE length(invoice_date) != 24"), 0);
  // Purchase orders as the purchasing screens store them: supplier parties
  // with their suppliers row, totals that sum the lines to the cent, distinct
  // references, and a received order's lines in its branch's ledger.
  EXPECT_EQ(shop.purchaseOrders, 20);
  EXPECT_EQ(shop.receivedOrders, 18);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM user_companies t JOIN suppliers s ON s.id = t.user_id "
                      "JOIN users u ON u.id = t.user_id AND u.name = s.name WHERE t.role_type = 'supplier'"),
            3);
  EXPECT_EQ(count(db, "SELECT COUNT(DISTINCT reference) FROM purchase_orders"), 20);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM purchase_order_items"), shop.purchaseLines);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM purchase_orders o WHERE abs(o.total - (SELECT SUM(round(quantity * "
                      "cost_price, 2)) FROM purchase_order_items WHERE purchase_order_id = o.id)) > 0.005"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM purchase_order_items i JOIN purchase_orders o ON o.id = "
                      "i.purchase_order_id WHERE o.status = 'received' AND NOT EXISTS (SELECT 1 FROM "
                      "stock_transactions t WHERE t.reference = o.reference AND t.branch_id = o.branch_id AND "
                      "t.sku_id = i.product_id AND t.quantity = i.quantity AND t.supplier_id = o.supplier_id)"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM stock_transactions t JOIN purchase_orders o ON o.reference = "
                      "t.reference WHERE o.status = 'ordered'"),
            0);
  EXPECT_EQ(count(db, "PRAGMA foreign_key_check"), -1);  // no row: nothing dangles
  // A second run never mixes made-up data into a shop.
  EXPECT_THROW(buildShop(db, size), std::runtime_error);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM invoices"), 60);
}

}  // namespace
}  // namespace tradevane::demo
