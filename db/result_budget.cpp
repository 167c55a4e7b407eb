/*
 * Estimates how many bytes a table row takes as JSON and counts the estimates against a cap. The
 * two sizing functions keep no state and use the same charges, whether the row is still in a
 * statement or already read. The caller passes their result to take, which alone changes the
 * running total.
 */
#include "db/result_budget.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace tradevane::db {

namespace {
constexpr std::size_t kOtherValue = 24;
constexpr std::size_t kNameOverhead = 4;  // "name":,
}  // namespace

std::size_t ResultBudget::rowSize(sqlite3_stmt* stmt, int columns) {
  std::size_t size = 2;  // {}
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    size += (name ? std::char_traits<char>::length(name) : 0) + kNameOverhead;
    // The type first: asking a number's size would convert it to text.
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_TEXT:
        size += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)) + 2;
        break;
      case SQLITE_BLOB:
        size += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)) * 4 + 2;  // byte values: "255,"
        break;
      default:
        size += kOtherValue;
    }
  }
  return size;
}

std::size_t ResultBudget::rowSize(const nlohmann::ordered_json& row) {
  std::size_t size = 2;
  for (auto it = row.begin(); it != row.end(); ++it) {
    size += it.key().size() + kNameOverhead;
    const auto& value = it.value();
    if (value.is_string()) {
      size += value.get_ref<const std::string&>().size() + 2;
    } else if (value.is_array()) {
      size += value.size() * 4 + 2;
    } else {
      size += kOtherValue;
    }
  }
  return size;
}

bool ResultBudget::take(std::size_t size) {
  // Compares with the room left rather than adding first, so a huge size cannot wrap round. With a
  // cap of 100 and 70 counted, 30 still fits and 31 spends the budget.
  if (spent_ || size > maxBytes_ - std::min(bytes_, maxBytes_)) {
    spent_ = true;
    return false;
  }
  bytes_ += size;
  return true;
}

}  // namespace tradevane::db
