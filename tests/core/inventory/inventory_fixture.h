#pragma once
// A real, migrated pos.db in a temporary folder with a company, three
// branches and a supplier, plus helpers to put products into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/inventory/catalog_service.h"
#include "core/inventory/stock_service.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::inventory {

class InventoryTest : public ::testing::Test {
 protected:
  InventoryTest() : service_(dir_.path()) {
    service_.registerMigrations(db::kPosDb, db::posMigrations());
    service_.registerIndexes(db::kPosDb, db::posIndexes());
    db_ = service_.get(db::kPosDb);
    db().execute("INSERT INTO companies (id, name) VALUES (1, 'Shop')");
    for (const char* name : {"Main", "North", "South"}) {
      db().execute("INSERT INTO branches (company_id, name) VALUES (1, ?1)", {std::string(name)});
    }
    db().execute("INSERT INTO users (id, name) VALUES (50, 'Vendor One'), (51, 'Vendor Two')");
  }

  db::Database& db() { return *db_; }
  CatalogService catalog() { return CatalogService(*db_); }
  StockService stock() { return StockService(*db_); }

  std::int64_t count(const std::string& sql, const std::vector<db::Value>& values = {}) {
    return db().queryInt(sql, values).value_or(-1);
  }

  static SkuInput skuRow(const std::string& code, double sale = 10, double cost = 6) {
    SkuInput s;
    s.sku = code;
    s.sale_price = sale;
    s.cost_price = cost;
    return s;
  }

  // A product with one SKU per code; returns the product id.
  Id addProduct(const std::string& name, const std::vector<std::string>& codes,
                CatalogView view = CatalogView::Catalog) {
    ProductForm form;
    form.name = name;
    form.type = "stockable";
    std::vector<SkuInput> rows;
    for (const auto& code : codes) rows.push_back(skuRow(code));
    return catalog().saveProduct(view, form, rows, std::nullopt);
  }

  Id skuId(const std::string& code) {
    return db().queryInt("SELECT id FROM product_skus WHERE sku = ?1", {code}).value_or(-1);
  }

  static constexpr Id kMain = 1;
  static constexpr Id kNorth = 2;
  static constexpr Id kSouth = 3;
  static constexpr Id kVendor = 50;
  static constexpr Id kOtherVendor = 51;

  test::TempDir dir_;
  db::DatabaseService service_;
  std::shared_ptr<db::Database> db_;
};

}  // namespace tradevane::inventory
