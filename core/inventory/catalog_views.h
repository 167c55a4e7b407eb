#pragma once
// Everything in which the three families of catalogue screens differ, in one
// table: what they list, which columns a save writes, and how a failure
// reaches the screen (raised, or only logged with its prefix and answered
// ok:false).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inventory/catalog_types.h"
#include "db/database.h"

namespace tradevane::inventory {

// Which family of screens is asking:
// - Catalog: product master and designer, label designer, batch stock entry.
// - Inventory: inventory master and catalogue settings.
// - Product: the POS product list and label station.
enum class CatalogView { Catalog, Inventory, Product };

struct SkuInput;

// One SKU column a save may write: its value when the row carries it, and
// the value a new SKU gets when the row leaves it out.
struct SkuColumn {
  const char* name;
  std::optional<db::Value> (*sent)(const SkuInput& row);
  db::Value (*fresh)();
};

struct CatalogViewRules {
  CatalogView view;
  const char* name;  // as the wire names it

  // Listing.
  bool sortedLookups;      // lookups by name (else in storage order)
  bool typeAsStored;       // product type as stored (else lower-cased)
  bool briefSkus;          // the SKU fields the designer edits, blanks as 0 / ""
  bool categoryFlags;      // products carry their category's serial/expiry flags
  bool segmentsByRowId;    // segments named by their row id (else by key)
  enum class SegmentType { None, ByKeyPrefix, CoreOrAttribute } segmentType;

  // Saving.
  bool requiresName;             // "Product Name is required!"
  bool keepsProductCode;         // an update never touches the stored code
  bool typeFromFlags;            // no type given: digital / service / stockable from the flags
  bool attributeKeepsSegment;    // a new attribute type gets its "attr_<id>" segment
  std::vector<SkuColumn> skuColumns;

  // Reporting.
  const char* refreshDoneLog;      // nullptr: nothing logged
  const char* refreshErrorPrefix;
  const char* saveDoneLog;
  const char* saveErrorPrefix;
  bool saveFailureAnswered;        // logged and answered ok:false instead of raised
  bool deleteFailureAnswered;
  bool addLookupFailureAnswered;
};

const CatalogViewRules& rulesOf(CatalogView view);
// The view a wire name stands for; nullopt for an unknown name.
std::optional<CatalogView> viewNamed(std::string_view name);

}  // namespace tradevane::inventory
