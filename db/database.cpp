#include "db/database.h"

#include <cctype>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <thread>

#include <sqlite3.h>

#include "db/sqlite_detail.h"

namespace tradevane::db {

namespace {

constexpr int kBusyTimeoutMs = 5000;

std::string errorText(int code, const std::string& message) {
  return "error returned from database: (code: " + std::to_string(code) + ") " + message;
}

[[noreturn]] void throwLastOf(sqlite3* conn);

int statusFor(int extendedCode) {
  switch (extendedCode & 0xff) {
    case SQLITE_CONSTRAINT:  // CHECK, UNIQUE, NOT NULL, FOREIGN KEY, RAISE()
    case SQLITE_MISMATCH:    // a non-integer for an INTEGER PRIMARY KEY
    case SQLITE_RANGE:       // a parameter index outside the statement
    case SQLITE_TOOBIG:      // a text or blob past the limit
    case SQLITE_AUTH:        // an action the authorizer refuses
      return 400;
    default:
      return 500;
  }
}

// True while this thread is inside sqlite3_prepare for a statement it was
// given. The authorizer tells a written ATTACH (refused) from the temporary
// database a plain VACUUM attaches for itself while it steps.
thread_local bool preparing = false;

bool nameIs(const char* name, const char* expected) { return name && strcasecmp(name, expected) == 0; }

// Installed on every connection. Business code needs none of what it refuses.
int authorize(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
      // ATTACH and VACUUM INTO would open or create a file wherever the text
      // points; a plain VACUUM attaches a temporary database named "".
      return !preparing && arg1 && *arg1 == '\0' ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      // fts3_tokenizer hands out and takes raw pointers (a bound blob gets
      // past the connection switch); load_extension runs any library.
      return nameIs(arg2, "fts3_tokenizer") || nameIs(arg2, "load_extension") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
      // Reading is fine; setting these would undo the hardening above or put
      // temporary files in any folder.
      if (arg2 && (nameIs(arg1, "writable_schema") || nameIs(arg1, "trusted_schema") ||
                   nameIs(arg1, "temp_store_directory") || nameIs(arg1, "data_store_directory"))) {
        return SQLITE_DENY;
      }
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// Owner-only: pos.db holds the whole business. SQLite gives -wal and -shm the
// mode of the database file when it creates them, so tightening the file right
// after opening covers them; ones left by an earlier run are tightened too.
void tightenMode(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & 0077) != 0) ::chmod(file.c_str(), st.st_mode & 0600);
}

void harden(sqlite3* conn) {
  struct Switch {
    int option;
    int value;
  };
  const Switch switches[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
      {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
      // Functions in views and triggers must be harmless ones: a schema
      // someone else wrote cannot make the program call anything else.
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
  };
  for (const Switch& s : switches) {
    int now = -1;
    if (sqlite3_db_config(conn, s.option, s.value, &now) != SQLITE_OK || now != s.value) {
      throw DbError(SQLITE_MISUSE, "cannot harden the connection (option " + std::to_string(s.option) + ")");
    }
  }
  if (sqlite3_enable_load_extension(conn, 0) != SQLITE_OK) throwLastOf(conn);
  if (sqlite3_set_authorizer(conn, authorize, nullptr) != SQLITE_OK) throwLastOf(conn);
}

// Parses the digits after "$" or "?" of a parameter name; 0 when they are not
// all digits (or there are none).
std::size_t parameterNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return 0;
  std::size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

void throwLastOf(sqlite3* conn) { throw DbError(sqlite3_extended_errcode(conn), sqlite3_errmsg(conn)); }

}  // namespace

DbError::DbError(int extendedCode, const std::string& sqliteMessage)
    : DbError(Formatted{}, extendedCode, errorText(extendedCode, sqliteMessage), statusFor(extendedCode)) {}

DbError::DbError(Formatted, int extendedCode, const std::string& text, int status)
    : ipc::CommandError(status, text), code_(extendedCode) {}

DbError DbError::withStatus(int status) const { return DbError(Formatted{}, code_, what(), status); }

namespace detail {

void throwLast(sqlite3* conn) { throwLastOf(conn); }

void bindValue(sqlite3* conn, sqlite3_stmt* stmt, int index, const Value& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(stmt, index);
  } else if (auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt, index, *i);
  } else if (auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt, index, *d);
  } else if (auto* s = std::get_if<std::string>(&value)) {
    // Explicit length: text may hold NUL bytes.
    rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (auto* b = std::get_if<Bytes>(&value)) {
    // A null pointer would bind NULL; an empty blob stays an empty blob.
    rc = b->empty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                    : sqlite3_bind_blob64(stmt, index, b->data(), b->size(), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) throwLast(conn);
}

void bindPositional(sqlite3* conn, sqlite3_stmt* stmt, const std::vector<Value>& values,
                    std::size_t& nextAnonymous) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int index = 1; index <= count; ++index) {
    const char* rawName = sqlite3_bind_parameter_name(stmt, index);
    std::size_t valueIndex = 0;
    std::string label;
    if (rawName == nullptr) {
      valueIndex = nextAnonymous++;
      label = "? number " + std::to_string(valueIndex + 1);
    } else {
      std::string_view name(rawName);
      std::size_t number = 0;
      if (name.front() == '$' || name.front() == '?') number = parameterNumber(name.substr(1));
      if (number == 0) {
        throw ParameterError("unsupported parameter " + std::string(name) + ": use $1, $2, ... or ?");
      }
      valueIndex = number - 1;
      label = std::string(name);
    }
    if (valueIndex >= values.size()) {
      throw ParameterError("no value for parameter " + label + " (" + std::to_string(values.size()) +
                           (values.size() == 1 ? " value given)" : " values given)"));
    }
    bindValue(conn, stmt, index, values[valueIndex]);
  }
}

sqlite3_stmt* prepareNext(sqlite3* conn, std::string_view sql, std::string_view& rest) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // Lengths past INT_MAX are refused by SQLite itself with SQLITE_TOOBIG.
  const int length = sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
                         ? std::numeric_limits<int>::max()
                         : static_cast<int>(sql.size());
  const char* begin = sql.empty() ? "" : sql.data();
  preparing = true;
  const int rc = sqlite3_prepare_v2(conn, begin, length, &stmt, &tail);
  preparing = false;
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throwLast(conn);
  }
  std::size_t used = tail ? static_cast<std::size_t>(tail - begin) : sql.size();
  // An empty statement (only blanks or comments) yields no handle but still
  // consumes text; stop when nothing was consumed so callers cannot loop.
  rest = used == 0 && stmt == nullptr ? std::string_view() : sql.substr(used);
  return stmt;
}

std::int64_t runToEnd(sqlite3* conn, sqlite3_stmt* stmt) {
  const std::int64_t before = sqlite3_total_changes64(conn);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throwLast(conn);
  // sqlite3_changes keeps the count of the last INSERT/UPDATE/DELETE even
  // after other kinds of statement; an unchanged total means "no rows".
  if (sqlite3_total_changes64(conn) == before) return 0;
  return sqlite3_changes64(conn);
}

std::optional<bool> storedFlag(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column) != 0;
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column) != 0.0;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      std::string word(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
      for (auto& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (word == "TRUE" || word == "1") return true;
      if (word == "FALSE" || word == "0") return false;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Lock: tickets are handed out in arrival order and served one after another;
// the holder may take the lock again without a ticket.

struct Database::LockState {
  std::mutex mutex;
  std::condition_variable turn;
  std::uint64_t nextTicket = 0;
  std::uint64_t serving = 0;
  std::thread::id owner;
  int depth = 0;
};

void Database::lock() {
  std::unique_lock guard(lock_->mutex);
  const auto self = std::this_thread::get_id();
  if (lock_->depth > 0 && lock_->owner == self) {
    ++lock_->depth;
    return;
  }
  const std::uint64_t ticket = lock_->nextTicket++;
  lock_->turn.wait(guard, [&] { return lock_->serving == ticket; });
  lock_->owner = self;
  lock_->depth = 1;
}

void Database::unlock() {
  {
    std::lock_guard guard(lock_->mutex);
    if (--lock_->depth > 0) return;
    lock_->owner = std::thread::id();
    ++lock_->serving;
  }
  lock_->turn.notify_all();
}

Hold::Hold(Database& db) : db_(&db) { db.lock(); }

Hold::Hold(Hold&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

Hold& Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    if (db_) db_->unlock();
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

Hold::~Hold() {
  if (db_) db_->unlock();
}

// ---------------------------------------------------------------------------

Database::Database(const std::filesystem::path& file) : path_(file), lock_(std::make_unique<LockState>()) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  std::string name = file.string();
  // This SQLite reads names starting "file:" as URIs (with their own options):
  // a file name is only ever a file name here.
  if (name.rfind("file:", 0) == 0) name = "./" + name;
  if (sqlite3_open_v2(name.c_str(), &conn_, flags, nullptr) != SQLITE_OK) {
    const int code = conn_ ? sqlite3_extended_errcode(conn_) : SQLITE_NOMEM;
    const std::string message = conn_ ? sqlite3_errmsg(conn_) : "out of memory";
    sqlite3_close_v2(conn_);
    conn_ = nullptr;
    throw DbError(code, message);
  }
  // Before anything is written, so the journal files are created owner-only too.
  for (const char* suffix : {"", "-wal", "-shm"}) tightenMode(name + suffix);
  sqlite3_extended_result_codes(conn_, 1);
  sqlite3_busy_timeout(conn_, kBusyTimeoutMs);
  try {
    harden(conn_);
    executeScript("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  } catch (...) {
    sqlite3_close_v2(conn_);
    conn_ = nullptr;
    throw;
  }
}

Database::~Database() { sqlite3_close_v2(conn_); }

ExecResult Database::execute(std::string_view sql, const std::vector<Value>& values) {
  Statement statement(*this, sql);
  statement.bindAll(values);
  ExecResult result;
  result.rowsAffected = statement.handle() ? detail::runToEnd(conn_, statement.handle()) : 0;
  result.lastInsertId = sqlite3_last_insert_rowid(conn_);
  return result;
}

void Database::executeScript(std::string_view sql) {
  Hold hold(*this);
  std::string_view rest = sql;
  while (!rest.empty()) {
    detail::StmtGuard guard{detail::prepareNext(conn_, rest, rest)};
    if (guard.stmt) detail::runToEnd(conn_, guard.stmt);
  }
}

std::optional<std::int64_t> Database::queryInt(std::string_view sql, const std::vector<Value>& values) {
  Statement statement(*this, sql);
  statement.bindAll(values);
  if (!statement.step() || statement.isNull(0)) return std::nullopt;
  return statement.getInt(0);
}

std::int64_t Database::lastInsertId() {
  Hold hold(*this);
  return sqlite3_last_insert_rowid(conn_);
}

std::int64_t Database::changes() {
  Hold hold(*this);
  return sqlite3_changes64(conn_);
}

// ---------------------------------------------------------------------------

Statement::Statement(Database& db, std::string_view sql) : db_(&db), hold_(db) {
  std::string_view rest;
  stmt_ = detail::prepareNext(db.handle(), sql, rest);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), hold_(std::move(other.hold_)), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

namespace {
void requireStatement(sqlite3_stmt* stmt) {
  if (!stmt) throw std::runtime_error("the SQL text holds no statement");
}
}  // namespace

Statement& Statement::bind(int index, const Value& value) {
  requireStatement(stmt_);
  detail::bindValue(db_->handle(), stmt_, index, value);
  return *this;
}
Statement& Statement::bind(int index, std::nullptr_t) { return bind(index, Value(nullptr)); }
Statement& Statement::bind(int index, std::int64_t value) { return bind(index, Value(value)); }
Statement& Statement::bind(int index, double value) { return bind(index, Value(value)); }
Statement& Statement::bind(int index, std::string_view value) {
  requireStatement(stmt_);
  if (sqlite3_bind_text64(stmt_, index, value.empty() ? "" : value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    detail::throwLast(db_->handle());
  }
  return *this;
}

Statement& Statement::bindAll(const std::vector<Value>& values) {
  if (!stmt_) return *this;
  std::size_t next = 0;
  detail::bindPositional(db_->handle(), stmt_, values, next);
  return *this;
}

bool Statement::step() {
  if (!stmt_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  detail::throwLast(db_->handle());
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string Statement::columnName(int column) const {
  const char* name = stmt_ ? sqlite3_column_name(stmt_, column) : nullptr;
  return name ? name : "";
}

std::string Statement::declaredType(int column) const {
  const char* type = stmt_ ? sqlite3_column_decltype(stmt_, column) : nullptr;
  return type ? type : "";
}

int Statement::columnType(int column) const { return stmt_ ? sqlite3_column_type(stmt_, column) : SQLITE_NULL; }

bool Statement::isNull(int column) const { return columnType(column) == SQLITE_NULL; }

std::int64_t Statement::getInt(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::getDouble(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::getText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

Bytes Statement::getBlob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return data ? Bytes(data, data + size) : Bytes();
}

std::optional<std::int64_t> Statement::getOptInt(int column) const {
  if (isNull(column)) return std::nullopt;
  return getInt(column);
}

std::optional<double> Statement::getOptDouble(int column) const {
  if (isNull(column)) return std::nullopt;
  return getDouble(column);
}

std::optional<std::string> Statement::getOptText(int column) const {
  if (isNull(column)) return std::nullopt;
  return getText(column);
}

Value Statement::getValue(int column) const {
  switch (columnType(column)) {
    case SQLITE_INTEGER:
      return getInt(column);
    case SQLITE_FLOAT:
      return getDouble(column);
    case SQLITE_TEXT:
      return getText(column);
    case SQLITE_BLOB:
      return getBlob(column);
    default:
      return nullptr;
  }
}

bool Statement::getFlag(int column) const { return detail::storedFlag(stmt_, column).value_or(false); }

// ---------------------------------------------------------------------------

Transaction::Transaction(Database& db, Mode mode) : db_(db), hold_(db) {
  const char* begin = mode == Mode::Deferred ? "BEGIN DEFERRED" : mode == Mode::Exclusive ? "BEGIN EXCLUSIVE"
                                                                                          : "BEGIN IMMEDIATE";
  db_.executeScript(begin);
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_) return;
  // Only roll back what is still open: SQLite may already have ended the
  // transaction itself after some errors. Never throw from here.
  if (sqlite3_get_autocommit(db_.handle()) == 0) {
    sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  if (!open_) throw std::runtime_error("the transaction is already finished");
  db_.executeScript("COMMIT");
  open_ = false;
}

}  // namespace tradevane::db
