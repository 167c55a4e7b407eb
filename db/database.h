#pragma once
// One SQLite connection and the typed API the business services use on it.
//
// Locking: a Database is one connection used by one caller at a time, in
// arrival order. The lock is re-entrant for the thread that holds it, so a
// service can hold the connection for a whole transaction (Transaction) and
// still prepare and run statements inside it while every other thread waits.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/router.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tradevane::db {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

// A failed SQLite call. what() is the text a person sees:
// "error returned from database: (code: <extended code>) <message>".
// The status says whose fault it is: 400 when the input broke a rule
// (constraints, datatype mismatch, a parameter out of range, a value too big,
// an action the connection refuses), 500 for faults of the program or the
// machine (I/O, corruption, a full disk, a busy file, a bad statement of its own).
class DbError : public ipc::CommandError {
 public:
  DbError(int extendedCode, const std::string& sqliteMessage);
  int code() const { return code_; }
  // The same error with another status: the SQL console counts an error in the
  // SQL it was given (SQLITE_ERROR: syntax, no such table) as the caller's.
  DbError withStatus(int status) const;

 private:
  struct Formatted {};
  DbError(Formatted, int extendedCode, const std::string& text, int status);
  int code_;
};

// A value list that does not fit a statement's parameters ("$0", a missing
// value). A fault of the program in its own statements; the SQL console
// answers it as the caller's (400).
class ParameterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database;

// Fair (FIFO), re-entrant hold of a Database's connection. Movable, not copyable.
class Hold {
 public:
  Hold() = default;
  explicit Hold(Database& db);
  Hold(Hold&& other) noexcept;
  Hold& operator=(Hold&& other) noexcept;
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold();

 private:
  Database* db_ = nullptr;
};

// A prepared statement. It holds the connection for as long as it lives, so
// stepping through rows can never interleave with another thread's call.
class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // 1-based parameter index, as in SQLite.
  Statement& bind(int index, const Value& value);
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }
  // Binds values[0] to ?1 (or $1), values[1] to ?2, ...; throws when the
  // statement has more parameters than values given.
  Statement& bindAll(const std::vector<Value>& values);
  template <class... Args>
  Statement& bindValues(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  bool step();         // true while a row is available
  void run();          // steps until done (for INSERT/UPDATE/DELETE)
  void reset();        // ready to step again; bindings are cleared too

  int columnCount() const;
  std::string columnName(int column) const;
  std::string declaredType(int column) const;  // "" for expressions
  int columnType(int column) const;            // SQLITE_INTEGER, ...
  bool isNull(int column) const;
  std::int64_t getInt(int column) const;
  double getDouble(int column) const;
  std::string getText(int column) const;  // keeps embedded NUL bytes
  Bytes getBlob(int column) const;
  std::optional<std::int64_t> getOptInt(int column) const;
  std::optional<double> getOptDouble(int column) const;
  std::optional<std::string> getOptText(int column) const;
  Value getValue(int column) const;  // by the stored type
  // A stored on/off flag, read as sql.select reads a BOOLEAN column: a non-zero
  // number or the text "1" or "true" (any case) is on; NULL, zero and any
  // other text are off.
  bool getFlag(int column) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  Database* db_;
  Hold hold_;
  sqlite3_stmt* stmt_ = nullptr;
};

struct ExecResult {
  std::int64_t rowsAffected = 0;
  std::int64_t lastInsertId = 0;
};

class Database {
 public:
  // Opens (creating if missing) the file with foreign keys on, WAL journal and
  // a busy timeout. Throws DbError on failure.
  //
  // Every connection is hardened the same way, since the SQL console runs any
  // text on it: defensive mode (no writable_schema, no writes to shadow
  // tables), no FTS3 tokenizer pointers, no extension loading, an untrusted
  // schema, and an authorizer that refuses ATTACH, DETACH, VACUUM INTO and the
  // functions fts3_tokenizer and load_extension. The file and its -wal/-shm
  // companions are readable by the owner only.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }

  [[nodiscard]] Hold hold() { return Hold(*this); }
  Statement prepare(std::string_view sql) { return Statement(*this, sql); }

  // One statement with bound values.
  ExecResult execute(std::string_view sql, const std::vector<Value>& values = {});
  // Several statements without parameters, run in order.
  void executeScript(std::string_view sql);
  // Convenience for single-value queries; nullopt when no row.
  std::optional<std::int64_t> queryInt(std::string_view sql, const std::vector<Value>& values = {});

  std::int64_t lastInsertId();
  std::int64_t changes();
  sqlite3* handle() { return conn_; }

 private:
  friend class Hold;
  void lock();
  void unlock();

  struct LockState;
  std::filesystem::path path_;
  sqlite3* conn_ = nullptr;
  std::unique_ptr<LockState> lock_;
};

// RAII transaction: holds the connection for its whole life, begins with
// "BEGIN IMMEDIATE" by default, commits only when commit() is called and rolls
// back in the destructor otherwise.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate, Exclusive };
  explicit Transaction(Database& db, Mode mode = Mode::Immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  Hold hold_;
  bool open_ = false;
};

}  // namespace tradevane::db
