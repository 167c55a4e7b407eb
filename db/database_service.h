#pragma once
// The generic database service behind the sql.* commands: connections keyed by
// connection string ("sqlite:pos.db"), files relative to the per-user
// configuration folder, pending migrations run on the first load of a run.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"

namespace tradevane::ipc {
class Router;
}

namespace tradevane::db {

inline constexpr const char* kPosDb = "sqlite:pos.db";

class DatabaseService {
 public:
  // configDir: the per-user configuration folder (or --data-dir). Created on
  // the first load if missing.
  explicit DatabaseService(std::filesystem::path configDir);
  ~DatabaseService();

  void registerMigrations(const std::string& connection, std::vector<Migration> migrations);
  // A script run on every load of the connection, right after its migrations
  // (the indexes the program adds), so the schema never depends on which
  // command opened the file first.
  void registerIndexes(const std::string& connection, std::string script);

  // sql.load: opens (and on the first load of the run, migrates); returns the string.
  std::string load(const std::string& connection);
  // sql.execute: [rowsAffected, lastInsertId]
  Json execute(const std::string& connection, const std::string& query, const Json& values);
  // sql.select: list of rows, columns in SELECT order, converted by declared type.
  Json select(const std::string& connection, const std::string& query, const Json& values);
  // sql.close: one connection, or every one when nullopt; true when done.
  bool close(const std::optional<std::string>& connection);

  // For business services: the connection, loading it first if needed.
  std::shared_ptr<Database> get(const std::string& connection = kPosDb);

 private:
  std::shared_ptr<Database> lookup(const std::string& connection);

  std::filesystem::path configDir_;
  std::mutex registryMutex_;
  std::map<std::string, std::shared_ptr<Database>> open_;
  std::mutex migrationsMutex_;  // held from taking a pending list until its run ends
  std::map<std::string, std::vector<Migration>> pending_;
  std::map<std::string, std::string> indexes_;  // under migrationsMutex_
};

// Registers sql.load, sql.execute, sql.select, sql.close.
void registerSqlCommands(ipc::Router& router, DatabaseService& service);

}  // namespace tradevane::db
