/*
 * Reads tables of a SQLite file into JSON rows over a private connection that is locked down
 * before any table is read. The constructor opens and restricts it, and from then on the
 * authorizer judges each statement as it is prepared. rows() and dump() both end in read(), which
 * takes each row through masking, cutting and the byte budget, in that order. dump() shares one
 * budget and one read transaction among all tables, while rows() has a budget for its single
 * table. SQLite errors surface as DbError.
 */
#include "core/admin/dbtool.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "db/database.h"
#include "db/database_service.h"
#include "db/result_budget.h"
#include "ipc/router.h"

namespace tradevane::admin {
namespace {

using Json = nlohmann::ordered_json;

// How long a read waits for a lock held by another connection before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;

bool nameIs(const char* name, const char* expected) { return name && strcasecmp(name, expected) == 0; }

// Only what the explorer itself runs: reading, the column listing, and the
// read transaction of the dump. Everything else (writes, ATTACH, other
// pragmas, extension loading) is refused at prepare time.
int readOnly(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_TRANSACTION:
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      // For a function the name comes in the second argument; the first is null.
      return nameIs(arg2, "fts3_tokenizer") || nameIs(arg2, "load_extension") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
      // query_only may be set to 1 but not to anything else, so a later statement cannot switch it
      // off.
      return nameIs(arg1, "table_info") || (nameIs(arg1, "query_only") && nameIs(arg2, "1")) ? SQLITE_OK
                                                                                               : SQLITE_DENY;
    default:
      return SQLITE_DENY;
  }
}

// Reads the error from the connection, so call it before another call there replaces it.
[[noreturn]] void fail(sqlite3* conn) { throw db::DbError(sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)); }

struct Stmt {
  sqlite3_stmt* handle = nullptr;
  Stmt(sqlite3* conn, const std::string& sql) {
    // A failed prepare leaves handle null, so nothing leaks although the destructor does not run
    // after this throw.
    if (sqlite3_prepare_v2(conn, sql.c_str(), static_cast<int>(sql.size()), &handle, nullptr) != SQLITE_OK) {
      fail(conn);
    }
  }
  ~Stmt() { sqlite3_finalize(handle); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

bool stepRow(sqlite3* conn, sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(conn);
}

void run(sqlite3* conn, const char* sql) {
  Stmt st(conn, sql);
  while (stepRow(conn, st.handle)) {
  }
}

// Doubles inner quotes, so a"b becomes "a""b" and a table name cannot end the identifier early.
std::string quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char ch : identifier) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

std::string columnText(sqlite3_stmt* stmt, int column) {
  // The text is fetched before its length, since the fetch may convert the value and change its
  // byte count. Taking the length from SQLite also keeps text with embedded zero bytes whole.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// The value as stored (a text whole: it is masked before it is cut). A blob is
// described rather than sent byte by byte: the screen shows values as text,
// and a stored image would swamp it.
Json valueOf(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
      return columnText(stmt, column);
    case SQLITE_BLOB:
      return "(blob, " + std::to_string(sqlite3_column_bytes(stmt, column)) + " bytes)";
    default:
      return nullptr;
  }
}

// Ends the dump's read transaction however the dump ends.
struct ReadTransaction {
  sqlite3* conn;
  // BEGIN alone takes no snapshot; the first read after it does, and later reads see that same
  // state.
  explicit ReadTransaction(sqlite3* c) : conn(c) { run(conn, "BEGIN"); }
  // Uses sqlite3_exec and not run(), which throws: a destructor may be running while another
  // exception unwinds.
  ~ReadTransaction() { sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr); }
};

// 4993000 -> "4,993,000".
std::string withThousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 4993000 at i = 1 (six
    // left) and i = 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string cutCell(const std::string& text) {
  // Spares most cells the count of characters. A text of 7,001 characters goes on to keep 7,000
  // and ends "… 1 more character".
  if (text.size() <= kCellChars) return text;  // bytes never fewer than characters
  const std::size_t total = text::charCount(text);
  if (total <= kCellChars) return text;
  const std::size_t left = total - kCellChars;
  return text::firstChars(text, kCellChars) + "… " + withThousands(left) +
         (left == 1 ? " more character" : " more characters");
}

DbTool DbTool::forPos(db::DatabaseService& databases) {
  // get() comes first so that the file is loaded and migrated before this connection opens it.
  return DbTool(databases.get()->path(), databases.consoleLimits().maxBytes);
}

DbTool::DbTool(const std::filesystem::path& file, std::size_t maxBytes) : maxBytes_(maxBytes) {
  std::string name = file.string();
  // SQLite may read a leading "file:" as a URI with options; "./file:x.db" can only be a path.
  if (name.rfind("file:", 0) == 0) name = "./" + name;  // a file name, never a URI
  if (sqlite3_open_v2(name.c_str(), &conn_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    // The handle is null only when SQLite could not allocate it; otherwise it carries the error
    // and must be closed even though the open failed.
    const int code = conn_ ? sqlite3_extended_errcode(conn_) : SQLITE_NOMEM;
    const std::string message = conn_ ? sqlite3_errmsg(conn_) : "out of memory";
    sqlite3_close_v2(conn_);
    conn_ = nullptr;
    throw db::DbError(code, message);
  }
  try {
    sqlite3_extended_result_codes(conn_, 1);
    sqlite3_busy_timeout(conn_, kBusyTimeoutMs);
    int now = -1;
    for (const auto& [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                        std::pair{SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
                                        std::pair{SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0}}) {
      // The setting is read back through now, so an option that was accepted but did not take
      // effect also stops the explorer from opening.
      if (sqlite3_db_config(conn_, option, value, &now) != SQLITE_OK || now != value) {
        throw db::DbError(SQLITE_MISUSE, "cannot harden the explorer's connection");
      }
    }
    run(conn_, "PRAGMA query_only = 1");
    if (sqlite3_set_authorizer(conn_, readOnly, nullptr) != SQLITE_OK) fail(conn_);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the connection is closed here.
    sqlite3_close_v2(conn_);
    conn_ = nullptr;
    throw;
  }
}

DbTool::~DbTool() { sqlite3_close_v2(conn_); }

std::vector<std::string> DbTool::tables() {
  // The escape makes the underscore literal. Unescaped it matches any character, and a table named
  // sqlitedata would be hidden too.
  Stmt st(conn_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  std::vector<std::string> out;
  while (stepRow(conn_, st.handle)) out.push_back(columnText(st.handle, 0));
  return out;
}

TableRows DbTool::rows(const std::string& table, std::size_t limit) {
  const auto known = tables();
  // An exact, case-sensitive match, stricter than SQLite's own lookup; sqlite_master and other
  // internal tables are unknown here as well.
  if (std::find(known.begin(), known.end(), table) == known.end()) {
    throw ipc::CommandError(404, "Unknown table: " + table + ".");
  }
  db::ResultBudget budget(maxBytes_);
  return read(table, limit, budget);
}

std::vector<TableRows> DbTool::dump() {
  // Declared first so it is destroyed last, after the statements of every read are finalized.
  ReadTransaction snapshot(conn_);
  db::ResultBudget budget(maxBytes_);
  std::vector<TableRows> out;
  for (const std::string& table : tables()) out.push_back(read(table, kRowsDumped, budget));
  return out;
}

TableRows DbTool::read(const std::string& table, std::size_t limit, db::ResultBudget& budget) {
  TableRows out;
  out.table = table;
  {
    // Columns 1 and 2 of table_info are the name and the declared type. They are read before any
    // row, so a table gets its columns even when the budget is spent.
    Stmt info(conn_, "PRAGMA main.table_info(" + quoted(table) + ")");
    while (stepRow(conn_, info.handle)) out.columns.push_back({columnText(info.handle, 1), columnText(info.handle, 2)});
  }
  // The name is one sqlite_master gave, quoted as an identifier; one row more
  // than asked tells whether the table was cut.
  Stmt st(conn_, "SELECT * FROM main." + quoted(table) + " LIMIT " + std::to_string(limit + 1));
  const int columns = sqlite3_column_count(st.handle);
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) {
    const char* n = sqlite3_column_name(st.handle, c);
    names.emplace_back(n ? n : "");
  }
  const SecretMask mask(names);
  while (stepRow(conn_, st.handle)) {
    // With limit 200 the query asks for 201 rows: a 201st sets truncated, while a table of exactly
    // 200 ends the loop normally. An empty table is not marked truncated even when the budget is
    // spent.
    if (out.rows.size() == limit || budget.spent()) {
      out.truncated = true;
      break;
    }
    Json row = Json::object();
    for (int c = 0; c < columns; ++c) row[names[c]] = valueOf(st.handle, c);
    mask.apply(row);
    for (auto& value : row) {
      if (value.is_string()) value = cutCell(value.get_ref<const std::string&>());
    }
    // Measured after masking and cutting, so the budget counts what is sent and not what is
    // stored. The row that does not fit is left out whole.
    if (!budget.take(db::ResultBudget::rowSize(row))) {
      out.truncated = true;
      break;
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace tradevane::admin
