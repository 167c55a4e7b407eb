#pragma once
// The catalogue's rules as pure functions: SKU code composition, proposed
// product and lookup codes, category depth and the two profit figures.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inventory/catalog_types.h"

namespace tradevane::inventory {

// What the SKU rule reads from the product form.
struct SkuCodeForm {
  std::optional<std::string> product_code;
  std::optional<Id> brand_id;
  std::optional<Id> category_id;
};

// The SKU code of one SKU row: the enabled segments in position order, each
// value left-padded with "0" to the segment's length, cut to it and upper-cased.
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

// A money figure written with exactly two decimals: the cent of the decimal
// amount the figure stands for, halves away from zero. Binary noise far below
// a cent (1 - 0.175 is stored as 0.82499999...) does not decide a half cent,
// and a figure that rounds to nothing is "0.00", never "-0.00".
std::string toFixed2(double value);

// A number typed on a screen or kept as text: optional blanks around an
// optional sign and a decimal number ("12.5", " 3 ", "1e3"). The same in every
// locale: the window toolkit sets the user's locale, whose decimal comma
// would otherwise break "12.5". nullopt when the text is not such a number.
std::optional<double> parseDecimal(std::string_view text);

// A sum of decimal amounts (quantities, money) without the binary noise of
// its additions: 0.1 + 0.2 gives 0.3, not 0.30000000000000004. Rounds to nine
// decimals, fewer for large values so no more than 15 digits are kept.
double cleanDecimal(double value);

}  // namespace tradevane::inventory
