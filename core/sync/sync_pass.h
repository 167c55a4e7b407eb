#pragma once
// One pass between a till and the head office: up (what the till has not yet
// sent, in batches, each one PostgreSQL transaction with the till's
// high-water mark), then down (what changed elsewhere since the till's last
// pass). The model is written down in the README ("Many tills, one head
// office") and in sync_commands.cpp.
//
// A pass reads pos.db through a connection of its own and writes to the
// main connection only in short transactions: the sent marks of a stored
// batch, or one batch of downloaded rows with its cursor. Whatever happens
// in between (a lost line, a killed process, a stopped server) leaves
// either the batch marked or not: a batch not marked is sent again and the
// head office, seeing its mark already covers it, stores nothing twice.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sync/pg.h"
#include "db/database.h"

namespace tradevane::sync {

struct TillIdentity {
  std::string tillId;  // UUID
  std::string name;
};

struct HeadOfficeTarget {
  pg::Address address;
  std::optional<std::string> password;
};

// A table's part of a pass, for the tile's log lines.
struct PassEvent {
  std::string table;
  std::string label;
  std::string direction;  // "up" or "down"
  bool ended = false;
  std::int64_t rows = 0;
};

struct PassProgress {
  int batchesDone = 0;
  int batchesTotal = 0;
  std::string stage;  // the table being worked on
};

struct PassOptions {
  int entityBatch = 500;   // rows that change, per batch
  int ledgerBatch = 2000;  // stock and access-log rows, per batch
  std::size_t batchBytes = 8 * 1024 * 1024;  // a batch stops growing past this (pictures)
  pg::ConnectOptions connect;
  std::function<void(const PassProgress&)> onProgress;
  std::function<void(const PassEvent&)> onEvent;
  // Called after the head office committed a batch and before the till marks
  // it: a test throws here to lose the answer.
  std::function<void(const std::string& table, int batch)> afterStored;
  // Set from another thread to end the pass at the next batch.
  const std::atomic<bool>* stop = nullptr;
  // Told the connection while there is one, so another thread can cut it.
  std::function<void(pg::Connection*)> onConnection;
};

struct PassResult {
  std::int64_t tillNo = 0;
  std::int64_t tills = 0;
  int batches = 0;
  std::int64_t sent = 0;       // rows stored at the head office (repeats of a lost answer not counted)
  std::int64_t received = 0;   // rows written here
  std::int64_t conflicts = 0;  // rows that came down and could not be written (a code held by another row)
};

// Throws pg::PgError (Unreachable when the head office cannot be reached or
// the line drops) or db::DbError; what was confirmed before stays confirmed.
PassResult runPass(db::Database& main, const TillIdentity& till, const HeadOfficeTarget& target,
                   const PassOptions& options = {});

}  // namespace tradevane::sync
