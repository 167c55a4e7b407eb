#pragma once
// The product catalogue: products with their SKUs and variant links, the
// lookups (categories, brands, units, attribute types and options) and the SKU
// segment table. Three screens families read it through three views that
// differ in what they list and what a save writes (CatalogView).
#include <cstdint>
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
  std::optional<std::string> product_code;  // none or blank: an update keeps the stored code
  bool is_digital = false;
  bool is_service = false;
};

// A figure a form sends: a number, or the text typed into the field, read by
// decimal rules (never through a float parser's locale). None means the
// caller left it out; a blank text is 0, as an empty number field means.
struct TypedNumber {
  std::optional<double> value;
  TypedNumber() = default;
  TypedNumber(double v) : value(v) {}  // NOLINT: a plain number is a typed number
};

// One SKU row of a save. On an update, a field the caller leaves out keeps
// its stored value (a screen that does not show the price lists or the
// picture cannot blank them); a new SKU gets the defaults.
struct SkuInput {
  std::optional<Id> id;  // an existing SKU of the product: updated in place
  std::optional<std::string> sku;
  TypedNumber cost_price;
  TypedNumber sale_price;
  TypedNumber wholesale_price;
  TypedNumber online_price;
  TypedNumber tax_percent;
  TypedNumber discount_percent;
  TypedNumber overhead_cost;
  std::optional<std::string> digital_file_url;
  ipc::LongText image;  // a picture as a data URL; "" removes it
  std::optional<std::string> tax_type;
  std::optional<std::string> discount_type;
  std::optional<std::string> overhead_type;
  std::optional<std::vector<Id>> option_ids;
};

// What a save did, so a page can patch its rows instead of reloading.
struct SavedSku {
  Id id = 0;
  std::optional<std::string> sku;
};
struct SaveResult {
  Id id = 0;
  std::vector<SavedSku> skus;  // in the order given
  std::vector<Id> removed;     // SKUs of the product deleted by the save
};

struct SegmentInput {
  std::string key;
  std::optional<std::string> label;
  int len = 0;  // 0..kMaxSegmentLength
  int pos = 0;
  bool enabled = true;
};

// One product as the designer opens it: every SKU (NULL fields included) with
// its options and figures; no picture (catalog.picture loads it).
struct SkuDetail {
  Id id = 0;
  std::optional<std::string> sku;
  std::optional<double> cost_price;
  std::optional<double> sale_price;
  std::optional<double> wholesale_price;
  std::optional<double> online_price;
  std::optional<double> tax_percent;
  std::optional<double> discount_percent;
  std::optional<double> overhead_cost;
  std::optional<std::string> tax_type;
  std::optional<std::string> discount_type;
  std::optional<std::string> overhead_type;
  std::optional<std::string> digital_file_url;
  bool has_image = false;
  std::vector<Id> option_ids;
  std::optional<std::string> variant_label;
  std::string net;     // calcNet
  std::string profit;  // the inventory master's profit figure
};

struct ProductDetail {
  Id id = 0;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<Id> category_id;
  std::optional<Id> brand_id;
  std::optional<Id> unit_id;
  std::optional<std::string> type;
  std::optional<std::string> created_at;
  std::optional<std::string> cat_name;
  std::optional<std::string> brand_name;
  std::optional<std::string> unit_name;
  bool is_serial_enabled = false;
  bool is_expiry_enabled = false;
  std::vector<Id> attribute_ids;  // the attribute types its SKUs use, in attribute order
  std::vector<SkuDetail> skus;    // ascending id
};

// The paged product list.
struct ProductFilter {
  std::optional<std::string> text;  // name, product code or a SKU code contains it (ASCII case ignored)
  std::optional<Id> categoryId;     // that category and every category below it
  std::optional<Id> brandId;
  std::optional<Id> branchId;       // the SKUs' stock at this branch; none: no stock figures
  int page = 0;
  int pageSize = 50;
};

struct SkuBadge {
  Id id = 0;
  std::optional<std::string> sku;
  std::optional<std::string> variant_label;
  double sale_price = 0;
  std::optional<double> stock;  // on-hand at the filter's branch
};

struct ProductRow {
  Id id = 0;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<std::string> type;
  std::optional<Id> category_id;
  std::optional<std::string> cat_name;
  std::optional<Id> brand_id;
  std::optional<std::string> brand_name;
  std::optional<Id> unit_id;
  std::optional<std::string> unit_name;
  std::int64_t sku_count = 0;
  std::optional<std::string> net;     // of the first SKU; none without SKUs
  std::optional<std::string> profit;  // likewise
  std::vector<SkuBadge> skus;         // the first kListedSkus, ascending id
};

struct ProductPage {
  std::vector<ProductRow> rows;
  std::int64_t total = 0;
};

// A SKU picker's type-ahead.
struct SkuHit {
  Id id = 0;
  std::optional<std::string> sku;
  Id product_id = 0;
  std::optional<std::string> product_name;
  std::optional<std::string> variant_label;
  double sale_price = 0;
  double cost_price = 0;
  std::optional<double> stock;  // on-hand at the asked branch
};

struct SkuSearch {
  std::string text;
  int limit = 20;  // 1..kMaxSkuSearch
  std::optional<Id> branchId;
};

// Column name and value of a lookup insert or update, in the caller's order.
using Fields = std::vector<std::pair<std::string, db::Value>>;

class CatalogService {
 public:
  // Bounds of what one command answers or one save takes.
  static constexpr std::int64_t kRefreshDataLimit = 2000;  // SKUs of live products
  static constexpr int kMaxSkusPerProduct = 1000;
  static constexpr int kListedSkus = 20;      // SKU badges per row of the product list
  static constexpr int kMaxSkuSearch = 50;
  static constexpr int kLookupLimit = 5000;   // rows of one lookup list
  static constexpr int kMaxComposeRows = 1000;

  explicit CatalogService(db::Database& db) : db_(db) {}

  // The whole catalogue, for small shops only: refused with a message above
  // kRefreshDataLimit SKUs. Lists carry no pictures.
  Catalog load(CatalogView view);
  CatalogLookups loadLookups(CatalogView view);

  // The lookups the designer and the settings show; a list longer than
  // kLookupLimit is cut and named in `cut`.
  CatalogLookups lookups(CatalogView view, std::vector<std::string>* cut = nullptr);

  // One live product with every SKU; InvalidInput "Product <id> not found." otherwise.
  ProductDetail product(Id id);
  ProductPage products(const ProductFilter& filter);
  std::vector<SkuHit> searchSkus(const SkuSearch& request);
  // The stored picture of a SKU ("" when none).
  std::string picture(Id skuId);

  // Creates (no editId) or updates one product with exactly the given SKUs, in
  // one transaction; nothing is written when any check fails. Kept SKUs are
  // updated in place by id; a SKU left out is deleted unless it has history
  // ("SKU <code> has history"). A SKU code another product holds is refused
  // naming that product.
  SaveResult saveProduct(CatalogView view, const ProductForm& form, const std::vector<SkuInput>& skus,
                         std::optional<Id> editId);

  // Products are soft-deleted (stock reports and invoices keep naming them);
  // lookup rows are deleted, an attribute type with its SKU segment.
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
