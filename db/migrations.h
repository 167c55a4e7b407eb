#pragma once
// The migration list of pos.db and the runner that applies it.
#include <cstdint>
#include <string>
#include <vector>

namespace tradevane::db {

class Database;

struct Migration {
  std::int64_t version = 0;
  std::string description;
  bool up = true;      // "down" entries are ignored by the runner
  std::string script;  // exact text; the checksum covers every byte
};

// Name of the bookkeeping table the runner keeps in each database.
inline constexpr const char* kMigrationsTable = "_tradevane_migrations";

// The 28 migrations of pos.db, compiled in from db/migrations/*.sql.
std::vector<Migration> posMigrations();

// The indexes the program adds to pos.db after the migrations (which stay as
// catalogued), as one idempotent script run on every load: the ledger reads
// of the stock list, on-hand checks and serial pickers, and the keys that
// cascades from products and options follow.
const char* posIndexes();

// Applies what is pending; throws std::runtime_error with the runner's texts.
void runMigrations(Database& db, std::vector<Migration> migrations);

// SHA-384 of the exact script text (48 bytes).
std::vector<std::uint8_t> scriptChecksum(const std::string& script);

}  // namespace tradevane::db
