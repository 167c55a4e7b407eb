/*
 * Composes SKU codes, proposes the next product and lookup codes, measures category depth and
 * computes two profit figures, all from values passed in and without touching a database. Digit
 * runs found in codes stay text: stripLeadingZeros and decimalLess make them comparable,
 * incrementDigits adds one and padLeft restores the width, so a long run cannot overflow an
 * integer. composeSkuCode works from the segment rows in CatalogLookups, while the profit
 * functions read a single Sku and count an absent amount as 0. No state is kept between calls.
 */
#include "core/inventory/catalog_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/decimal.h"
#include "common/text.h"

namespace tradevane::inventory {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Text that is already wide enough returns before the subtraction, which would otherwise wrap
// around to a huge unsigned length.
std::string padLeft(const std::string& text, std::size_t length, char fill = '0') {
  std::size_t have = text::charCount(text);
  if (have >= length) return text;
  return std::string(length - have, fill) + text;
}

// Decimal numbers of any length: codes are text and may hold long digit runs.
std::string stripLeadingZeros(const std::string& digits) {
  // The scan stops before the last character, so "000" becomes "0" instead of an empty string, and
  // "00120" becomes "120".
  std::size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return digits.empty() ? std::string("0") : digits.substr(i);
}

// Correct only for digit strings without leading zeros: there the longer one is the larger number,
// so "99" sorts below "100", and equal lengths compare as text.
bool decimalLess(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string idOrCode(const std::optional<std::string>& code, Id id) {
  if (code && !code->empty()) return *code;
  return std::to_string(id);
}

}  // namespace

std::string composeSkuCode(const SkuCodeForm& form, const std::vector<Id>& optionIds, const CatalogLookups& lists) {
  const std::string productCode = form.product_code.value_or("");
  // With no segments at all the SKU is the bare product code, unpadded. When segments exist but
  // are all disabled, the result is an empty string instead.
  if (lists.segments.empty()) return productCode;

  const Brand* brand = nullptr;
  if (form.brand_id) {
    for (const auto& b : lists.brands) {
      if (b.id == *form.brand_id) {
        brand = &b;
        break;
      }
    }
  }
  const Category* category = nullptr;
  if (form.category_id) {
    for (const auto& c : lists.categories) {
      if (c.id == *form.category_id) {
        category = &c;
        break;
      }
    }
  }
  std::unordered_set<Id> wanted(optionIds.begin(), optionIds.end());
  std::vector<const AttributeOption*> chosen;
  // Options are gathered in list order, not in the order of optionIds, so of two options of one
  // attribute the first in the list supplies the value.
  for (const auto& option : lists.attributeOptions) {
    if (wanted.count(option.id)) chosen.push_back(&option);
  }

  std::vector<const SkuSegment*> active;
  for (const auto& segment : lists.segments) {
    if (segment.enabled) active.push_back(&segment);
  }
  // The sort is stable, so segments sharing a position keep the order they have in the list.
  std::stable_sort(active.begin(), active.end(),
                   [](const SkuSegment* a, const SkuSegment* b) { return a->pos < b->pos; });

  std::string code;
  for (const SkuSegment* segment : active) {
    // A length of 0 (or one that is not a number) means two characters; a
    // negative one keeps no character of the value.
    if (segment->len < 0) continue;
    // A stored length past the limit (written around the screens) is cut to
    // it rather than making a code of millions of characters.
    const std::size_t length =
        segment->len > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(segment->len, kMaxSegmentLength)) : 2;
    const std::string label = text::lowerAscii(segment->label);
    // A value that stays empty (no brand chosen, no matching attribute) is still padded: a length
    // of 3 gives "000".
    std::string value;
    // The words are looked for anywhere in the label and in this order, so a label holding both
    // "product" and "brand" takes the product code.
    if (label.find("product") != std::string::npos) {
      value = productCode;
    } else if (label.find("brand") != std::string::npos) {
      if (brand) value = idOrCode(brand->code, brand->id);
    } else if (label.find("category") != std::string::npos) {
      if (category) value = idOrCode(category->code, category->id);
    } else {
      const Attribute* attribute = nullptr;
      for (const auto& a : lists.attributes) {
        if (text::lowerAscii(a.name.value_or("")) == label) {
          attribute = &a;
          break;
        }
      }
      if (attribute) {
        for (const AttributeOption* option : chosen) {
          if (option->attribute_id && *option->attribute_id == attribute->id) {
            value = idOrCode(option->code, option->id);
            break;
          }
        }
      }
    }
    // Padded, never cut: cutting made brand 100 read as brand 10 and product
    // 100000 as product 10000, so two SKUs could get one code.
    code += text::upperAscii(padLeft(value, length));
  }
  return code;
}

std::string nextProductCode(const std::vector<std::optional<std::string>>& productCodes,
                            const std::vector<SkuSegment>& segments) {
  std::size_t length = 5;
  for (const auto& segment : segments) {
    if (text::lowerAscii(segment.label).find("product") != std::string::npos) {
      // 0 means the default; a negative length pads nothing.
      if (segment.len != 0) {
        length = segment.len > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(segment.len, kMaxSegmentLength)) : 0;
      }
      // The first product segment decides the length, whether or not it is enabled.
      break;
    }
  }
  std::string largest = "0";
  for (const auto& code : productCodes) {
    if (!code) continue;
    std::string digits;
    // All digits of a code are joined, so "AB12-3" counts as 123. If 41 is the largest, the
    // proposal at length 5 is "00042".
    for (char c : *code) {
      if (isDigit(c)) digits += c;
    }
    digits = stripLeadingZeros(digits);
    if (decimalLess(largest, digits)) largest = digits;
  }
  return padLeft(incrementDigits(largest), length);
}

std::string nextLookupCode(const std::vector<std::optional<std::string>>& codes) {
  std::string largest;  // empty: no numbered code yet
  for (const auto& code : codes) {
    // Unlike nextProductCode, this takes just the leading run: "12A3" counts as 12 and "A12" is
    // skipped.
    if (!code || code->empty() || !isDigit((*code)[0])) continue;
    std::string digits;
    for (char c : *code) {
      if (!isDigit(c)) break;
      digits += c;
    }
    digits = stripLeadingZeros(digits);
    if (largest.empty() || decimalLess(largest, digits)) largest = digits;
  }
  // With no numbered code the proposal is "01"; after "99" it is "100", since padding never
  // shortens.
  return padLeft(incrementDigits(largest.empty() ? "0" : largest), 2);
}

int categoryLevel(const std::vector<Category>& categories, Id categoryId) {
  std::unordered_map<Id, const Category*> byId;
  for (const auto& c : categories) byId.emplace(c.id, &c);
  int level = 1;
  // The start is marked as seen, so a category that is its own parent stays at level 1.
  std::unordered_set<Id> seen{categoryId};
  Id current = categoryId;
  // A parent chain that loops back on itself is cut where it repeats.
  for (;;) {
    auto it = byId.find(current);
    if (it == byId.end() || !it->second->parent_id) break;
    const Id parent = *it->second->parent_id;
    if (!seen.insert(parent).second) break;
    current = parent;
    ++level;
  }
  return level;
}

// Sale 100, discount 10, cost 60, overhead 5 and tax 10 give 90 - 65 - 9 = 16. Discount is taken
// as a percentage and overhead as an amount, whatever the type fields say.
double netProfit(const Sku& sku) {
  const double s = sku.sale_price.value_or(0);
  const double c = sku.cost_price.value_or(0);
  const double o = sku.overhead_cost.value_or(0);
  const double t = sku.tax_percent.value_or(0);
  const double d = sku.discount_percent.value_or(0);
  const double p = s * (1 - d / 100);
  return p - (c + o) - p * t / 100;
}

std::string calcNet(const Sku& sku) { return toFixed2(netProfit(sku)); }

// Only the exact word "percent" selects a percentage; any other type, or none, means a fixed
// amount. Sale 200 less 10 percent, cost 120 and fixed overhead 5 give 200 - 20 - 125 = 55. Tax
// plays no part.
double inventoryProfit(const Sku& sku) {
  const double s = sku.sale_price.value_or(0);
  const double c = sku.cost_price.value_or(0);
  const double dp = sku.discount_percent.value_or(0);
  const double o = sku.overhead_cost.value_or(0);
  const double discount = sku.discount_type.value_or("") == "percent" ? s * dp / 100 : dp;
  const double overhead = sku.overhead_type.value_or("") == "percent" ? s * o / 100 : o;
  return s - discount - (c + overhead);
}

std::string inventoryProfitFigure(const Sku* firstSku) {
  return firstSku ? toFixed2(inventoryProfit(*firstSku)) : "0.00";
}

}  // namespace tradevane::inventory
