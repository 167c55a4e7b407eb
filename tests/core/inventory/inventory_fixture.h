/*
 * Sets up the store that the inventory tests run against: the constructor registers the migrations
 * and indexes, opens the database and inserts the rows that the id constants below point to. The
 * helpers then write products through the catalog service and read back with plain SQL on the same
 * connection. The PNG and Base64 builders touch no database, so tests without the fixture can call
 * them too.
 */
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
    // Branch ids are left to the database, so kMain, kNorth and kSouth match only while the names
    // are inserted in this order. The users below get explicit ids instead.
    for (const char* name : {"Main", "North", "South"}) {
      db().execute("INSERT INTO branches (company_id, name) VALUES (1, ?1)", {std::string(name)});
    }
    db().execute("INSERT INTO users (id, name) VALUES (50, 'Vendor One'), (51, 'Vendor Two')");
  }

  db::Database& db() { return *db_; }
  // Builds a new service on each call; what carries over from one call to the next is in the
  // database.
  CatalogService catalog() { return CatalogService(*db_); }
  StockService stock() { return StockService(*db_); }

  // Gives -1 when the query yields no value, which keeps "no row" apart from a real count of 0.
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
    return catalog().saveProduct(view, form, rows, std::nullopt).id;
  }

  // A picture as the page sends it: a PNG of the given size as a data URL
  // (its header is all the core reads).
 public:
  static std::string pngDataUrl(std::uint32_t width, std::uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1A\n";
    // The explicit length keeps the NUL bytes, which a plain literal would end at. They spell the
    // chunk length 13, high byte first.
    bytes += std::string("\0\0\0\x0D", 4) + "IHDR";
    for (std::uint32_t v : {width, height}) {
      // High byte first, as PNG stores sizes: 300 becomes 00 00 01 2C.
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
    }
    bytes += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
    return "data:image/png;base64," + base64(bytes);
  }
  // Turns each three bytes into 24 bits and then four letters: "Man" gives "TWFu". The casts to
  // uint8_t stop a byte such as 0x89 from being sign-extended where char is signed.
  static std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
      const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                     std::uint8_t(bytes[i + 2]);
      for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(n >> k) & 63];
    }
    // One or two bytes are left over: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < bytes.size()) {
      std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
      if (i + 1 < bytes.size()) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
      out += kAlphabet[(n >> 18) & 63];
      out += kAlphabet[(n >> 12) & 63];
      out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
      out += '=';
    }
    return out;
  }

 protected:
  Id skuId(const std::string& code) {
    return db().queryInt("SELECT id FROM product_skus WHERE sku = ?1", {code}).value_or(-1);
  }

  static constexpr Id kMain = 1;
  static constexpr Id kNorth = 2;
  static constexpr Id kSouth = 3;
  static constexpr Id kVendor = 50;
  static constexpr Id kOtherVendor = 51;

  // Order matters: the service is built from the folder's path, and members are destroyed in
  // reverse, so the folder goes last.
  test::TempDir dir_;
  db::DatabaseService service_;
  std::shared_ptr<db::Database> db_;
};

}  // namespace tradevane::inventory
