#pragma once
// Helpers shared by database.cpp and database_service.cpp; not part of the
// API the business services use.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "db/database.h"

namespace tradevane::db::detail {

// Throws DbError with the connection's last extended code and message.
[[noreturn]] void throwLast(sqlite3* conn);

// Binds one value to a 1-based parameter index.
void bindValue(sqlite3* conn, sqlite3_stmt* stmt, int index, const Value& value);

// Binds every parameter of stmt from values: "$n" and "?n" take values[n-1]
// (a number may repeat), a bare "?" takes values[nextAnonymous++]. Throws
// std::runtime_error when a parameter has no value or a name is not a number.
void bindPositional(sqlite3* conn, sqlite3_stmt* stmt, const std::vector<Value>& values,
                    std::size_t& nextAnonymous);

// Prepares the first statement of sql; rest receives what follows it. stmt is
// null when sql holds only blanks or comments.
sqlite3_stmt* prepareNext(sqlite3* conn, std::string_view sql, std::string_view& rest);

// Steps a statement to the end and answers the rows it changed itself (0 for
// statements that are not INSERT/UPDATE/DELETE).
std::int64_t runToEnd(sqlite3* conn, sqlite3_stmt* stmt);

// A stored BOOLEAN: a number is on unless zero; the text "1" or "true" is on
// and "0" or "false" off, in any case; anything else (NULL, other text, a
// blob) is unreadable and answers nullopt.
std::optional<bool> storedFlag(sqlite3_stmt* stmt, int column);

// Finalizes on scope exit.
struct StmtGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StmtGuard() { sqlite3_finalize(stmt); }
};

}  // namespace tradevane::db::detail
