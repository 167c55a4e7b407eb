#include "core/inventory/catalog_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace tradevane::inventory {
namespace {

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Codes may hold any text; lengths count characters, not UTF-8 bytes, so a
// cut never splits a character.
std::size_t charCount(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string firstChars(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::string padLeft(const std::string& text, std::size_t length, char fill = '0') {
  std::size_t have = charCount(text);
  if (have >= length) return text;
  return std::string(length - have, fill) + text;
}

// Decimal numbers of any length: codes are text and may hold long digit runs.
std::string stripLeadingZeros(const std::string& digits) {
  std::size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return digits.empty() ? std::string("0") : digits.substr(i);
}

bool decimalLess(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string decimalIncrement(std::string digits) {
  int i = static_cast<int>(digits.size()) - 1;
  while (i >= 0) {
    if (digits[i] == '9') {
      digits[i] = '0';
      --i;
    } else {
      ++digits[i];
      return digits;
    }
  }
  return "1" + digits;
}

std::string idOrCode(const std::optional<std::string>& code, Id id) {
  if (code && !code->empty()) return *code;
  return std::to_string(id);
}

}  // namespace

std::string composeSkuCode(const SkuCodeForm& form, const std::vector<Id>& optionIds, const CatalogLookups& lists) {
  const std::string productCode = form.product_code.value_or("");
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
  for (const auto& option : lists.attributeOptions) {
    if (wanted.count(option.id)) chosen.push_back(&option);
  }

  std::vector<const SkuSegment*> active;
  for (const auto& segment : lists.segments) {
    if (segment.enabled) active.push_back(&segment);
  }
  std::stable_sort(active.begin(), active.end(),
                   [](const SkuSegment* a, const SkuSegment* b) { return a->pos < b->pos; });

  std::string code;
  for (const SkuSegment* segment : active) {
    // A length of 0 (or one that is not a number) means two characters; a
    // negative one keeps no character of the value.
    if (segment->len < 0) continue;
    const std::size_t length = segment->len > 0 ? static_cast<std::size_t>(segment->len) : 2;
    const std::string label = lower(segment->label);
    std::string value;
    if (label.find("product") != std::string::npos) {
      value = productCode;
    } else if (label.find("brand") != std::string::npos) {
      if (brand) value = idOrCode(brand->code, brand->id);
    } else if (label.find("category") != std::string::npos) {
      if (category) value = idOrCode(category->code, category->id);
    } else {
      const Attribute* attribute = nullptr;
      for (const auto& a : lists.attributes) {
        if (lower(a.name.value_or("")) == label) {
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
    code += upper(firstChars(padLeft(value, length), length));
  }
  return code;
}

std::string nextProductCode(const std::vector<std::optional<std::string>>& productCodes,
                            const std::vector<SkuSegment>& segments) {
  std::size_t length = 5;
  for (const auto& segment : segments) {
    if (lower(segment.label).find("product") != std::string::npos) {
      // 0 means the default; a negative length pads nothing.
      if (segment.len != 0) length = segment.len > 0 ? static_cast<std::size_t>(segment.len) : 0;
      break;
    }
  }
  std::string largest = "0";
  for (const auto& code : productCodes) {
    if (!code) continue;
    std::string digits;
    for (char c : *code) {
      if (isDigit(c)) digits += c;
    }
    digits = stripLeadingZeros(digits);
    if (decimalLess(largest, digits)) largest = digits;
  }
  return padLeft(decimalIncrement(largest), length);
}

std::string nextLookupCode(const std::vector<std::optional<std::string>>& codes) {
  std::string largest;  // empty: no numbered code yet
  for (const auto& code : codes) {
    if (!code || code->empty() || !isDigit((*code)[0])) continue;
    std::string digits;
    for (char c : *code) {
      if (!isDigit(c)) break;
      digits += c;
    }
    digits = stripLeadingZeros(digits);
    if (largest.empty() || decimalLess(largest, digits)) largest = digits;
  }
  return padLeft(decimalIncrement(largest.empty() ? "0" : largest), 2);
}

int categoryLevel(const std::vector<Category>& categories, Id categoryId) {
  std::unordered_map<Id, const Category*> byId;
  for (const auto& c : categories) byId.emplace(c.id, &c);
  int level = 1;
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

namespace {

// Decimal places that carry meaning in a double: nine, fewer for large values
// so no more than 15 significant digits are trusted.
int meaningfulDecimals(double magnitude) {
  int integerDigits = 1;
  for (double limit = 10; magnitude >= limit && integerDigits < 400; limit *= 10) ++integerDigits;
  return std::clamp(15 - integerDigits, 0, 9);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string toFixed2(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  const double magnitude = std::fabs(value);
  const int decimals = std::max(meaningfulDecimals(magnitude), 2);
  // First the meaningful decimals (to_chars rounds the exact binary value
  // and ignores the locale), then the cent, halves away from zero.
  char buffer[400];  // 309 integer digits at most, the point and 9 decimals
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
  const std::string text(buffer, written.ptr);
  const std::size_t dot = text.find('.');
  std::string digits = text.substr(0, dot) + text.substr(dot + 1, 2);
  if (decimals > 2 && text[dot + 3] >= '5') digits = decimalIncrement(digits);
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string result = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  return value < 0 && !zero ? "-" + result : result;
}

std::optional<double> parseDecimal(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Digits or a point must follow: no "inf", "nan", hex or a second sign.
  if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return std::nullopt;
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (read.ec != std::errc() || read.ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

double cleanDecimal(double value) {
  if (!std::isfinite(value)) return value;
  static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const int decimals = meaningfulDecimals(std::fabs(value));
  if (decimals == 0) return value;
  // value * scale stays below 2^53, so the rounding is exact and the
  // division gives the double nearest to the decimal.
  const double rounded = std::round(value * kScale[decimals]) / kScale[decimals];
  return rounded == 0 ? 0.0 : rounded;  // never -0
}

}  // namespace tradevane::inventory
