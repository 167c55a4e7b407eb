#include "db/database_service.h"

#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <system_error>

#include <sqlite3.h>

#include "db/result_budget.h"
#include "db/sqlite_detail.h"
#include "ipc/call_context.h"
#include "ipc/router.h"

namespace tradevane::db {

namespace {

// ---------------------------------------------------------------------------
// Connection strings

struct ConnectionTarget {
  std::string file;  // relative to the configuration folder
};

// Every refusal here is the caller's mistake (400).
ConnectionTarget parseConnection(const std::string& connection) {
  const auto colon = connection.find(':');
  if (colon == std::string::npos) throw ipc::CommandError(400, "Couldn't parse the connection string for DB!");
  const std::string scheme = connection.substr(0, colon);
  if (scheme != "sqlite") throw ipc::CommandError(400, "unsupported database scheme: " + scheme);
  ConnectionTarget target{connection.substr(colon + 1)};
  if (target.file.empty()) throw ipc::CommandError(400, "Couldn't parse the connection string for DB!");
  // The file must stay inside the configuration folder: an absolute name
  // would replace the folder when joined, and ".." would climb out of it.
  const std::filesystem::path relative(target.file);
  bool escapes = relative.is_absolute() || relative.has_root_name() || relative.has_root_directory();
  for (const auto& part : relative) escapes = escapes || part == "..";
  if (escapes) throw ipc::CommandError(400, "database file must lie inside the app config dir: " + target.file);
  return target;
}

// A name as it may appear in a message: control characters (a NUL, a line
// break) are shown as '?' rather than passed on.
std::string printable(const std::string& text) {
  std::string out = text.substr(0, 200);
  for (auto& ch : out) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  }
  return out;
}

// Creates the missing folders of dir, each readable by the owner only.
// Folders that already exist are left as they are: --data-dir may name a
// folder the user shares on purpose.
bool makePrivateDirectories(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir && !makePrivateDirectories(parent)) return false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(dir, ec);
}

// ---------------------------------------------------------------------------
// Console limits

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string durationText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return plural(limit.count() / 1000, "second", "seconds");
  return std::to_string(limit.count()) + " ms";
}

std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return plural(static_cast<std::int64_t>(bytes), "byte", "bytes");
}

// The progress handler of one console call: stops the statement running when
// the call is past its time limit or its caller has gone, so nothing keeps
// pos.db busy for a caller that will never read the answer.
class ConsoleWatch {
 public:
  ConsoleWatch(sqlite3* conn, std::chrono::milliseconds limit)
      : conn_(conn), limit_(limit), deadline_(Clock::now() + limit), nextCallerCheck_(Clock::now()) {
    sqlite3_progress_handler(conn_, kOpsBetweenChecks, &ConsoleWatch::check, this);
  }
  ~ConsoleWatch() { disarm(); }
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;

  // Business statements on this connection run without the console's limits.
  void disarm() {
    if (conn_) sqlite3_progress_handler(conn_, 0, nullptr, nullptr);
    conn_ = nullptr;
  }

  // Why the call was stopped; empty when it was not.
  const std::string& stopReason() const { return reason_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kOpsBetweenChecks = 1000;
  // The caller check may cost a system call; the clock costs next to nothing.
  static constexpr std::chrono::milliseconds kCallerCheckEvery{50};

  static int check(void* self) { return static_cast<ConsoleWatch*>(self)->shouldStop() ? 1 : 0; }

  bool shouldStop() {
    if (!reason_.empty()) return true;
    const auto now = Clock::now();
    if (now >= deadline_) {
      reason_ = "The query ran longer than " + durationText(limit_) +
                " and was stopped; add a LIMIT or narrow the query.";
    } else if (now >= nextCallerCheck_) {
      nextCallerCheck_ = now + kCallerCheckEvery;
      if (ipc::callerGone()) reason_ = "The query was stopped because its caller went away.";
    }
    return !reason_.empty();
  }

  sqlite3* conn_;
  std::chrono::milliseconds limit_;
  Clock::time_point deadline_;
  Clock::time_point nextCallerCheck_;
  std::string reason_;
};

// The console's caps on a select's answer, checked before a row that does
// not fit is converted.
class ConsoleBudget {
 public:
  explicit ConsoleBudget(const ConsoleLimits& limits) : limits_(limits), bytes_(limits.maxBytes) {}

  void take(sqlite3_stmt* stmt, int columns) {
    if (rows_ >= limits_.maxRows) {
      throw ipc::CommandError(400, "The result has more than " + std::to_string(limits_.maxRows) +
                                       " rows; add a LIMIT to the query.");
    }
    if (!bytes_.take(ResultBudget::rowSize(stmt, columns))) {
      throw ipc::CommandError(400, "The result is larger than " + sizeText(limits_.maxBytes) +
                                       "; add a LIMIT to the query or select fewer columns.");
    }
    ++rows_;
  }

 private:
  const ConsoleLimits& limits_;
  ResultBudget bytes_;
  std::size_t rows_ = 0;
};

// The console's view of a failure: errors in the SQL it was given and in its
// values are the caller's (400) with their texts unchanged; a stop by the
// watch says why in plain words.
[[noreturn]] void rethrowForConsole(const ConsoleWatch& watch) {
  try {
    throw;
  } catch (const DbError& e) {
    if ((e.code() & 0xff) == SQLITE_INTERRUPT && !watch.stopReason().empty()) {
      throw ipc::CommandError(400, watch.stopReason());
    }
    if ((e.code() & 0xff) == SQLITE_ERROR) throw e.withStatus(400);
    throw;
  } catch (const ParameterError& e) {
    throw ipc::CommandError(400, e.what());
  }
}

// ---------------------------------------------------------------------------
// Values from the wire

Value valueFromJson(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return nullptr;
    case Json::value_t::boolean:
      return std::int64_t{value.get<bool>() ? 1 : 0};
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
      return static_cast<double>(u);
    }
    case Json::value_t::number_float:
      // An INTEGER column turns a whole 5.0 into 5 by itself.
      return value.get<double>();
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::binary: {
      const auto& bin = value.get_binary();
      return Bytes(bin.begin(), bin.end());
    }
    case Json::value_t::array: {
      // A list of byte values is what select answers for a BLOB; take it back as one.
      Bytes bytes;
      bytes.reserve(value.size());
      for (const auto& item : value) {
        if (!item.is_number_integer()) return value.dump();
        const auto b = item.get<std::int64_t>();
        if (b < 0 || b > 255) return value.dump();
        bytes.push_back(static_cast<std::uint8_t>(b));
      }
      return bytes;
    }
    default:
      return value.dump();  // an object: stored as its JSON text
  }
}

std::vector<Value> valuesFromJson(const Json& values) {
  std::vector<Value> out;
  if (values.is_null()) return out;
  if (!values.is_array()) throw ipc::CommandError(400, "argument values must be a list");
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(valueFromJson(value));
  return out;
}

// ---------------------------------------------------------------------------
// Dates and times: checked, then handed back in their stored text form.

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ == text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool takeAny(std::string_view chars) {
    if (pos_ < text_.size() && chars.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Exactly n digits.
  bool number(int n, int& out) {
    if (pos_ + static_cast<std::size_t>(n) > text_.size()) return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const char c = text_[pos_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos_ += static_cast<std::size_t>(n);
    out = v;
    return true;
  }
  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool readDate(Cursor& c) {
  int y, m, d;
  if (!c.number(4, y) || !c.take('-') || !c.number(2, m) || !c.take('-') || !c.number(2, d)) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  const int limit = kDays[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
  return d <= limit;
}

// HH:MM[:SS[.fraction]] then an optional zone (Z, +HH:MM, +HHMM, +HH).
bool readTime(Cursor& c) {
  int h, mi, s;
  if (!c.number(2, h) || !c.take(':') || !c.number(2, mi)) return false;
  if (h > 23 || mi > 59) return false;
  if (c.take(':')) {
    if (!c.number(2, s) || s > 59) return false;
    if (c.take('.') && !c.digits()) return false;
  }
  if (c.takeAny("Zz")) return true;
  if (c.takeAny("+-")) {
    int zh, zm = 0;
    if (!c.number(2, zh) || zh > 23) return false;
    if (c.take(':')) {
      if (!c.number(2, zm)) return false;
    } else {
      c.number(2, zm);
    }
    if (zm > 59) return false;
  }
  return true;
}

enum class DateKind { Date, Time, DateTime };

bool validDateText(std::string_view text, DateKind kind) {
  Cursor c(text);
  if (kind == DateKind::Time) return readTime(c) && c.atEnd();
  if (!readDate(c)) return false;
  if (c.atEnd()) return true;
  // A moment with its time part is still readable as a date.
  if (!c.takeAny("T ")) return false;
  return readTime(c) && c.atEnd();
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
}

// A moment stored as a number: whole numbers are Unix seconds, others a
// Julian day number (what SQLite's julianday() gives).
Json dateFromNumber(double unixSeconds, DateKind kind) {
  if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 253402300799.0) return nullptr;
  const auto whole = static_cast<std::int64_t>(std::floor(unixSeconds));
  const std::int64_t days = (whole >= 0 ? whole : whole - 86399) / 86400;
  const std::int64_t secs = whole - days * 86400;
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  if (y < 0 || y > 9999) return nullptr;
  char buf[32];
  if (kind == DateKind::Date) {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", y, m, d, static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  }
  return std::string(buf);
}

// ---------------------------------------------------------------------------
// Column conversion

enum class Kind { Stored, Boolean, Date, Time, DateTime, Unsupported };

// The declared type decides how a value is read. Types that SQLite stores as
// they come (its integer, text, blob, real and numeric families, and JSON,
// which pos.db declares for audit_logs.payload) answer the stored value; flags
// and dates are interpreted.
Kind kindOf(std::string_view declared) {
  std::string base = text::upperAscii(std::string(declared));
  if (const auto paren = base.find('('); paren != std::string::npos) base.resize(paren);
  while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
  while (!base.empty() && std::isspace(static_cast<unsigned char>(base.front()))) base.erase(base.begin());
  if (base.empty()) return Kind::Stored;
  if (base == "BOOLEAN" || base == "BOOL") return Kind::Boolean;
  if (base == "DATE") return Kind::Date;
  if (base == "TIME") return Kind::Time;
  if (base == "DATETIME" || base == "TIMESTAMP") return Kind::DateTime;
  const auto has = [&](const char* part) { return base.find(part) != std::string::npos; };
  if (has("INT") || has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || has("REAL") || has("FLOA") ||
      has("DOUB") || base == "NUMERIC" || base == "DECIMAL" || base == "JSON") {
    return Kind::Stored;
  }
  return Kind::Unsupported;
}

Json storedValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      return std::string(text ? text : "", static_cast<std::size_t>(size));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      Json bytes = Json::array();
      for (int i = 0; i < size; ++i) bytes.push_back(data[i]);
      return bytes;
    }
    default:
      return nullptr;
  }
}

Json booleanValue(sqlite3_stmt* stmt, int column) {
  const std::optional<bool> flag = detail::storedFlag(stmt, column);
  return flag ? Json(*flag) : Json(nullptr);
}

Json dateValue(sqlite3_stmt* stmt, int column, DateKind kind) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_TEXT: {
      Json text = storedValue(stmt, column);
      return validDateText(text.get_ref<const std::string&>(), kind) ? text : Json(nullptr);
    }
    case SQLITE_INTEGER:
      if (kind == DateKind::Time) return nullptr;
      return dateFromNumber(static_cast<double>(sqlite3_column_int64(stmt, column)), kind);
    case SQLITE_FLOAT:
      if (kind == DateKind::Time) return nullptr;
      return dateFromNumber((sqlite3_column_double(stmt, column) - 2440587.5) * 86400.0, kind);
    default:
      return nullptr;
  }
}

Json columnValue(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return nullptr;
  const char* declared = sqlite3_column_decltype(stmt, column);
  switch (kindOf(declared ? declared : "")) {
    case Kind::Stored:
      return storedValue(stmt, column);
    case Kind::Boolean:
      return booleanValue(stmt, column);
    case Kind::Date:
      return dateValue(stmt, column, DateKind::Date);
    case Kind::Time:
      return dateValue(stmt, column, DateKind::Time);
    case Kind::DateTime:
      return dateValue(stmt, column, DateKind::DateTime);
    case Kind::Unsupported:
      break;
  }
  throw std::runtime_error(std::string("unsupported datatype: ") + declared);
}

}  // namespace

// ---------------------------------------------------------------------------

DatabaseService::DatabaseService(std::filesystem::path configDir) : configDir_(std::move(configDir)) {}

DatabaseService::~DatabaseService() = default;

void DatabaseService::registerMigrations(const std::string& connection, std::vector<Migration> migrations) {
  registerKnown(connection);
  std::lock_guard lock(migrationsMutex_);
  pending_[connection] = std::move(migrations);
}

void DatabaseService::registerIndexes(const std::string& connection, std::string script) {
  std::lock_guard lock(migrationsMutex_);
  indexes_[connection] = std::move(script);
}

void DatabaseService::registerKnown(const std::string& connection) {
  std::lock_guard lock(settingsMutex_);
  known_.insert(connection);
}

std::vector<std::string> DatabaseService::knownFiles() const {
  std::lock_guard lock(settingsMutex_);
  std::vector<std::string> files;
  for (const std::string& connection : known_) {
    try {
      files.push_back(parseConnection(connection).file);
    } catch (const ipc::CommandError&) {
      // A name that can never load names no file.
    }
  }
  return files;
}

void DatabaseService::setConsoleLimits(const ConsoleLimits& limits) {
  std::lock_guard lock(settingsMutex_);
  limits_ = limits;
}

ConsoleLimits DatabaseService::consoleLimits() const {
  std::lock_guard lock(settingsMutex_);
  return limits_;
}

void DatabaseService::requireKnown(const std::string& connection) const {
  std::lock_guard lock(settingsMutex_);
  if (known_.count(connection)) return;
  std::string names;
  for (const auto& name : known_) names += (names.empty() ? "" : ", ") + name;
  throw ipc::CommandError(400, "unknown database " + printable(connection) + ": this program loads only " +
                                   (names.empty() ? "registered databases" : names));
}

std::shared_ptr<Database> DatabaseService::lookup(const std::string& connection) {
  std::lock_guard lock(registryMutex_);
  auto it = open_.find(connection);
  return it == open_.end() ? nullptr : it->second;
}

std::string DatabaseService::load(const std::string& connection) {
  const ConnectionTarget target = parseConnection(connection);
  requireKnown(connection);
  if (lookup(connection)) return connection;

  // Held until the runner ends: loads arriving meanwhile wait, then find the
  // connection registered and return without migrating.
  std::lock_guard migrationsLock(migrationsMutex_);
  if (lookup(connection)) return connection;

  std::optional<std::vector<Migration>> migrations;
  if (auto it = pending_.find(connection); it != pending_.end()) {
    migrations = std::move(it->second);
    pending_.erase(it);  // consumed whether the run succeeds or not
  }

  if (configDir_.empty()) throw std::runtime_error("No App config path was found!");
  if (!makePrivateDirectories(configDir_)) throw std::runtime_error("Couldn't create app config dir");

  auto database = std::make_shared<Database>(configDir_ / target.file);
  if (migrations) runMigrations(*database, std::move(*migrations));
  if (auto it = indexes_.find(connection); it != indexes_.end()) database->executeScript(it->second);

  std::lock_guard registryLock(registryMutex_);
  open_[connection] = std::move(database);
  return connection;
}

namespace {

std::string notLoaded(const std::string& connection) { return "database " + printable(connection) + " not loaded"; }

std::shared_ptr<Database> requireLoaded(const std::shared_ptr<Database>& db, const std::string& connection) {
  if (!db) throw ipc::CommandError(400, notLoaded(connection));
  return db;
}

// One console call: the connection is held for the whole script, under the
// watch. A transaction the script opened and did not finish is rolled back
// when it fails, so a refused or stopped call never leaves pos.db locked.
template <class Body>
Json consoleCall(Database& db, const ConsoleLimits& limits, Body&& body) {
  Hold hold(db);
  sqlite3* conn = db.handle();
  const bool startedOutsideTransaction = sqlite3_get_autocommit(conn) != 0;
  ConsoleWatch watch(conn, limits.timeLimit);
  try {
    Json result = body(conn);
    watch.disarm();
    return result;
  } catch (...) {
    watch.disarm();  // or the rollback would be stopped too
    if (startedOutsideTransaction && sqlite3_get_autocommit(conn) == 0) {
      sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    rethrowForConsole(watch);
  }
}

// Runs use on each statement of a script in turn, prepared and bound: "$n"
// means value n in every statement, and a bare "?" counts on through the
// script.
template <class Use>
void forEachStatement(sqlite3* conn, std::string_view script, const std::vector<Value>& bound, Use&& use) {
  std::size_t nextAnonymous = 0;
  while (!script.empty()) {
    detail::StmtGuard guard{detail::prepareNext(conn, script, script)};
    if (!guard.stmt) continue;
    detail::bindPositional(conn, guard.stmt, bound, nextAnonymous);
    use(guard.stmt);
  }
}

}  // namespace

Json DatabaseService::execute(const std::string& connection, const std::string& query, const Json& values) {
  auto db = requireLoaded(lookup(connection), connection);
  const std::vector<Value> bound = valuesFromJson(values);

  return consoleCall(*db, consoleLimits(), [&](sqlite3* conn) {
    std::int64_t rowsAffected = 0;
    forEachStatement(conn, query, bound, [&](sqlite3_stmt* stmt) { rowsAffected += detail::runToEnd(conn, stmt); });
    return Json::array({rowsAffected, sqlite3_last_insert_rowid(conn)});
  });
}

Json DatabaseService::select(const std::string& connection, const std::string& query, const Json& values) {
  auto db = requireLoaded(lookup(connection), connection);
  const std::vector<Value> bound = valuesFromJson(values);
  const ConsoleLimits limits = consoleLimits();

  return consoleCall(*db, limits, [&](sqlite3* conn) {
    Json rows = Json::array();
    ConsoleBudget budget(limits);
    forEachStatement(conn, query, bound, [&](sqlite3_stmt* stmt) {
      const int columns = sqlite3_column_count(stmt);
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        budget.take(stmt, columns);
        Json row = Json::object();
        for (int i = 0; i < columns; ++i) {
          const char* name = sqlite3_column_name(stmt, i);
          row[name ? name : ""] = columnValue(stmt, i);
        }
        rows.push_back(std::move(row));
      }
      if (rc != SQLITE_DONE) detail::throwLast(conn);
    });
    return rows;
  });
}

bool DatabaseService::close(const std::optional<std::string>& connection) {
  std::shared_ptr<Database> closing;
  std::map<std::string, std::shared_ptr<Database>> all;
  {
    std::lock_guard lock(registryMutex_);
    if (!connection) {
      all.swap(open_);
    } else {
      auto it = open_.find(*connection);
      if (it == open_.end()) throw ipc::CommandError(400, notLoaded(*connection));
      closing = std::move(it->second);
      open_.erase(it);
    }
  }
  // The connections close when the last caller still using them lets go.
  return true;
}

std::filesystem::path DatabaseService::fileOf(const std::string& connection) const {
  return configDir_ / parseConnection(connection).file;
}

std::shared_ptr<Database> DatabaseService::get(const std::string& connection) {
  if (auto db = lookup(connection)) return db;
  load(connection);
  return requireLoaded(lookup(connection), connection);
}

// ---------------------------------------------------------------------------

}  // namespace tradevane::db
