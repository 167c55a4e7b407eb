#pragma once
// Writing JSON text straight into an answer, for the few answers too long to
// build as a Json tree first (the stock list: 100,000 records). The text is
// what Json::dump would give for the same values, less the ".0" of whole
// doubles: invalid UTF-8 is replaced by U+FFFD, non-finite numbers are null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tradevane::ipc::jsontext {

void appendString(std::string& out, std::string_view value);
void appendString(std::string& out, const std::optional<std::string_view>& value);
void appendNumber(std::string& out, double value);
void appendInt(std::string& out, std::int64_t value);
// "name": (with the quotes), for a key known to need no escaping.
inline void appendKey(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

}  // namespace tradevane::ipc::jsontext
