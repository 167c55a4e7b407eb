#pragma once
// The size of an answer made of table rows, counted as it grows, so that a
// caller can stop before the row that would take it past its cap. The SQL
// console refuses such a result; the database explorer sends the rows that
// fit. Sizes are those of the JSON text, near enough: names and texts by
// their length, a blob by its byte values, any other value as 24 bytes.
#include <cstddef>

#include <nlohmann/json.hpp>

struct sqlite3_stmt;

namespace tradevane::db {

class ResultBudget {
 public:
  explicit ResultBudget(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  // The current row of a statement, sized without converting any value.
  static std::size_t rowSize(sqlite3_stmt* stmt, int columns);
  // A row already read (name -> value).
  static std::size_t rowSize(const nlohmann::ordered_json& row);

  // Counts a row of `size` bytes when it fits. When it does not, the budget is
  // spent: nothing is counted and no later row fits either, so an answer
  // never skips a row for a smaller one after it.
  bool take(std::size_t size);
  bool spent() const { return spent_; }
  std::size_t maxBytes() const { return maxBytes_; }

 private:
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  bool spent_ = false;
};

}  // namespace tradevane::db
