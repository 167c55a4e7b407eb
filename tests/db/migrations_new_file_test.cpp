// The runner's handling of the disk setting: a brand-new file migrates without
// waiting on fsync, and the connection always comes back with its own setting
// and the schema checkpointed into the main file.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::db {
namespace {

// Each migration notes the disk setting it ran under.
Migration noting(std::int64_t version) {
  const std::string number = std::to_string(version);
  return Migration{version, std::string("m") + number, true,
                   std::string("CREATE TABLE IF NOT EXISTS seen (version INTEGER, synchronous INTEGER);\n"
                               "INSERT INTO seen SELECT ") +
                       number + ", synchronous FROM pragma_synchronous;\n"};
}

std::vector<std::int64_t> seenSettings(Database& db) {
  std::vector<std::int64_t> out;
  Statement s = db.prepare("SELECT synchronous FROM seen ORDER BY version");
  while (s.step()) out.push_back(s.getInt(0));
  return out;
}

struct SettingCase {
  const char* name;
  int synchronous;  // the connection's own setting before the run
  bool fails;       // the last migration breaks
  friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }
};

class NewFileMigration : public ::testing::TestWithParam<SettingCase> {};

TEST_P(NewFileMigration, RunsWithoutSyncAndRestoresTheSettingAfterwards) {
  const SettingCase& c = GetParam();
  test::TempDir dir;
  Database db(dir / "m.db");
  db.executeScript("PRAGMA synchronous = " + std::to_string(c.synchronous));
  const auto autocheckpoint = db.queryInt("PRAGMA wal_autocheckpoint");
  std::vector<Migration> list{noting(1), noting(2)};
  if (c.fails) list.push_back(Migration{3, "broken", true, "INSERT INTO nowhere VALUES (1);"});

  bool threw = false;
  try {
    runMigrations(db, list);
  } catch (const std::runtime_error&) {
    threw = true;
  }
  EXPECT_EQ(threw, c.fails);
  EXPECT_EQ(seenSettings(db), (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(db.queryInt("PRAGMA synchronous"), c.synchronous);
  EXPECT_EQ(db.queryInt("PRAGMA wal_autocheckpoint"), autocheckpoint);
  // Checkpointed with the restored setting: the WAL is empty, the main file has it all.
  EXPECT_EQ(std::filesystem::file_size(dir / "m.db-wal"), 0u);
  EXPECT_GT(std::filesystem::file_size(dir / "m.db"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, NewFileMigration,
                         ::testing::Values(SettingCase{"Full", 2, false}, SettingCase{"Normal", 1, false},
                                           SettingCase{"Extra", 3, false}, SettingCase{"FullFailing", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewFileMigration, AFileThatHoldsDataKeepsItsSettingThroughout) {
  test::TempDir dir;
  Database db(dir / "m.db");
  // Anything already in the file: here a table of the shop, no migration yet.
  db.executeScript("CREATE TABLE sales (id INTEGER PRIMARY KEY); INSERT INTO sales VALUES (1);");
  const std::int64_t own = db.queryInt("PRAGMA synchronous").value();
  ASSERT_NE(own, 0);
  runMigrations(db, {noting(1)});
  // An upgrade of a file the earlier run left behind.
  runMigrations(db, {noting(1), noting(2)});
  EXPECT_EQ(seenSettings(db), (std::vector<std::int64_t>{own, own}));
  EXPECT_EQ(db.queryInt("PRAGMA synchronous"), own);
}

TEST(NewFileMigration, ASecondRunOnAMigratedFileIsNotNew) {
  test::TempDir dir;
  {
    Database db(dir / "m.db");
    runMigrations(db, {noting(1)});
  }
  Database db(dir / "m.db");
  const std::int64_t own = db.queryInt("PRAGMA synchronous").value();
  ASSERT_NE(own, 0);
  runMigrations(db, {noting(1), noting(2)});
  EXPECT_EQ(seenSettings(db), (std::vector<std::int64_t>{0, own}));
}

}  // namespace
}  // namespace tradevane::db
