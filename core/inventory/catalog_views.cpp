/*
 * Holds the table by which the three families of catalogue screens differ and the two searches
 * over it: rulesOf goes by enum value, viewNamed by wire name. A SkuColumn pairs a reader, which
 * gives the value a row carries or none, with a maker of the default for a new SKU. The row of a
 * view then lists the columns it writes, so Catalog covers the price lists and the picture,
 * Product the tax, discount and overhead types, and Inventory neither. The table is constant, so
 * callers share no changing state.
 */
#include "core/inventory/catalog_views.h"

#include "core/inventory/catalog_service.h"

namespace tradevane::inventory {
namespace {

using Sent = std::optional<db::Value>;

// None means the row left the column out. An empty string still counts as sent, so "" is a value
// to write.
Sent text(const std::optional<std::string>& v) { return v ? Sent(db::Value(*v)) : std::nullopt; }
// Tests the optional, not the figure, so a typed 0 is sent like any other number.
Sent number(const TypedNumber& v) { return v.value ? Sent(db::Value(*v.value)) : std::nullopt; }

db::Value zero() { return 0.0; }
db::Value null() { return nullptr; }
db::Value blank() { return std::string(); }

constexpr SkuColumn kSku{"sku", [](const SkuInput& r) { return text(r.sku); }, null};
constexpr SkuColumn kCost{"cost_price", [](const SkuInput& r) { return number(r.cost_price); }, zero};
constexpr SkuColumn kSale{"sale_price", [](const SkuInput& r) { return number(r.sale_price); }, zero};
constexpr SkuColumn kWholesale{"wholesale_price", [](const SkuInput& r) { return number(r.wholesale_price); }, zero};
constexpr SkuColumn kOnline{"online_price", [](const SkuInput& r) { return number(r.online_price); }, zero};
constexpr SkuColumn kTax{"tax_percent", [](const SkuInput& r) { return number(r.tax_percent); }, zero};
constexpr SkuColumn kDiscount{"discount_percent", [](const SkuInput& r) { return number(r.discount_percent); }, zero};
constexpr SkuColumn kOverhead{"overhead_cost", [](const SkuInput& r) { return number(r.overhead_cost); }, zero};
constexpr SkuColumn kFile{"digital_file_url", [](const SkuInput& r) { return text(r.digital_file_url); }, null};
// Names the same column as kFile but with another default: a new SKU without a file gets "" here
// and NULL there. A view lists one of the two.
constexpr SkuColumn kFileOrBlank{"digital_file_url", [](const SkuInput& r) { return text(r.digital_file_url); },
                                 blank};
constexpr SkuColumn kImageOrBlank{"image", [](const SkuInput& r) { return text(r.image); }, blank};
constexpr SkuColumn kTaxType{"tax_type", [](const SkuInput& r) { return text(r.tax_type); },
                             [] { return db::Value(std::string("percent")); }};
constexpr SkuColumn kDiscountType{"discount_type", [](const SkuInput& r) { return text(r.discount_type); },
                                  [] { return db::Value(std::string("percent")); }};
constexpr SkuColumn kOverheadType{"overhead_type", [](const SkuInput& r) { return text(r.overhead_type); },
                                  [] { return db::Value(std::string("fixed")); }};

using Segment = CatalogViewRules::SegmentType;

// Filled by position, so the values must follow the member order of CatalogViewRules; two swapped
// flags would still compile. The column vectors are built at program start, so static initialisers
// elsewhere must not read this table.
const CatalogViewRules kRules[] = {
    {CatalogView::Catalog, "catalog",
     /*sortedLookups*/ true, /*typeAsStored*/ false, /*briefSkus*/ true, /*categoryFlags*/ true,
     /*segmentsByRowId*/ false, Segment::None,
     /*requiresName*/ true, /*keepsProductCode*/ false, /*typeFromFlags*/ false,
     /*attributeKeepsSegment*/ false,
     {kSku, kCost, kSale, kWholesale, kOnline, kTax, kDiscount, kOverhead, kFileOrBlank, kImageOrBlank},
     "Catalog Data Refreshed Successfully", "Catalog Refresh Error:", nullptr, "SQL SAVE ERROR:",
     /*saveFailureAnswered*/ false, /*deleteFailureAnswered*/ false, /*addLookupFailureAnswered*/ true},
    {CatalogView::Inventory, "inventory",
     /*sortedLookups*/ false, /*typeAsStored*/ false, /*briefSkus*/ false, /*categoryFlags*/ false,
     /*segmentsByRowId*/ false, Segment::ByKeyPrefix,
     /*requiresName*/ false, /*keepsProductCode*/ true, /*typeFromFlags*/ false,
     /*attributeKeepsSegment*/ true,
     {kSku, kCost, kSale, kTax, kDiscount, kOverhead, kFile},
     nullptr, "Database Refresh Error:", nullptr, "Save Product Error:",
     /*saveFailureAnswered*/ true, /*deleteFailureAnswered*/ true, /*addLookupFailureAnswered*/ true},
    {CatalogView::Product, "product",
     /*sortedLookups*/ false, /*typeAsStored*/ true, /*briefSkus*/ false, /*categoryFlags*/ false,
     /*segmentsByRowId*/ true, Segment::CoreOrAttribute,
     /*requiresName*/ false, /*keepsProductCode*/ false, /*typeFromFlags*/ true,
     /*attributeKeepsSegment*/ false,
     {kSku, kCost, kSale, kTax, kTaxType, kDiscount, kDiscountType, kOverhead, kOverheadType, kFile},
     nullptr, "Refresh Error:", "Product saved successfully!", "CRITICAL SAVE ERROR:",
     /*saveFailureAnswered*/ false, /*deleteFailureAnswered*/ false, /*addLookupFailureAnswered*/ false},
};

}  // namespace

const CatalogViewRules& rulesOf(CatalogView view) {
  for (const auto& rules : kRules) {
    if (rules.view == view) return rules;
  }
  // An enum value without a row of its own gets the Catalog rules, so a new view needs a row in
  // kRules.
  return kRules[0];
}

std::optional<CatalogView> viewNamed(std::string_view name) {
  for (const auto& rules : kRules) {
    // The match is exact and case-sensitive: "product" finds its view, "Product" finds none.
    if (name == rules.name) return rules.view;
  }
  return std::nullopt;
}

}  // namespace tradevane::inventory
