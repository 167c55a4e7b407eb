// The migration runner on hand-made lists, and the real pos.db list.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::db {
namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ScriptChecksum, IsSha384OfTheExactText) {
  EXPECT_EQ(hex(scriptChecksum("abc")),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(scriptChecksum("").size(), 48u);
  EXPECT_NE(scriptChecksum("SELECT 1;"), scriptChecksum("SELECT 1; "));
}

struct Recorded {
  std::int64_t version;
  std::string description;
  std::string installedOn;
  std::int64_t success;
  Bytes checksum;
  std::int64_t executionTime;
  bool operator==(const Recorded&) const = default;
};

class MigrationRunnerTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Database db{dir / "m.db"};

  // Each migration leaves a trace in "log" so a second application would show.
  static Migration make(std::int64_t version, const std::string& body) {
    return Migration{version, "m" + std::to_string(version), true,
                     body + "\nINSERT INTO log VALUES (" + std::to_string(version) + ");\n"};
  }
  std::vector<Migration> base() {
    return {make(10, "CREATE TABLE log (v INTEGER);"), make(20, "CREATE TABLE a (x INTEGER REFERENCES b(id));"),
            make(30, "CREATE TABLE b (id INTEGER PRIMARY KEY);")};
  }

  std::vector<Recorded> recorded() {
    std::vector<Recorded> rows;
    Statement s = db.prepare(std::string("SELECT version, description, installed_on, success, checksum, execution_time FROM ") +
                             kMigrationsTable + " ORDER BY version");
    while (s.step()) rows.push_back({s.getInt(0), s.getText(1), s.getText(2), s.getInt(3), s.getBlob(4), s.getInt(5)});
    return rows;
  }
  std::vector<std::int64_t> log() {
    std::vector<std::int64_t> out;
    Statement s = db.prepare("SELECT v FROM log ORDER BY rowid");
    while (s.step()) out.push_back(s.getInt(0));
    return out;
  }
  bool hasTable(const std::string& name) {
    return db.queryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {name}) == 1;
  }
};

TEST_F(MigrationRunnerTest, AppliesInVersionOrderAndRecordsEach) {
  auto list = base();
  std::reverse(list.begin(), list.end());
  list.push_back(Migration{40, "down entry", false, "DROP TABLE log;"});
  runMigrations(db, list);

  EXPECT_EQ(log(), (std::vector<std::int64_t>{10, 20, 30}));
  const auto rows = recorded();
  const auto expected = base();
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const Migration& m = expected[i];
    EXPECT_EQ(rows[i].version, m.version);
    EXPECT_EQ(rows[i].description, m.description);
    EXPECT_EQ(rows[i].success, 1);
    EXPECT_EQ(rows[i].checksum, scriptChecksum(m.script));
    EXPECT_GE(rows[i].executionTime, 0);
    EXPECT_EQ(rows[i].installedOn.size(), 19u);  // YYYY-MM-DD HH:MM:SS
  }
}

TEST_F(MigrationRunnerTest, ARunWithNothingNewChangesNothing) {
  runMigrations(db, base());
  const auto before = recorded();
  runMigrations(db, base());
  EXPECT_EQ(recorded(), before);
  EXPECT_EQ(log(), (std::vector<std::int64_t>{10, 20, 30}));
}

TEST_F(MigrationRunnerTest, AModifiedScriptFailsAndTouchesNothing) {
  runMigrations(db, base());
  const auto before = recorded();
  auto list = base();
  list[1].script += " ";  // one blank is a change
  list.push_back(make(5, "CREATE TABLE early (x);"));  // pending, lower version
  EXPECT_EQ(errorOf([&] { runMigrations(db, list); }), "migration 20 was previously applied but has been modified");
  EXPECT_EQ(recorded(), before);
  EXPECT_FALSE(hasTable("early"));
  EXPECT_EQ(log(), (std::vector<std::int64_t>{10, 20, 30}));
}

TEST_F(MigrationRunnerTest, ARecordedVersionMissingFromTheListFails) {
  runMigrations(db, base());
  auto list = base();
  list.pop_back();
  EXPECT_EQ(errorOf([&] { runMigrations(db, list); }),
            "migration 30 was previously applied but is missing in the resolved migrations");
}

TEST_F(MigrationRunnerTest, APartiallyAppliedRowStopsTheRunner) {
  runMigrations(db, base());
  // Two broken rows: the lowest is named.
  for (std::int64_t version : {15, 7}) {
    db.execute(std::string("INSERT INTO ") + kMigrationsTable +
                   " (version, description, success, checksum, execution_time) VALUES (?, 'x', FALSE, X'00', -1)",
               {version});
  }
  EXPECT_EQ(errorOf([&] { runMigrations(db, base()); }),
            std::string("migration 7 is partially applied; fix and remove row from `") + kMigrationsTable + "` table");
}

TEST_F(MigrationRunnerTest, AFailingScriptRollsBackAloneAndStopsTheRun) {
  auto list = base();
  list.insert(list.begin() + 2, make(25, "CREATE TABLE half (x);\nINSERT INTO half VALUES (1);\nINSERT INTO nowhere VALUES (1);"));
  EXPECT_EQ(errorOf([&] { runMigrations(db, list); }),
            "while executing migration 25: error returned from database: (code: 1) no such table: nowhere");
  // The earlier ones stay applied and recorded; nothing of the failed one or after it.
  const auto rows = recorded();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].version, 20);
  EXPECT_FALSE(hasTable("half"));
  EXPECT_FALSE(hasTable("b"));
  EXPECT_EQ(log(), (std::vector<std::int64_t>{10, 20}));
  EXPECT_FALSE(db.queryInt("SELECT 1 FROM " + std::string(kMigrationsTable) + " WHERE success = 0"));
}

TEST_F(MigrationRunnerTest, AMissingLowerVersionIsStillApplied) {
  runMigrations(db, base());
  auto list = base();
  list.push_back(make(5, "CREATE TABLE early (x);"));
  runMigrations(db, list);
  EXPECT_TRUE(hasTable("early"));
  EXPECT_EQ(log(), (std::vector<std::int64_t>{10, 20, 30, 5}));
  EXPECT_EQ(recorded().size(), 4u);
}

// --- the migrations of pos.db ------------------------------------------------

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(PosMigrations, AreTheSourceFilesByteForByteInAscendingOrder) {
  // From the source tree's root: a compiler cache may make __FILE__ relative.
  const auto folder = std::filesystem::path(TRADEVANE_SOURCE_DIR) / "db/migrations";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  const auto list = posMigrations();
  ASSERT_EQ(list.size(), 28u);
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".sql") files.insert(entry.path());
  }
  ASSERT_EQ(files.size(), 28u);
  auto file = files.begin();
  for (std::size_t i = 0; i < list.size(); ++i, ++file) {
    SCOPED_TRACE(list[i].description);
    if (i > 0) {
      EXPECT_LT(list[i - 1].version, list[i].version);
    }
    EXPECT_TRUE(list[i].up);
    char expectedName[256];
    std::snprintf(expectedName, sizeof expectedName, "%03zu_%s.sql", i + 1, list[i].description.c_str());
    EXPECT_EQ(file->filename().string(), expectedName);
    EXPECT_EQ(list[i].script, readFile(*file));
  }
}

class PosDatabaseTest : public ::testing::Test {
 protected:
  test::TempDir dir;

  Json bookkeeping(DatabaseService& service) {
    return service.select(kPosDb,
                          std::string("SELECT version, description, installed_on, success, checksum, execution_time FROM ") +
                              kMigrationsTable + " ORDER BY rowid",
                          Json::array());
  }
};

TEST_F(PosDatabaseTest, AFreshFileGetsEveryMigrationAndASecondStartChangesNothing) {
  const auto list = posMigrations();
  Json firstRows;
  {
    DatabaseService service{dir.path()};
    service.registerMigrations(kPosDb, list);
    ASSERT_EQ(service.load(kPosDb), kPosDb);
    firstRows = bookkeeping(service);
    ASSERT_EQ(firstRows.size(), 28u);
    for (std::size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(list[i].description);
      const Json& row = firstRows[i];
      EXPECT_EQ(row["version"], list[i].version);
      EXPECT_EQ(row["description"], list[i].description);
      EXPECT_EQ(row["success"], true);
      Json checksum = Json::array();
      for (auto b : scriptChecksum(list[i].script)) checksum.push_back(b);
      EXPECT_EQ(row["checksum"].size(), 48u);
      EXPECT_EQ(row["checksum"], checksum);
      EXPECT_GE(row["execution_time"].get<std::int64_t>(), 0);
    }

    // The company's flag reads back as true/false, not 1/0.
    service.execute(kPosDb, "INSERT INTO companies (name) VALUES ($1)", Json::array({"Shop"}));
    EXPECT_EQ(service.select(kPosDb, "SELECT is_active FROM companies", Json::array()),
              Json::parse(R"([{"is_active":true}])"));
  }
  DatabaseService nextStart{dir.path()};
  nextStart.registerMigrations(kPosDb, posMigrations());
  ASSERT_EQ(nextStart.load(kPosDb), kPosDb);
  EXPECT_EQ(bookkeeping(nextStart), firstRows);
}

TEST_F(PosDatabaseTest, SelectReadsEveryColumnTypeTheSchemaDeclares) {
  DatabaseService service{dir.path()};
  service.registerMigrations(kPosDb, posMigrations());
  service.load(kPosDb);
  std::set<std::string> types;
  for (const auto& table : service.select(kPosDb, "SELECT name FROM sqlite_master WHERE type = 'table'", Json::array())) {
    const Json columns = service.select(kPosDb, "SELECT type FROM pragma_table_info($1)", Json::array({table["name"]}));
    for (const auto& column : columns) types.insert(column["type"].get<std::string>());
  }
  ASSERT_FALSE(types.empty());
  // One column of each declared type, holding a value, read back through select.
  std::string create = "CREATE TABLE probe (";
  std::string insert = "INSERT INTO probe VALUES (";
  int n = 0;
  for (const auto& type : types) {
    create += (n ? ", c" : "c") + std::to_string(n) + " " + type;
    insert += n ? ", '1'" : "'1'";
    ++n;
  }
  service.execute(kPosDb, create + ")", Json::array());
  service.execute(kPosDb, insert + ")", Json::array());
  std::string typeList;
  for (const auto& type : types) typeList += type + "; ";
  SCOPED_TRACE(typeList);
  EXPECT_NO_THROW(service.select(kPosDb, "SELECT * FROM probe", Json::array()));
}

}  // namespace
}  // namespace tradevane::db
