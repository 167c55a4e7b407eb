#pragma once
// What the point of sale's product panel offers: the SKUs of stockable
// products, the SKUs of services, and the saved packages, searched per
// keystroke and looked up by scanned code.
//
// The catalogue of a shop runs to 100,000 SKUs, so the panel never holds it:
// the core keeps one in-memory index of the offered SKUs (search text, clean
// code, the fields a cart line needs) and answers at most a page of rows,
// with their stock read for those rows only. Temporary triggers on the
// connection follow every write to the tables it is made of, whoever makes it
// (screens or SQL console): they note which products a write touched, and the
// next search re-reads those products only, so a price edit costs the counter
// a few rows, not a rebuild of 100,000 SKUs. Writes that may touch any number
// of products (a unit or an attribute value renamed) rebuild it whole.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tradevane::db {
class Database;
}

namespace tradevane::sales {

using Id = std::int64_t;

struct PosProduct {
  Id id = 0;
  std::string name;
  std::string type;
  std::string unit_name;
};

struct PosEntry {
  Id id = 0;                          // SKU id; a package's id on the packages tab
  std::optional<Id> product_id;       // none for a package
  std::string sku;
  std::string variant_label;
  std::string displayName;
  double sale_price = 0;
  double cost_price = 0;
  double purchase_price = 0;
  double tax_percent = 0;
  double discount_percent = 0;
  std::string unit_name;
  double stock_qty = 0;
  std::string cleanSku;
  bool isPackage = false;
  std::optional<PosProduct> parentProduct;  // none for a package
};

enum class PosTab { Product, Service, Package };

struct PosSearch {
  PosTab tab = PosTab::Product;
  std::string text;
  std::optional<Id> branchId;  // none: every stock figure reads 0
  int limit = 30;
};

struct PosSearchResult {
  std::vector<PosEntry> entries;
  bool more = false;
  std::optional<PosEntry> exact;
  bool exactIsPrefix = false;  // another code of the tab starts with the text
  // On the product tab, when no product has the code: the code of the
  // service that has it, so a scan there is not silently lost.
  std::optional<std::string> serviceCode;
};

struct PosCounts {
  std::int64_t product = 0;
  std::int64_t service = 0;
  std::int64_t package = 0;
};

class PosCatalog {
 public:
  static constexpr int kMaxLimit = 50;

  PosCatalog();
  ~PosCatalog();
  PosCatalog(const PosCatalog&) = delete;
  PosCatalog& operator=(const PosCatalog&) = delete;

  // The connection is the program's: the index follows its writes.
  PosSearchResult search(const std::shared_ptr<db::Database>& db, const PosSearch& request);
  PosCounts counts(const std::shared_ptr<db::Database>& db);

  // How many times the index was built whole, and how many times it took in
  // the products a write touched (for tests of its upkeep).
  std::int64_t builds() const;
  std::int64_t patches() const;

  struct Index;  // defined where it is built

 private:
  const Index& current(const std::shared_ptr<db::Database>& db);

  mutable std::mutex mutex_;
  std::unique_ptr<Index> index_;
  std::weak_ptr<db::Database> builtFor_;
  std::int64_t generation_ = -1;
  std::int64_t builds_ = 0;
  std::int64_t patches_ = 0;
};

}  // namespace tradevane::sales
