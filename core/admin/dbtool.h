#pragma once
// The read-only database explorer for support work. It reads pos.db through a
// connection of its own, opened read-only with query_only set and an
// authorizer that lets only reads through, so nothing it is asked can change
// the file, whatever the program's own connection allows.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace tradevane::admin {

inline constexpr std::size_t kRowsShown = 200;   // one table on the screen
inline constexpr std::size_t kRowsDumped = 1000;  // each table of the dump

// Values of columns whose name says they hold a secret are shown as this.
inline constexpr const char* kMasked = "••••••";

struct DbColumn {
  std::string name;
  std::string type;
};

struct TableRows {
  std::string table;
  std::vector<DbColumn> columns;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();  // name -> value, in column order
  bool truncated = false;  // the table holds more rows than were read
};

// Whether a column's values are secrets (passwords, keys, tokens).
bool isSecretColumn(const std::string& name);

class DbTool {
 public:
  // Throws when the file cannot be opened read-only.
  explicit DbTool(const std::filesystem::path& file);
  ~DbTool();
  DbTool(const DbTool&) = delete;
  DbTool& operator=(const DbTool&) = delete;

  // The tables of sqlite_master, without SQLite's own, in the order stored.
  std::vector<std::string> tables();
  // At most `limit` rows of an existing table, unordered. Any other name is
  // refused (404 "Unknown table: <name>.") before a statement names it.
  TableRows rows(const std::string& table, std::size_t limit);
  // Every table, each capped at kRowsDumped, read in one snapshot.
  std::vector<TableRows> dump();

  // The explorer's own connection, for checks of its read-only state.
  sqlite3* handle() { return conn_; }

 private:
  TableRows read(const std::string& table, std::size_t limit);
  sqlite3* conn_ = nullptr;
};

}  // namespace tradevane::admin
