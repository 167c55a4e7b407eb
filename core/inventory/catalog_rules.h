#pragma once
// The catalogue's rules as pure functions: SKU code composition, proposed
// product and lookup codes, category depth and the two profit figures.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decimal.h"

#include "core/inventory/catalog_types.h"

namespace tradevane::inventory {

// What the SKU rule reads from the product form.
struct SkuCodeForm {
  std::optional<std::string> product_code;
  std::optional<Id> brand_id;
  std::optional<Id> category_id;
};

// The SKU code of one SKU row: the enabled segments in position order, each
// value left-padded with "0" to the segment's length (a longer value is kept
// whole) and upper-cased.
std::string composeSkuCode(const SkuCodeForm& form, const std::vector<Id>& optionIds, const CatalogLookups& lists);

// The next product code: the largest run of digits among the given codes plus
// one, zero-padded to the product segment's length (5 when none). Never cut.
std::string nextProductCode(const std::vector<std::optional<std::string>>& productCodes,
                            const std::vector<SkuSegment>& segments);

// The next two-digit lookup code: the largest leading number among the codes
// that begin with a digit, plus one, zero-padded to two characters.
std::string nextLookupCode(const std::vector<std::optional<std::string>>& codes);

// 1 for a root category (or one missing from the list), else parent's level + 1.
int categoryLevel(const std::vector<Category>& categories, Id categoryId);

// Net profit per unit of the product master: price after discount, less cost
// and overhead, less tax on the discounted price.
double netProfit(const Sku& sku);
std::string calcNet(const Sku& sku);  // two decimals

// Profit figure of the inventory master: sale price less discount (percent or
// fixed by discount_type) less cost and overhead (percent or fixed by
// overhead_type). "0.00" when there is no SKU.
double inventoryProfit(const Sku& sku);
std::string inventoryProfitFigure(const Sku* firstSku);

}  // namespace tradevane::inventory
