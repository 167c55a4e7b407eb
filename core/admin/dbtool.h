#pragma once
// The read-only database explorer for support work, and the reader of the
// diagnostics dump. It reads pos.db through a connection of its own, opened
// read-only with query_only set and an authorizer that lets only reads
// through, so nothing it is asked can change the file, whatever the program's
// own connection allows, and the program's connection never waits for it.
//
// What it answers is bounded: rows per table, characters per cell (a longer
// text is cut and says how much was left out), and the bytes of the whole
// answer, with the SQL console's byte cap. Secrets are masked (secret_mask.h)
// before a cell is cut.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/admin/secret_mask.h"

struct sqlite3;

namespace tradevane::db {
class DatabaseService;
class ResultBudget;
}  // namespace tradevane::db

namespace tradevane::admin {

inline constexpr std::size_t kRowsShown = 200;   // one table on the screen
inline constexpr std::size_t kRowsDumped = 1000;  // each table of the dump
inline constexpr std::size_t kCellChars = 7000;   // characters of a text cell shown

// A text of more than kCellChars characters: its first kCellChars and
// "… 4,993,000 more characters". Characters are code points; none is split.
std::string cutCell(const std::string& text);

struct DbColumn {
  std::string name;
  std::string type;
};

struct TableRows {
  std::string table;
  std::vector<DbColumn> columns;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();  // name -> value, in column order
  bool truncated = false;  // the table holds more rows than were sent (row limit or byte cap)
};

class DbTool {
 public:
  // Throws when the file cannot be opened read-only. maxBytes caps each answer.
  DbTool(const std::filesystem::path& file, std::size_t maxBytes);
  // The program's pos.db (loaded, so migrated, first), each answer capped at
  // the SQL console's byte cap.
  static DbTool forPos(db::DatabaseService& databases);
  ~DbTool();
  DbTool(const DbTool&) = delete;
  DbTool& operator=(const DbTool&) = delete;

  // The tables of sqlite_master, without SQLite's own, in the order stored.
  std::vector<std::string> tables();
  // At most `limit` rows of an existing table, unordered, within the byte
  // cap. Any other name is refused (404 "Unknown table: <name>.") before a
  // statement names it.
  TableRows rows(const std::string& table, std::size_t limit);
  // Every table, each capped at kRowsDumped, read in one snapshot; the byte
  // cap holds for the whole dump, so once it is reached the later tables list
  // their columns and no rows.
  std::vector<TableRows> dump();

  // The explorer's own connection, for checks of its read-only state.
  sqlite3* handle() { return conn_; }

 private:
  TableRows read(const std::string& table, std::size_t limit, db::ResultBudget& budget);
  sqlite3* conn_ = nullptr;
  std::size_t maxBytes_;
};

}  // namespace tradevane::admin
