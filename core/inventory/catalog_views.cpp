#include "core/inventory/catalog_views.h"

#include "core/inventory/catalog_service.h"

namespace tradevane::inventory {
namespace {

db::Value textOrNull(const std::optional<std::string>& v) { return v ? db::Value(*v) : db::Value(nullptr); }

constexpr SkuColumn kSku{"sku", [](const SkuInput& r) { return textOrNull(r.sku); }};
constexpr SkuColumn kCost{"cost_price", [](const SkuInput& r) { return db::Value(r.cost_price); }};
constexpr SkuColumn kSale{"sale_price", [](const SkuInput& r) { return db::Value(r.sale_price); }};
constexpr SkuColumn kWholesale{"wholesale_price", [](const SkuInput& r) { return db::Value(r.wholesale_price); }};
constexpr SkuColumn kOnline{"online_price", [](const SkuInput& r) { return db::Value(r.online_price); }};
constexpr SkuColumn kTax{"tax_percent", [](const SkuInput& r) { return db::Value(r.tax_percent); }};
constexpr SkuColumn kDiscount{"discount_percent", [](const SkuInput& r) { return db::Value(r.discount_percent); }};
constexpr SkuColumn kOverhead{"overhead_cost", [](const SkuInput& r) { return db::Value(r.overhead_cost); }};
constexpr SkuColumn kFile{"digital_file_url", [](const SkuInput& r) { return textOrNull(r.digital_file_url); }};
constexpr SkuColumn kFileOrBlank{"digital_file_url",
                                 [](const SkuInput& r) { return db::Value(r.digital_file_url.value_or("")); }};
constexpr SkuColumn kImageOrBlank{"image", [](const SkuInput& r) { return db::Value(r.image.value_or("")); }};
constexpr SkuColumn kTaxType{"tax_type", [](const SkuInput& r) { return db::Value(r.tax_type.value_or("percent")); }};
constexpr SkuColumn kDiscountType{"discount_type",
                                  [](const SkuInput& r) { return db::Value(r.discount_type.value_or("percent")); }};
constexpr SkuColumn kOverheadType{"overhead_type",
                                  [](const SkuInput& r) { return db::Value(r.overhead_type.value_or("fixed")); }};

using Segment = CatalogViewRules::SegmentType;

const CatalogViewRules kRules[] = {
    {CatalogView::Catalog, "catalog",
     /*sortedLookups*/ true, /*typeAsStored*/ false, /*briefSkus*/ true, /*categoryFlags*/ true,
     /*segmentsByRowId*/ false, Segment::None,
     /*requiresName*/ true, /*keepsProductCode*/ false, /*typeFromFlags*/ false, /*softDeletesProducts*/ false,
     /*attributeKeepsSegment*/ false,
     {kSku, kCost, kSale, kWholesale, kOnline, kTax, kDiscount, kOverhead, kFileOrBlank, kImageOrBlank},
     "Catalog Data Refreshed Successfully", "Catalog Refresh Error:", nullptr, "SQL SAVE ERROR:",
     /*saveFailureAnswered*/ false, /*deleteFailureAnswered*/ false, /*addLookupFailureAnswered*/ true},
    {CatalogView::Inventory, "inventory",
     /*sortedLookups*/ false, /*typeAsStored*/ false, /*briefSkus*/ false, /*categoryFlags*/ false,
     /*segmentsByRowId*/ false, Segment::ByKeyPrefix,
     /*requiresName*/ false, /*keepsProductCode*/ true, /*typeFromFlags*/ false, /*softDeletesProducts*/ false,
     /*attributeKeepsSegment*/ true,
     {kSku, kCost, kSale, kTax, kDiscount, kOverhead, kFile},
     nullptr, "Database Refresh Error:", nullptr, "Save Product Error:",
     /*saveFailureAnswered*/ true, /*deleteFailureAnswered*/ true, /*addLookupFailureAnswered*/ true},
    {CatalogView::Product, "product",
     /*sortedLookups*/ false, /*typeAsStored*/ true, /*briefSkus*/ false, /*categoryFlags*/ false,
     /*segmentsByRowId*/ true, Segment::CoreOrAttribute,
     /*requiresName*/ false, /*keepsProductCode*/ false, /*typeFromFlags*/ true, /*softDeletesProducts*/ true,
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
  return kRules[0];
}

std::optional<CatalogView> viewNamed(std::string_view name) {
  for (const auto& rules : kRules) {
    if (name == rules.name) return rules.view;
  }
  return std::nullopt;
}

}  // namespace tradevane::inventory
