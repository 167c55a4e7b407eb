#pragma once
// The generic database service behind the sql.* commands: connections keyed by
// connection string ("sqlite:pos.db"), files relative to the per-user
// configuration folder, pending migrations run on the first load of a run.
//
// Only the databases the program knows load: those with registered migrations
// and those registered with registerKnown. Any other name is refused before a
// file is touched, so one wrong name cannot turn another file (auth.json) into
// a database.
//
// execute and select are the SQL console: each call holds the connection for
// its whole script and runs under the console limits (a result cap, a time
// limit, and a stop when the caller has gone). A failed call leaves no
// transaction it opened behind it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"

namespace tradevane::ipc {
class Router;
}

namespace tradevane::db {

inline constexpr const char* kPosDb = "sqlite:pos.db";

// What one SQL console call may take. A result bigger than either cap, or a
// call running longer than the time limit, is stopped with an error asking for
// a LIMIT; business services on the same connection run without these limits.
struct ConsoleLimits {
  std::size_t maxRows = 100000;
  std::size_t maxBytes = 64 * 1024 * 1024;  // the answer's size as JSON text, near enough
  std::chrono::milliseconds timeLimit{30000};
};

class DatabaseService {
 public:
  // configDir: the per-user configuration folder (or --data-dir). Created
  // (owner-only) on the first load if missing.
  explicit DatabaseService(std::filesystem::path configDir);
  ~DatabaseService();

  // Also makes the connection a known one.
  void registerMigrations(const std::string& connection, std::vector<Migration> migrations);
  // A script run on every load of the connection, right after its migrations
  // (the indexes the program adds), so the schema never depends on which
  // command opened the file first.
  void registerIndexes(const std::string& connection, std::string script);

  // A database that may load without migrations of its own.
  void registerKnown(const std::string& connection);
  // The files of the databases that may load, relative to the configuration
  // folder ("pos.db"), so that other services can keep their hands off them.
  std::vector<std::string> knownFiles() const;

  void setConsoleLimits(const ConsoleLimits& limits);
  ConsoleLimits consoleLimits() const;

  // sql.load: opens (and on the first load of the run, migrates); returns the string.
  std::string load(const std::string& connection);
  // sql.execute: [rowsAffected, lastInsertId]
  Json execute(const std::string& connection, const std::string& query, const Json& values);
  // sql.select: list of rows, columns in SELECT order, converted by declared type.
  Json select(const std::string& connection, const std::string& query, const Json& values);
  // sql.close: one connection, or every one when nullopt; true when done.
  bool close(const std::optional<std::string>& connection);

  // The file a connection string names (it need not exist or be loaded).
  std::filesystem::path fileOf(const std::string& connection) const;
  const std::filesystem::path& configDir() const { return configDir_; }

  // For business services: the connection, loading it first if needed.
  std::shared_ptr<Database> get(const std::string& connection = kPosDb);

 private:
  std::shared_ptr<Database> lookup(const std::string& connection);
  void requireKnown(const std::string& connection) const;

  std::filesystem::path configDir_;
  mutable std::mutex settingsMutex_;
  std::set<std::string> known_;
  ConsoleLimits limits_;
  std::mutex registryMutex_;
  std::map<std::string, std::shared_ptr<Database>> open_;
  std::mutex migrationsMutex_;  // held from taking a pending list until its run ends
  std::map<std::string, std::vector<Migration>> pending_;
  std::map<std::string, std::string> indexes_;  // under migrationsMutex_
};

// Registers sql.load, sql.execute, sql.select, sql.close.
void registerSqlCommands(ipc::Router& router, DatabaseService& service);

}  // namespace tradevane::db
