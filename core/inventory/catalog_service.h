#pragma once
// The product catalogue: products with their SKUs and variant links, the
// lookups (categories, brands, units, attribute types and options) and the SKU
// segment table. Three screens families read it through three views that
// differ in what they list and what a save writes (CatalogView).
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/inventory/catalog_types.h"
#include "core/inventory/catalog_views.h"
#include "db/database.h"
#include "ipc/record.h"

namespace tradevane::inventory {

// Bad arguments of a catalogue or stock operation (answered as a 400).
class InvalidInput : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct ProductForm {
  std::optional<std::string> name;
  std::optional<Id> category_id;
  std::optional<Id> brand_id;
  std::optional<Id> unit_id;
  std::optional<std::string> type;
  std::optional<std::string> product_code;
  bool is_digital = false;
  bool is_service = false;
};

struct SkuInput {
  std::optional<Id> id;  // an existing SKU of the product: updated in place
  std::optional<std::string> sku;
  double cost_price = 0;
  double sale_price = 0;
  double wholesale_price = 0;
  double online_price = 0;
  double tax_percent = 0;
  double discount_percent = 0;
  double overhead_cost = 0;
  std::optional<std::string> digital_file_url;
  ipc::LongText image;  // may be a picture as a data URL
  std::optional<std::string> tax_type;
  std::optional<std::string> discount_type;
  std::optional<std::string> overhead_type;
  std::vector<Id> option_ids;
};

struct SegmentInput {
  std::string key;
  std::optional<std::string> label;
  int len = 0;  // 0..kMaxSegmentLength
  int pos = 0;
  bool enabled = true;
};

// Column name and value of a lookup insert or update, in the caller's order.
using Fields = std::vector<std::pair<std::string, db::Value>>;

class CatalogService {
 public:
  explicit CatalogService(db::Database& db) : db_(db) {}

  Catalog load(CatalogView view);
  CatalogLookups loadLookups(CatalogView view);

  // Creates (no editId) or updates one product with exactly the given SKUs, in
  // one transaction. Returns the product id. Throws InvalidInput with
  // "Product Name is required!" (catalogue view) before anything is written.
  Id saveProduct(CatalogView view, const ProductForm& form, const std::vector<SkuInput>& skus,
                 std::optional<Id> editId);

  // Products: hard delete (SKUs and variant links follow), soft delete in the
  // product view. An attribute type takes its SKU segment with it.
  void deleteEntity(CatalogView view, const std::string& table, Id id);

  // Inserts one lookup row; in the inventory view a new attribute type also
  // gets its "attr_<id>" segment. Returns the new row id.
  Id addLookup(CatalogView view, const std::string& table, const Fields& fields);

  // Sets the named columns of one lookup row.
  void updateEntity(const std::string& table, Id id, const Fields& fields);

  // Inserts the segment, or updates length, position and active flag of the
  // segment with that key (its label stays).
  void syncSkuSegment(const SegmentInput& segment);

  // Proposals for the designer and the settings (over what is stored now).
  std::string proposeProductCode();
  std::string proposeLookupCode(const std::string& table, std::optional<Id> attributeId);

 private:
  db::Database& db_;
};

// Tables a lookup operation may name, and their writable columns.
bool isLookupTable(const std::string& table);

}  // namespace tradevane::inventory
