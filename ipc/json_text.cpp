/*
 * Appends single JSON values to a string the caller owns, building a Json value only for text that
 * is not valid UTF-8. Strings are copied in runs between the characters that need escaping;
 * numbers are formatted in a stack buffer first. Commas and brackets are left to the caller.
 */
#include "ipc/json_text.h"

#include <charconv>
#include <cmath>

#include "common/text.h"
#include "ipc/router.h"

namespace tradevane::ipc::jsontext {

void appendString(std::string& out, std::string_view value) {
  if (!tradevane::text::validUtf8(value)) {
    // Rare (a text stored by another program): the library's replacement.
    out += Json(std::string(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the run before the escaped character and restarts after it: for a"b, i is 1, so a is
    // copied and plain becomes 2.
    out.append(value.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        // Only control characters below 0x20 get here: 0x1f gives the digits 1 and f.
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(value.data() + plain, value.size() - plain);
  out += '"';
}

void appendString(std::string& out, const std::optional<std::string_view>& value) {
  if (value) {
    appendString(out, *value);
  } else {
    out += "null";
  }
}

void appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  // to_chars writes no terminating zero, so result.ptr marks the end.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendInt(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace tradevane::ipc::jsontext
