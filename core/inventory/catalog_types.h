#pragma once
// Records of the product catalogue as the catalogue service reads and writes
// them. Nullable columns are optionals: a stored NULL stays NULL on the wire.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tradevane::inventory {

using Id = std::int64_t;

struct Category {
  Id id = 0;
  std::string name;
  std::optional<std::string> code;
  std::optional<Id> parent_id;
  std::optional<std::int64_t> is_serial_enabled;
  std::optional<std::int64_t> is_expiry_enabled;
  int level = 1;  // 1 for a root; the tree has at most kMaxCategoryLevel levels
};

inline constexpr int kMaxCategoryLevel = 5;

struct Brand {
  Id id = 0;
  std::optional<std::string> name;
  std::optional<std::string> code;
};

struct Unit {
  Id id = 0;
  std::optional<std::string> name;
  std::optional<std::string> short_code;
};

struct Attribute {
  Id id = 0;
  std::optional<std::string> name;
  std::optional<std::string> code;
};

struct AttributeOption {
  Id id = 0;
  std::optional<Id> attribute_id;
  std::optional<std::string> value;
  std::optional<std::string> code;
};

// The longest SKU segment a code may take; longer ones are refused.
inline constexpr int kMaxSegmentLength = 64;

// One row of sku_config. len and pos are read as integers (0 when the stored
// value is not a number).
struct SkuSegment {
  Id rowId = 0;
  std::string key;
  std::string label;
  std::int64_t len = 0;
  std::int64_t pos = 0;
  bool enabled = false;
};

// Every column of product_skus plus the SKU's options. Lists carry no
// picture, only whether the SKU has one (catalog.picture answers it).
struct Sku {
  Id id = 0;
  std::optional<Id> product_id;
  std::optional<std::string> sku;
  bool has_image = false;
  std::optional<double> cost_price;
  std::optional<double> sale_price;
  std::optional<double> tax_percent;
  std::optional<std::string> tax_type;
  std::optional<std::string> digital_file_url;
  std::optional<double> discount_percent;
  std::optional<std::string> discount_type;
  std::optional<double> overhead_cost;
  std::optional<std::string> overhead_type;
  std::optional<std::string> created_at;
  std::optional<double> wholesale_price;
  std::optional<double> online_price;
  std::vector<Id> option_ids;                // ordered like variant_label
  std::optional<std::string> variant_label;  // option values joined by " / "; none for a plain SKU
};

struct Product {
  Id id = 0;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<Id> category_id;
  std::optional<Id> brand_id;
  std::optional<Id> unit_id;
  std::optional<std::string> type;
  std::optional<std::string> created_at;
  std::optional<std::string> deleted_at;
  std::optional<std::string> cat_name;
  std::optional<std::string> brand_name;
  std::optional<std::string> unit_name;
  bool is_serial_enabled = false;  // of the product's category
  bool is_expiry_enabled = false;
  std::vector<Sku> variants;  // ascending id
};

// The lookups the SKU rule reads.
struct CatalogLookups {
  std::vector<SkuSegment> segments;  // sequence_order ascending
  std::vector<Category> categories;
  std::vector<Brand> brands;
  std::vector<Unit> units;
  std::vector<Attribute> attributes;
  std::vector<AttributeOption> attributeOptions;
};

struct Catalog : CatalogLookups {
  std::vector<Product> products;  // newest first, live products only
};

}  // namespace tradevane::inventory
