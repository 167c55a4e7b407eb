/*
 * Turns loosely typed JSON values into checked C++ values, or throws a CommandError with status
 * 400 that names the field. Ids and whole numbers share wholeNumber, which answers none instead of
 * throwing, so each reader applies its own range before it refuses. Whole numbers sent as text are
 * trimmed and must parse to the last character. The blank and absent tests separate a field not
 * given from a wrong one.
 */
#include "ipc/record.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/decimal.h"
#include "common/text.h"

namespace tradevane::ipc {
namespace {

[[noreturn]] void refuse(std::string_view name, const char* what) {
  throw CommandError(400, std::string(name) + " must be " + what);
}

// Digits only, optionally surrounded by blanks: no sign, point or exponent.
std::optional<std::int64_t> wholeFromText(const std::string& raw) {
  const std::string digits = text::trim(raw);
  std::int64_t value = 0;
  const char* first = digits.data();
  const char* last = first + digits.size();
  // from_chars would accept a minus sign, so it is turned away here; a plus sign it rejects
  // itself.
  if (first != last && *first == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(first, last, value);
  // Parsing stops quietly at the first non-digit: "7;" yields 7 with end at the semicolon, so end
  // must equal last.
  if (digits.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::optional<std::int64_t> wholeNumber(const Json& value) {
  // Must come before the next test, because is_number_integer is also true for unsigned values and
  // would skip the range check.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // 7.0 is a whole number as JavaScript sends it; 2^53 and above lose digits.
    const double d = value.get<double>();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740992.0) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (value.is_string()) return wholeFromText(value.get<std::string>());
  return std::nullopt;
}

}  // namespace

bool blank(const Json& value) {
  return value.is_null() || (value.is_string() && text::isBlankText(value.get_ref<const std::string&>()));
}

bool absent(const Json& record, std::string_view name) {
  if (!record.is_object()) return true;
  const auto it = record.find(std::string(name));
  return it == record.end() || blank(*it);
}

std::int64_t readId(const Json& value, std::string_view name) {
  const auto v = wholeNumber(value);
  // Zero and negative JSON numbers pass wholeNumber and are stopped here.
  if (!v || *v <= 0) refuse(name, "a whole positive number");
  return *v;
}

int readWhole(const Json& value, std::string_view name) {
  std::optional<std::int64_t> v;
  if (value.is_string()) {
    // A sign is allowed here, unlike in ids.
    const std::string t = text::trim(value.get<std::string>());
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), parsed);
    if (!t.empty() && error == std::errc() && end == t.data() + t.size()) v = parsed;
  } else {
    v = wholeNumber(value);
  }
  // The range is checked on the 64-bit value, before narrowing: 3000000000 is refused instead of
  // wrapping.
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
    refuse(name, "a whole number");
  }
  return static_cast<int>(*v);
}

double readDecimal(const Json& value, std::string_view name) {
  if (value.is_number()) {
    const double d = value.get<double>();
    // A non-finite number falls through to the refusal below.
    if (std::isfinite(d)) return d;
  } else if (value.is_string()) {
    if (const auto d = parseDecimal(value.get_ref<const std::string&>())) return *d;
  }
  refuse(name, "a number");
}

bool readFlag(const Json& value, std::string_view name) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    const double d = value.get<double>();
    if (std::isfinite(d)) return d != 0;
  }
  if (value.is_string()) {
    const std::string t = text::lowerAscii(text::trim(value.get<std::string>()));
    if (t == "1" || t == "true") return true;
    // Text that is empty after trimming counts as false, not as an error.
    if (t == "0" || t == "false" || t.empty()) return false;
  }
  refuse(name, "true or false");
}

std::string readText(const Json& value, std::string_view name, std::size_t maxChars) {
  std::string out;
  if (value.is_string()) {
    out = value.get<std::string>();
  } else if (value.is_number_integer() || value.is_number_unsigned()) {
    out = value.dump();
  } else if (value.is_number_float()) {
    out = value.dump();
  } else {
    refuse(name, "text");
  }
  // The limit also selects the unit: exactly kLongTextLimit counts bytes, any other value counts
  // characters, so a two-byte letter counts once.
  const std::size_t length = maxChars == kLongTextLimit ? out.size() : text::charCount(out);
  if (length > maxChars) {
    throw CommandError(400, std::string(name) + " is too long (at most " + std::to_string(maxChars) +
                                (maxChars == kLongTextLimit ? " bytes)" : " characters)"));
  }
  return out;
}

namespace field {
void requireObject(const Json& value, std::string_view name) {
  if (!value.is_object()) throw CommandError(400, std::string(name) + " must be an object");
}
}  // namespace field

}  // namespace tradevane::ipc
