#pragma once
// Tills (each a real, migrated pos.db in a folder of its own) and a head
// office (a fresh database of the test PostgreSQL cluster, initialised as
// `tradevane head-office init` does).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/inventory/catalog_service.h"
#include "core/inventory/stock_service.h"
#include "core/sales/invoice_service.h"
#include "core/sales/sales_support.h"
#include "core/sync/head_office.h"
#include "core/sync/pg.h"
#include "core/sync/sync_pass.h"
#include "core/sync/tables.h"
#include "support/migrated_pos.h"
#include "support/pg_cluster.h"

namespace tradevane::sync {

using Id = std::int64_t;

class Till {
 public:
  explicit Till(std::string name) : pos_(std::make_unique<test::MigratedPos>()) {
    db().executeScript(db::posIndexes());  // as the program loads pos.db
    identity_.tillId = sales::support::newUuid();
    identity_.name = std::move(name);
  }

  db::Database& db() { return pos_->db(); }
  test::MigratedPos& pos() { return *pos_; }
  const TillIdentity& identity() const { return identity_; }
  TillIdentity& identity() { return identity_; }

  PassResult pass(const std::string& url, PassOptions options = {}) {
    HeadOfficeTarget target;
    target.address = pg::parseAddress(url);
    target.password = target.address.password;
    return runPass(db(), identity_, target, options);
  }

  // The shop's company and a branch; the branch's id.
  Id setUpShop(const std::string& branchName, const std::string& code) {
    db().execute("INSERT OR IGNORE INTO companies (id, name) VALUES (1, 'Shop')");
    return db().execute("INSERT INTO branches (company_id, name, code, is_active) VALUES (1, ?1, ?2, 1)",
                        {branchName, code})
        .lastInsertId;
  }

  Id addProduct(const std::string& name, const std::string& code, const std::vector<std::string>& skus,
                double price = 10) {
    inventory::ProductForm form;
    form.name = name;
    form.type = "stockable";
    form.product_code = code;
    std::vector<inventory::SkuInput> rows;
    for (const std::string& sku : skus) {
      inventory::SkuInput s;
      s.sku = sku;
      s.sale_price = price;
      s.cost_price = price * 0.6;
      rows.push_back(s);
    }
    return inventory::CatalogService(db()).saveProduct(inventory::CatalogView::Catalog, form, rows, std::nullopt).id;
  }

  Id sku(const std::string& code) { return db().queryInt("SELECT id FROM product_skus WHERE sku = ?1", {code}).value_or(-1); }
  Id branch(const std::string& code) {
    return db().queryInt("SELECT id FROM branches WHERE code = ?1", {code}).value_or(-1);
  }

  void receive(Id skuId, Id branchId, double quantity) {
    inventory::ProcureLine line;
    line.skuId = skuId;
    line.quantity = quantity;
    line.unitCost = 6;
    line.branchId = branchId;
    inventory::StockService(db()).procure(line);
  }

  sales::SaveResult sell(Id skuId, Id branchId, double qty, double price, std::optional<Id> customer = std::nullopt) {
    sales::CartLine line;
    line.skuId = skuId;
    line.qty = qty;
    line.price = price;
    sales::SaveRequest request;
    request.cart = {line};
    request.branchId = branchId;
    request.label = "PAID";
    request.customerId = customer;
    request.billDate = "2026-03-01";
    return sales::InvoiceService(db()).saveInvoice(request);
  }

  double onHand(Id skuId, Id branchId) {
    auto st = db().prepare("SELECT COALESCE(SUM(quantity), 0) FROM stock_transactions WHERE sku_id = ?1 AND branch_id = ?2");
    st.bindValues(skuId, branchId);
    st.step();
    return st.getDouble(0);
  }

  std::int64_t count(const std::string& sql, const std::vector<db::Value>& values = {}) {
    return db().queryInt(sql, values).value_or(-1);
  }

 private:
  std::unique_ptr<test::MigratedPos> pos_;
  TillIdentity identity_;
};

class HeadOfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TV_REQUIRE_PG(cluster);
    cluster_ = cluster;
    url_ = cluster->freshDatabase();
    auto conn = connect();
    initHeadOffice(*conn);
  }

  std::unique_ptr<pg::Connection> connect(const std::string& url = {}) {
    const pg::Address address = pg::parseAddress(url.empty() ? url_ : url);
    return std::make_unique<pg::Connection>(address, address.password);
  }

  // One value of the head office as text ("" for NULL or no row).
  std::string value(const std::string& sql, const std::vector<pg::Param>& params = {}) {
    auto conn = connect();
    const pg::Result r = conn->exec(sql, params);
    return r.rows() == 0 || r.isNull(0, 0) ? std::string() : r.text(0, 0);
  }
  std::int64_t number(const std::string& sql, const std::vector<pg::Param>& params = {}) {
    const std::string v = value(sql, params);
    return v.empty() ? 0 : std::stoll(v);
  }

  test::PgCluster* cluster_ = nullptr;
  std::string url_;
};

// A whole-money figure of pos.db and of the head office, compared as cents.
inline std::int64_t cents(double amount) { return static_cast<std::int64_t>(std::llround(amount * 100)); }

}  // namespace tradevane::sync
