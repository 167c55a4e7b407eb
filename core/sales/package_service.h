#pragma once
// The deals manager's side of saved carts (packages): listing, reading the
// lines, renaming and adjusting lines with the totals kept in step, deleting.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sales/invoice_service.h"
#include "db/database.h"

namespace tradevane::sales {

struct PackageListRow {
  Id id = 0;
  std::optional<std::string> package_name;
  std::optional<std::string> customer_name;
  double total_amount = 0;
  std::optional<std::string> created_at;
};

struct PackageListPage {
  std::vector<PackageListRow> rows;
  std::int64_t total = 0;
};

// product_id as stored: an id, or the text of a custom entry ("CUSTOM-...").
struct PackageLine {
  Id id = 0;
  nlohmann::ordered_json product_id;
  std::string product_name;  // the product's current name, "" when none
  double quantity = 0;
  double unit_price = 0;
  double discount_val = 0;
  double tax_val = 0;
  double total = 0;
};

struct PackageLineEdit {
  Id id = 0;
  std::optional<double> quantity;
  std::optional<double> discount;
  std::optional<double> tax;
};

struct PackageEdit {
  Id id = 0;
  std::string name;
  std::vector<PackageLineEdit> lines;
};

struct PackageLineTotal {
  Id id = 0;
  double total = 0;
};

struct PackageSaveResult {
  Id id = 0;
  double totalAmount = 0;
  std::vector<PackageLineTotal> lines;  // every line of the package
};

class PackageService {
 public:
  explicit PackageService(db::Database& db) : db_(db) {}

  // Newest first; search matches the package name only, ignoring case.
  PackageListPage list(const std::string& search, int page, int pageSize);
  std::vector<PackageLine> items(Id packageId);
  // One transaction: the name, the lines given, and every line total and the
  // package total computed again from the stored lines.
  PackageSaveResult save(const PackageEdit& edit);
  // Lines first, then the package, in one transaction.
  void remove(Id packageId);

 private:
  db::Database& db_;
};

}  // namespace tradevane::sales
