#pragma once
// The head office's PostgreSQL, reached with libpq: checking an address
// against the house rules, one connection with its time-outs, statements
// with text parameters, and failures sorted by what a person can do about them.
//
// Addresses: a postgresql:// (or postgres://) URL. A server that is not on
// this computer (any host but a loopback address, "localhost" or a socket
// folder) must be reached with sslmode=verify-full; when the URL names no
// sslmode that one is used. A password written in the URL is taken out of it:
// the program keeps passwords apart from addresses and sends a stored one only
// to the address stored with it. No error text ever carries a password.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace tradevane::sync::pg {

// What went wrong, as far as the person at the till can tell.
enum class Failure {
  Address,      // the address breaks a rule (not postgresql://, TLS)
  Unreachable,  // no answer: no network, the server down or too slow; also a line lost mid-pass
  Login,        // user name or password refused
  Tls,          // the server's certificate or name did not check out
  Schema,       // the head office's schema is missing, older or newer than ours
  Refused,      // anything else the server refused
  Setup,        // this till's own files or settings do not fit the head office
};

class PgError : public std::runtime_error {
 public:
  PgError(Failure failure, const std::string& message, std::string sqlstate = {})
      : std::runtime_error(message), failure_(failure), sqlstate_(std::move(sqlstate)) {}
  Failure failure() const { return failure_; }
  const std::string& sqlstate() const { return sqlstate_; }
  bool unreachable() const { return failure_ == Failure::Unreachable; }

 private:
  Failure failure_;
  std::string sqlstate_;
};

// A checked address.
struct Address {
  std::string url;       // as stored: canonical, without any password
  std::string display;   // host[:port]/database for messages
  std::optional<std::string> password;  // the one the URL carried, if any
  bool local = false;    // loopback or a socket folder
  // libpq keywords and values (without the password).
  std::vector<std::pair<std::string, std::string>> keywords;
};

// Throws PgError(Failure::Address) with the text a person sees.
Address parseAddress(const std::string& url);

struct ConnectOptions {
  int connectTimeoutSeconds = 10;
  // A statement longer than this is cancelled by the server (slow head office).
  int statementTimeoutSeconds = 120;
  std::string applicationName = "tradevane";
};

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result();

  int rows() const;
  bool isNull(int row, int column) const;
  std::string text(int row, int column) const;
  std::int64_t integer(int row, int column) const;  // 0 for NULL
  std::optional<std::int64_t> optInteger(int row, int column) const;

 private:
  PGresult* result_;
};

using Param = std::optional<std::string>;  // nullopt is SQL NULL

class Connection {
 public:
  // Throws PgError: Unreachable, Login, Tls or Refused.
  Connection(const Address& address, const std::optional<std::string>& password, const ConnectOptions& options = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One statement with text parameters ($1, $2, ...). Throws PgError; a lost
  // connection is Unreachable.
  Result exec(const std::string& sql, const std::vector<Param>& params = {});
  void execScript(const std::string& sql);  // several statements, no parameters

  // Cuts the line under a running statement, which then fails as a lost
  // connection at once, network or not; safe from another thread.
  void abort();
  bool alive() const;
  const Address& address() const { return address_; }

 private:
  [[noreturn]] void fail(PGresult* result);
  Address address_;
  std::optional<std::string> password_;
  PGconn* conn_ = nullptr;
  int socket_ = -1;
};

// A transaction on a connection: rolled back unless committed. A rollback on
// a lost connection is not attempted (the server drops the transaction).
class PgTransaction {
 public:
  explicit PgTransaction(Connection& conn, const char* begin = "BEGIN");
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  bool open_ = true;
};

// A double as the shortest decimal text that reads back as the same double
// ("12.3", not "12.300000000000001"): how REAL amounts cross to numeric.
std::string decimalText(double value);

}  // namespace tradevane::sync::pg
