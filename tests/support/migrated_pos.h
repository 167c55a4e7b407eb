#pragma once
// A real pos.db with every migration applied, in its own temporary folder,
// through the database service as the program loads it. Migrating takes a
// while, so suites that need many fresh databases migrate one and copy it.
#include <filesystem>
#include <memory>
#include <optional>

#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::test {

class MigratedPos {
 public:
  MigratedPos() { open(); }
  // A new folder holding a copy of `source`'s files, opened as a new run
  // would (`source` is closed for the copy and opened again).
  static std::unique_ptr<MigratedPos> copyOf(MigratedPos& source) {
    source.db_.reset();
    source.service_->close(std::nullopt);
    auto copy = std::unique_ptr<MigratedPos>(new MigratedPos(Empty{}));
    for (const auto& entry : std::filesystem::directory_iterator(source.dir())) {
      std::filesystem::copy_file(entry.path(), copy->dir_ / entry.path().filename().string());
    }
    source.open();
    copy->open();
    return copy;
  }
  MigratedPos(const MigratedPos&) = delete;
  MigratedPos& operator=(const MigratedPos&) = delete;

  db::Database& db() { return *db_; }
  db::DatabaseService& service() { return *service_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Closes everything and loads the same file again as a new run would; the
  // recorded migrations are only checked.
  void reopen() {
    db_.reset();
    service_->close(std::nullopt);
    service_.reset();
    open();
  }

 private:
  void open() {
    service_ = std::make_unique<db::DatabaseService>(dir_.path());
    service_->registerMigrations(db::kPosDb, db::posMigrations());
    db_ = service_->get();
  }
  struct Empty {};
  explicit MigratedPos(Empty) {}

  TempDir dir_;
  std::unique_ptr<db::DatabaseService> service_;
  std::shared_ptr<db::Database> db_;
};

}  // namespace tradevane::test
