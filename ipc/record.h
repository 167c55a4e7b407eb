#pragma once
// The record layer: how a field of a command's arguments or result is read
// and written, one way everywhere.
//
// Kinds, chosen by the C++ type of the field:
//   std::int64_t            an id: a whole positive number, sent as a number or
//                           as digits ("7"); "7; DROP TABLE", "", 0, -1 and 1.5
//                           are refused
//   int                     a whole number (lengths, positions)
//   double                  a decimal: a finite number, or text read by the
//                           strict decimal parser ("12abc", "inf", "1e400" refused)
//   bool                    a flag: true/false, 1/0, "1"/"0", "true"/"false"
//   std::string             a text of at most kTextLimit characters; a number
//                           sent for a text becomes its digits
//   LongText                a text of at most kLongTextLimit bytes (images as data URLs)
//   std::optional<T>        absent, null (and "" for ids and decimals) is none
//   std::vector<T>          a list of the above or of records
//   records                 any struct declared with TV_RECORD
// An absent or null field keeps the struct's default; a field of the wrong
// kind is a 400 naming it.
//
// TV_RECORD(Type, field, ...) at namespace scope, in Type's namespace, maps
// Type to and from ipc::Json (ordered) with the fields in the order given.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/router.h"

namespace tradevane::ipc {

inline constexpr std::size_t kTextLimit = 4000;                  // characters
inline constexpr std::size_t kLongTextLimit = 8 * 1024 * 1024;  // bytes

// A text that may be long (a logo as a data URL). Everything else about it is
// an optional string.
struct LongText : std::optional<std::string> {
  using std::optional<std::string>::optional;
  using std::optional<std::string>::operator=;
  LongText(std::optional<std::string> other) : std::optional<std::string>(std::move(other)) {}
};

// The readers; each throws CommandError(400, "<name> must be ...").
std::int64_t readId(const Json& value, std::string_view name);
int readWhole(const Json& value, std::string_view name);
double readDecimal(const Json& value, std::string_view name);
bool readFlag(const Json& value, std::string_view name);
std::string readText(const Json& value, std::string_view name, std::size_t maxChars = kTextLimit);

// Whether a field counts as not given: absent, null, or (for ids and
// decimals, which forms send as "") empty text.
bool absent(const Json& record, std::string_view name);
bool blank(const Json& value);

namespace field {

void requireObject(const Json& value, std::string_view name);

// Reading one field of a record into its member.
inline void read(const Json& v, std::string_view n, std::int64_t& out) { out = readId(v, n); }
inline void read(const Json& v, std::string_view n, int& out) { out = readWhole(v, n); }
inline void read(const Json& v, std::string_view n, double& out) { out = readDecimal(v, n); }
inline void read(const Json& v, std::string_view n, bool& out) { out = readFlag(v, n); }
inline void read(const Json& v, std::string_view n, std::string& out) { out = readText(v, n); }
inline void read(const Json& v, std::string_view n, LongText& out) { out = readText(v, n, kLongTextLimit); }
template <class T>
void read(const Json& v, std::string_view n, std::optional<T>& out);
template <class T>
void read(const Json& v, std::string_view n, std::vector<T>& out);
template <class T, class = decltype(from_json(std::declval<const Json&>(), std::declval<T&>()))>
void read(const Json& v, std::string_view n, T& out) {
  requireObject(v, n);
  from_json(v, out);
}

template <class T>
void read(const Json& v, std::string_view n, std::optional<T>& out) {
  if (v.is_null() || ((std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) && blank(v))) {
    out.reset();
    return;
  }
  T value{};
  read(v, n, value);
  out = std::move(value);
}

template <class T>
void read(const Json& v, std::string_view n, std::vector<T>& out) {
  if (!v.is_array()) throw CommandError(400, std::string(n) + " must be a list");
  out.clear();
  out.reserve(v.size());
  for (const Json& item : v) {
    T value{};
    read(item, n, value);
    out.push_back(std::move(value));
  }
}

// A member of a record: absent or null keeps the default.
template <class T>
void get(const Json& record, const char* name, T& out) {
  const auto it = record.find(name);
  if (it == record.end() || it->is_null()) return;
  // Forms send an empty number field as "": it keeps the default (0).
  if constexpr (std::is_same_v<T, double>) {
    if (blank(*it)) return;
  }
  read(*it, name, out);
}

// Writing: optionals as null when empty, lists as arrays, records nested.
template <class T>
Json write(const T& value) {
  return Json(value);
}
template <class T>
Json write(const std::optional<T>& value) {
  return value ? write(*value) : Json(nullptr);
}
inline Json write(const LongText& value) { return value ? Json(*value) : Json(nullptr); }
template <class T>
Json write(const std::vector<T>& values) {
  Json out = Json::array();
  for (const T& v : values) out.push_back(write(v));
  return out;
}

// Appends without the lookup of operator[]: record fields are distinct, and
// long lists (the stock list) are built from many records.
template <class T>
void put(Json& record, const char* name, const T& value) {
  record.get_ref<Json::object_t&>().emplace_back(name, write(value));
}

}  // namespace field

// A named argument that must be present and hold a record.
template <class T>
T recordArg(const Json& args, const char* name) {
  const Json& value = requireArg(args, name);
  field::requireObject(value, name);
  T out{};
  from_json(value, out);
  return out;
}

// An optional named argument of any kind: the default when absent or null.
template <class T>
T optionalArg(const Json& args, const char* name, T fallback = T{}) {
  if (args.is_object()) field::get(args, name, fallback);
  return fallback;
}

// The whole argument object read as a record over the defaults already in
// `out`; each of `required` must be present and not null.
template <class T>
void readArgs(const Json& args, T& out, std::initializer_list<const char*> required = {}) {
  field::requireObject(args, "the arguments");
  for (const char* name : required) {
    if (!args.contains(name) || args.at(name).is_null()) throw CommandError(400, std::string("missing argument: ") + name);
  }
  from_json(args, out);
}

// A named argument that must be present, of any kind.
template <class T>
T requiredArg(const Json& args, const char* name) {
  const Json& value = requireArg(args, name);
  if (value.is_null()) throw CommandError(400, std::string("missing argument: ") + name);
  T out{};
  field::read(value, name, out);
  return out;
}

// A list of records (or values) as the wire carries it.
template <class T>
Json toJsonList(const std::vector<T>& rows) {
  return field::write(rows);
}

}  // namespace tradevane::ipc

#define TV_RECORD_PUT_(f) ::tradevane::ipc::field::put(j, #f, r.f);
#define TV_RECORD_GET_(f) ::tradevane::ipc::field::get(j, #f, r.f);
#define TV_RECORD(Type, ...)                                                                       \
  [[maybe_unused]] inline void to_json(::tradevane::ipc::Json& j, const Type& r) {                 \
    j = ::tradevane::ipc::Json::object();                                                          \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TV_RECORD_PUT_, __VA_ARGS__))                         \
  }                                                                                                \
  [[maybe_unused]] inline void from_json(const ::tradevane::ipc::Json& j, Type& r) {               \
    ::tradevane::ipc::field::requireObject(j, "record");                                           \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TV_RECORD_GET_, __VA_ARGS__))                         \
  }
