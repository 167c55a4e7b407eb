#include "common/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/text.h"

namespace tradevane {

std::string decimalText(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, cleanDecimal(value));
  return std::string(buffer, written.ptr);
}

std::string incrementDigits(std::string digits) {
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

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal places that carry meaning in a double: nine, fewer for large values
// so no more than 15 significant digits are trusted.
int meaningfulDecimals(double magnitude) {
  int integerDigits = 1;
  for (double limit = 10; magnitude >= limit && integerDigits < 400; limit *= 10) ++integerDigits;
  return std::clamp(15 - integerDigits, 0, 9);
}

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
  if (decimals > 2 && text[dot + 3] >= '5') digits = incrementDigits(digits);
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string result = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  return value < 0 && !zero ? "-" + result : result;
}

std::optional<std::int64_t> toCents(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxAmount) return std::nullopt;
  const std::string fixed = toFixed2(value);
  const bool negative = fixed.front() == '-';
  std::int64_t cents = 0;
  for (char ch : fixed) {
    if (isDigit(ch)) cents = cents * 10 + (ch - '0');
  }
  return negative ? -cents : cents;
}

double fromCents(std::int64_t cents) {
  // cents / 100 in one division: the double nearest the decimal amount.
  return static_cast<double>(cents) / 100.0;
}

std::optional<double> parseDecimal(std::string_view text) {
  const std::string trimmed = text::trim(text);
  text = trimmed;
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

std::optional<std::int64_t> parseCents(std::string_view raw) {
  const std::string trimmed = text::trim(raw);
  std::string_view text = trimmed;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The digits of the amount without its point, and how many came after it.
  std::string digits;
  int fraction = 0;
  bool point = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      digits += c;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  long long exponent = 0;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    std::string_view rest = text.substr(i + 1);
    bool negativeExponent = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
      negativeExponent = rest.front() == '-';
      rest.remove_prefix(1);
    }
    if (rest.empty() || rest.size() > 6) return std::nullopt;  // "1e999999" is no amount anyone types
    for (char c : rest) {
      if (!isDigit(c)) return std::nullopt;
      exponent = exponent * 10 + (c - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  // cents = digits x 10^shift
  const long long shift = exponent - fraction + 2;
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  digits.erase(0, first);
  if (digits.empty()) return 0;
  std::string whole;
  int roundUp = 0;  // the dropped digits against a half: -1 below, 0 exactly, 1 above
  bool dropped = false;
  if (shift >= 0) {
    if (static_cast<long long>(digits.size()) + shift > 18) return std::nullopt;
    whole = digits + std::string(static_cast<std::size_t>(shift), '0');
  } else {
    const long long cut = static_cast<long long>(digits.size()) + shift;  // digits kept
    const std::string rest = cut > 0 ? digits.substr(static_cast<std::size_t>(cut)) : std::string(static_cast<std::size_t>(-cut), '0') + digits;
    whole = cut > 0 ? digits.substr(0, static_cast<std::size_t>(cut)) : "0";
    if (whole.size() > 18) return std::nullopt;
    dropped = true;
    if (rest[0] > '5') {
      roundUp = 1;
    } else if (rest[0] < '5') {
      roundUp = -1;
    } else {
      roundUp = rest.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
    }
  }
  std::int64_t magnitude = 0;
  for (char c : whole) magnitude = magnitude * 10 + (c - '0');
  // Halves upward: 12.5 cents is 13, -12.5 is -12.
  if (dropped && (roundUp > 0 || (roundUp == 0 && !negative))) ++magnitude;
  if (static_cast<double>(magnitude) > kMaxAmount * 100) return std::nullopt;
  return negative ? -magnitude : magnitude;
}

std::string centsText(std::int64_t cents) {
  const bool negative = cents < 0;
  // Through unsigned so the most negative value has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 100);
  out += magnitude % 100 < 10 ? ".0" : ".";
  out += std::to_string(magnitude % 100);
  return out;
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

}  // namespace tradevane
