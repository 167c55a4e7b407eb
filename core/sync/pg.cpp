/*
 * Turns an address text into checked connection settings and wraps libpq's connection and result
 * handles so that each is released once and each failure surfaces as a PgError. An address goes
 * through parseAddress first; its keywords then feed the Connection constructor, which adds
 * time-outs and sorts a failed connect by its message text. Statements run through exec or
 * execScript, and both hand a bad result to fail, which sorts by SQLSTATE and connection status.
 * PgTransaction is a thin layer over exec, so its Connection must outlive it.
 */
#include "core/sync/pg.h"

#include <arpa/inet.h>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/socket.h>

#include <libpq-fe.h>

#include "common/text.h"

namespace tradevane::sync::pg {

namespace {

// The prefix must already be lower case, since only the text is folded.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return text.size() >= n && text::lowerAscii(text.substr(0, n)) == prefix;
}

// Empty entries are kept so that positions still match between the host and port lists: "a,,b"
// gives three entries, and an empty list gives one empty entry.
std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    out.push_back(text::trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// A host this computer answers itself: no traffic leaves it, so TLS is the
// owner's choice there.
bool localHost(std::string host) {
  // An empty host counts as local because libpq then uses its default local socket; a leading @
  // marks an abstract socket.
  if (host.empty() || host.front() == '/' || host.front() == '@') return true;  // socket folder
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // No name is looked up: apart from "localhost", a host name counts as remote even if it would
  // resolve to a loopback address.
  if (text::lowerAscii(host) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string percentEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: isalnum is undefined for negative values, and the shift below
  // would index outside the hex table. An é in UTF-8 becomes %C3%A9.
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// libpq's texts span lines and end in a newline; a message line wants one.
std::string oneLine(const char* message) {
  // A run of white space is only remembered, and written as one space when the next visible
  // character arrives. "FATAL:  no\n" becomes "FATAL: no", with nothing left at either end.
  std::string out;
  bool blank = false;
  for (const char* p = message ? message : ""; *p; ++p) {
    const bool space = *p == '\n' || *p == '\t' || *p == '\r' || *p == ' ';
    if (space) {
      blank = !out.empty();
    } else {
      if (blank) out += ' ';
      blank = false;
      out += *p;
    }
  }
  return out;
}

// Belt and braces: whatever the server or libpq said, the password is not in it.
std::string scrub(std::string message, const std::optional<std::string>& password) {
  if (password && password->size() >= 1) {
    for (std::size_t at = message.find(*password); at != std::string::npos; at = message.find(*password, at)) {
      message.replace(at, password->size(), "***");
      // Continues behind the mask; searching from its start would never end for a password of "*".
      at += 3;
    }
  }
  return message;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void silentNotices(void*, const char*) {}

}  // namespace

Address parseAddress(const std::string& rawUrl) {
  const std::string url = text::trim(rawUrl);
  if (!startsWithNoCase(url, "postgresql://") && !startsWithNoCase(url, "postgres://")) {
    throw PgError(Failure::Address, "The head office address must be a postgresql:// URL.");
  }
  // On failure libpq allocates the error text and the caller must release it with PQfreemem, after
  // its content has been copied.
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    // libpq may quote the part it could not read, which can be the password.
    std::string detail = url.find('@') == std::string::npos && error ? ": " + oneLine(error) : std::string(".");
    if (error) PQfreemem(error);
    throw PgError(Failure::Address, "The head office address is not a valid postgresql:// URL" + detail);
  }
  Address address;
  std::string host, hostaddr, port, dbname, user, sslmode;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // libpq lists every keyword it knows, with a null value for those the URL did not name.
    if (!o->val || !*o->val) continue;
    const std::string key = o->keyword;
    const std::string value = o->val;
    if (key == "password") {
      // Set aside before keywords is filled, because both the stored URL and the connection
      // settings are built from that list.
      address.password = value;
      continue;
    }
    if (key == "host") host = value;
    else if (key == "hostaddr") hostaddr = value;
    else if (key == "port") port = value;
    else if (key == "dbname") dbname = value;
    else if (key == "user") user = value;
    else if (key == "sslmode") sslmode = value;
    address.keywords.emplace_back(key, value);
  }
  PQconninfoFree(options);

  bool local = true;
  for (const std::string& h : splitList(host)) local = local && localHost(h);
  if (!hostaddr.empty()) {
    for (const std::string& h : splitList(hostaddr)) local = local && localHost(h);
  }
  address.local = local;
  if (!local) {
    if (!sslmode.empty() && sslmode != "verify-full") {
      throw PgError(Failure::Address,
                    "A head office on another computer needs sslmode=verify-full in its address (sslmode=" + sslmode +
                        " does not check the server's certificate and name).");
    }
    // Added to the keywords, not just assumed, so it reaches both the connection and the stored
    // URL, and parsing that URL again passes the same check.
    if (sslmode.empty()) address.keywords.emplace_back("sslmode", "verify-full");
  }

  // The stored form: rebuilt from what libpq read, so it carries no password
  // and says everything in one order.
  std::string out = "postgresql://";
  if (!user.empty()) out += percentEncode(user) + "@";
  const std::vector<std::string> hosts = host.empty() ? std::vector<std::string>{""} : splitList(host);
  const std::vector<std::string> ports = port.empty() ? std::vector<std::string>{} : splitList(port);
  std::string where;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (i) {
      out += ",";
      where += ",";
    }
    const std::string& h = hosts[i];
    // A bare IPv6 address needs brackets, or its last group would read as a port: ::1 with port
    // 5432 is written [::1]:5432.
    const bool v6 = h.find(':') != std::string::npos && h.front() != '[' && h.front() != '/';
    const std::string shown = v6 ? "[" + h + "]" : h;
    out += h.front() == '/' || h.front() == '@' ? percentEncode(h) : shown;
    where += h.empty() ? std::string("local socket") : shown;
    // A single port serves every host, otherwise ports pair with hosts by position: hosts "a,b"
    // with port "5433" give a:5433,b:5433.
    const std::string p = ports.empty() ? "" : ports.size() == 1 ? ports[0] : i < ports.size() ? ports[i] : "";
    if (!p.empty()) {
      out += ":" + p;
      where += ":" + p;
    }
  }
  out += "/" + percentEncode(dbname);
  std::string query;
  for (const auto& [key, value] : address.keywords) {
    // These four already stand in the part before the question mark; hostaddr, sslmode and the
    // rest can only travel in the query.
    if (key == "host" || key == "port" || key == "dbname" || key == "user") continue;
    query += (query.empty() ? "?" : "&") + percentEncode(key) + "=" + percentEncode(value);
  }
  address.url = out + query;
  // Without a database name, PostgreSQL uses the one named after the user, so that is what
  // messages show.
  address.display = where + "/" + (dbname.empty() ? user : dbname);
  return address;
}

Result& Result::operator=(Result&& other) noexcept {
  // Without this test a self-assignment would clear the result and then keep the dangling pointer.
  if (this != &other) {
    if (result_) PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}

Result::~Result() {
  if (result_) PQclear(result_);
}

// A moved-from Result holds null and reports no rows.
int Result::rows() const { return result_ ? PQntuples(result_) : 0; }
bool Result::isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
// NULL comes back as an empty string here, so callers that must tell the two apart ask isNull
// first.
std::string Result::text(int row, int column) const {
  return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
}
std::int64_t Result::integer(int row, int column) const { return optInteger(row, column).value_or(0); }
std::optional<std::int64_t> Result::optInteger(int row, int column) const {
  // Must come first: libpq returns an empty string for NULL, which would otherwise read as 0.
  if (isNull(row, column)) return std::nullopt;
  const char* value = PQgetvalue(result_, row, column);
  std::int64_t out = 0;
  std::from_chars(value, value + std::strlen(value), out);
  return out;
}

Connection::Connection(const Address& address, const std::optional<std::string>& password,
                       const ConnectOptions& options)
    : address_(address), password_(password) {
  std::vector<std::pair<std::string, std::string>> kv;
  std::string serverOptions;
  bool timeoutGiven = false, nameGiven = false;
  for (const auto& [key, value] : address.keywords) {
    // Held back to be merged below, because for a repeated keyword libpq keeps the last value and
    // the address's own options would be lost.
    if (key == "options") {
      serverOptions = value;
      continue;
    }
    timeoutGiven = timeoutGiven || key == "connect_timeout";
    nameGiven = nameGiven || key == "application_name";
    kv.emplace_back(key, value);
  }
  // The address's own time-out and application name win over the defaults; the keepalive settings
  // below come after the address's keywords and so override them.
  if (!timeoutGiven) kv.emplace_back("connect_timeout", std::to_string(options.connectTimeoutSeconds));
  if (!nameGiven) kv.emplace_back("application_name", options.applicationName);
  // A line that goes quiet is noticed in seconds, not after the kernel's
  // two hours: the pass fails and the till keeps what was not confirmed.
  kv.emplace_back("keepalives", "1");
  kv.emplace_back("keepalives_idle", "10");
  kv.emplace_back("keepalives_interval", "5");
  kv.emplace_back("keepalives_count", "3");
  kv.emplace_back("tcp_user_timeout", "30000");
  // Appended last so that it wins over a statement_timeout in the address. "-c search_path=x" with
  // 120 seconds becomes "-c search_path=x -c statement_timeout=120000", in milliseconds.
  serverOptions += (serverOptions.empty() ? "" : " ") + std::string("-c statement_timeout=") +
                   std::to_string(options.statementTimeoutSeconds * 1000);
  kv.emplace_back("options", serverOptions);
  if (password) kv.emplace_back("password", *password);

  // These arrays borrow the strings in kv, which must not change until the connect call returns.
  // Both end in a null pointer, as libpq expects.
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : kv) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 0 makes libpq take dbname literally, so a database name shaped like a connection
  // string cannot replace the settings given here.
  conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    // The text and the password flag are read before PQfinish, which frees the memory they come
    // from.
    const std::string message = scrub(oneLine(conn_ ? PQerrorMessage(conn_) : "out of memory"), password_);
    const bool needsPassword = conn_ && PQconnectionNeedsPassword(conn_);
    // The destructor does not run when a constructor throws, so the handle has to be released
    // here.
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    const std::string where = " (" + address.display + "): ";
    // Login is tested before TLS because a "no pg_hba.conf entry" text can also mention SSL. The
    // matches rely on English message texts.
    if (needsPassword || contains(message, "password authentication failed") ||
        contains(message, "no password supplied") || contains(message, "authentication failed") ||
        contains(message, "no pg_hba.conf entry") || (contains(message, "role \"") && contains(message, "does not exist"))) {
      throw PgError(Failure::Login, "The head office refused the user name or password" + where + message);
    }
    if (contains(message, "SSL") || contains(message, "certificate") || contains(message, "ssl")) {
      throw PgError(Failure::Tls, "The head office's certificate could not be checked" + where + message);
    }
    if (contains(message, "database \"") && contains(message, "does not exist")) {
      throw PgError(Failure::Refused, "The head office refused the connection" + where + message);
    }
    throw PgError(Failure::Unreachable, "The head office cannot be reached" + where + message);
  }
  // By default libpq prints notices to stderr.
  PQsetNoticeProcessor(conn_, silentNotices, nullptr);
  socket_ = PQsocket(conn_);
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

void Connection::abort() {
  // Shuts the socket down but does not close it: the descriptor still belongs to libpq, which
  // closes it in PQfinish. The statement waiting on it wakes with a connection error, which fail
  // reports as Unreachable.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

bool Connection::alive() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

// Takes ownership of the result and clears it before throwing, so callers must not touch it
// afterwards. Everything needed is copied out first. With a null result, the connection's own
// error text is used.
void Connection::fail(PGresult* result) {
  std::string sqlstate;
  std::string message;
  if (result) {
    if (const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE)) sqlstate = state;
    message = oneLine(PQresultErrorMessage(result));
    PQclear(result);
  }
  if (message.empty()) message = oneLine(PQerrorMessage(conn_));
  message = scrub(message, password_);
  // SQLSTATE class 08 covers connection exceptions; the 57P codes tell of a server shutting down,
  // crashing or not yet accepting connections. They count as lost even while libpq still believes
  // the line is up.
  const bool lost = PQstatus(conn_) != CONNECTION_OK || sqlstate.rfind("08", 0) == 0 || sqlstate == "57P01" ||
                    sqlstate == "57P02" || sqlstate == "57P03";
  if (lost) {
    throw PgError(Failure::Unreachable, "The connection to the head office was lost: " + message, sqlstate);
  }
  // query_canceled, the state in which the statement_timeout set at connect ends a statement.
  if (sqlstate == "57014") {
    throw PgError(Failure::Unreachable, "The head office answered too slowly and the statement was stopped: " + message,
                  sqlstate);
  }
  throw PgError(Failure::Refused, "The head office refused a statement: " + message, sqlstate);
}

Result Connection::exec(const std::string& sql, const std::vector<Param>& params) {
  if (!conn_) throw PgError(Failure::Unreachable, "The connection to the head office is closed.");
  std::vector<const char*> values;
  values.reserve(params.size());
  // The pointers borrow from params, which outlives the call; a null pointer sends SQL NULL,
  // distinct from an empty string.
  for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
  // Null types leave the server to infer each parameter's type, and the final 0 asks for text
  // results, which the Result readers depend on.
  PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                                  nullptr, 0);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  // fail clears a bad result and never returns, so the Result below is the sole owner of a good
  // one.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result);
  return Result(result);
}

void Connection::execScript(const std::string& sql) {
  if (!conn_) throw PgError(Failure::Unreachable, "The connection to the head office is closed.");
  // Unless the script has its own transaction commands, PostgreSQL runs the whole string as one
  // transaction and stops at the first error. Only the last result comes back.
  PGresult* result = PQexec(conn_, sql.c_str());
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result);
  PQclear(result);
}

// If this statement throws, the destructor does not run and no ROLLBACK is sent.
PgTransaction::PgTransaction(Connection& conn, const char* begin) : conn_(conn) { conn_.exec(begin); }

PgTransaction::~PgTransaction() {
  if (!open_ || !conn_.alive()) return;
  try {
    conn_.exec("ROLLBACK");
  } catch (...) {
  }
}

void PgTransaction::commit() {
  conn_.exec("COMMIT");
  // Reached only when COMMIT did not throw; otherwise the destructor still tries a ROLLBACK.
  open_ = false;
}

std::string decimalText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  // The shortest form of a double needs at most 24 characters, so the buffer cannot run out and
  // the error code is ignored. 0.1 + 0.2 gives "0.30000000000000004", while 0.3 gives "0.3".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

}  // namespace tradevane::sync::pg
