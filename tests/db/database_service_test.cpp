// The sql.* service: connection strings, loading with migrations, execute and
// select with their placeholders, conversions and error texts.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "db/database_service.h"
#include "ipc/router.h"
#include "support/temp_dir.h"

namespace tradevane::db {
namespace {

const std::string kDb = "sqlite:shop.db";

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

class DatabaseServiceTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path configDir = dir / "config/com.example.app";
  DatabaseService service{configDir};

  // Only known databases load; these tests use two of their own.
  void SetUp() override {
    service.registerKnown(kDb);
    service.registerKnown("sqlite:other.db");
  }

  Json exec(const std::string& query, Json values = Json::array()) { return service.execute(kDb, query, values); }
  Json select(const std::string& query, Json values = Json::array()) { return service.select(kDb, query, values); }
};

TEST_F(DatabaseServiceTest, LoadCreatesTheFolderAndFileAndAnswersTheString) {
  ASSERT_FALSE(std::filesystem::exists(configDir));
  EXPECT_EQ(service.load(kDb), kDb);
  EXPECT_TRUE(std::filesystem::exists(configDir / "shop.db"));
  exec("CREATE TABLE t (x INTEGER)");
  exec("INSERT INTO t VALUES (1)");
  // A later load keeps the open connection (and its data).
  EXPECT_EQ(service.load(kDb), kDb);
  EXPECT_EQ(select("SELECT x FROM t"), Json::parse(R"([{"x":1}])"));
  EXPECT_EQ(service.get(kDb), service.get(kDb));
}

TEST_F(DatabaseServiceTest, BadConnectionStringsAreRefused) {
  struct Case {
    std::string connection;
    std::string error;
  };
  const Case cases[] = {
      {"pos.db", "Couldn't parse the connection string for DB!"},
      {"sqlite:", "Couldn't parse the connection string for DB!"},
      {"postgres:pos.db", "unsupported database scheme: postgres"},
      {"sqlite:../outside.db", "database file must lie inside the app config dir: ../outside.db"},
      {"sqlite:" + (dir / "abs.db").string(),
       "database file must lie inside the app config dir: " + (dir / "abs.db").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    EXPECT_EQ(errorOf([&] { service.load(c.connection); }), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "config/outside.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "abs.db"));
}

TEST_F(DatabaseServiceTest, ConfigFolderProblems) {
  DatabaseService noFolder{std::filesystem::path()};
  noFolder.registerKnown(kDb);
  EXPECT_EQ(errorOf([&] { noFolder.load(kDb); }), "No App config path was found!");

  std::ofstream(dir / "plainfile") << "x";
  DatabaseService blocked{dir / "plainfile" / "app"};
  blocked.registerKnown(kDb);
  EXPECT_EQ(errorOf([&] { blocked.load(kDb); }), "Couldn't create app config dir");
}

TEST_F(DatabaseServiceTest, CallsOnAStringNeverLoadedFail) {
  const std::string expected = "database sqlite:shop.db not loaded";
  EXPECT_EQ(errorOf([&] { exec("SELECT 1"); }), expected);
  EXPECT_EQ(errorOf([&] { select("SELECT 1"); }), expected);
  EXPECT_EQ(errorOf([&] { service.close(kDb); }), expected);
  EXPECT_FALSE(std::filesystem::exists(configDir / "shop.db"));
}

TEST_F(DatabaseServiceTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  service.load(kDb);
  exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
  EXPECT_EQ(exec("INSERT INTO t (name) VALUES ($1)", {"a"}), Json::parse("[1,1]"));
  EXPECT_EQ(exec("INSERT INTO t (name) VALUES ($1)", {"b"}), Json::parse("[1,2]"));
  EXPECT_EQ(exec("UPDATE t SET name = 'c' WHERE id = $1", {99}), Json::parse("[0,2]"));
  EXPECT_EQ(exec("UPDATE t SET name = 'c'"), Json::parse("[2,2]"));
  EXPECT_EQ(exec("CREATE INDEX t_name ON t(name)"), Json::parse("[0,2]"));
}

TEST_F(DatabaseServiceTest, AScriptRunsEveryStatementInOrder) {
  service.load(kDb);
  Json result = exec(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, tag TEXT);\n"
      "INSERT INTO t (name, tag) VALUES (?, $3);\n"
      "-- a comment between statements\n"
      "INSERT INTO t (name, tag) VALUES (?, $3);\n",
      {"first", "second", "shared"});
  EXPECT_EQ(result, Json::parse("[2,2]"));
  EXPECT_EQ(select("SELECT name, tag FROM t ORDER BY id"),
            Json::parse(R"([{"name":"first","tag":"shared"},{"name":"second","tag":"shared"}])"));
}

TEST_F(DatabaseServiceTest, TransactionsAcrossSeparateCalls) {
  service.load(kDb);
  exec("CREATE TABLE t (x INTEGER)");
  exec("BEGIN IMMEDIATE");
  exec("INSERT INTO t VALUES (1)");
  exec("ROLLBACK");
  exec("BEGIN TRANSACTION");
  exec("INSERT INTO t VALUES (2)");
  exec("COMMIT");
  EXPECT_EQ(select("SELECT x FROM t"), Json::parse(R"([{"x":2}])"));
}

TEST_F(DatabaseServiceTest, Placeholders) {
  service.load(kDb);
  struct Case {
    const char* query;
    Json values;
    Json row;
  };
  const Case cases[] = {
      {"SELECT $2 AS a, $1 AS b", {"x", "y"}, {{"a", "y"}, {"b", "x"}}},
      {"SELECT $1 AS a, $1 AS b", {5}, {{"a", 5}, {"b", 5}}},
      {"SELECT ? AS a, ? AS b", {1, 2}, {{"a", 1}, {"b", 2}}},
      {"SELECT ?2 AS a, ?1 AS b", {1, 2}, {{"a", 2}, {"b", 1}}},
      {"SELECT $1 AS a", {1, 2, 3}, {{"a", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(select(c.query, c.values), Json::array({c.row}));
  }
  EXPECT_EQ(errorOf([&] { select("SELECT $3", {1, 2}); }), "no value for parameter $3 (2 values given)");
  EXPECT_EQ(errorOf([&] { select("SELECT ?, ?", {1}); }), "no value for parameter ? number 2 (1 value given)");
  EXPECT_EQ(errorOf([&] { select("SELECT :name", {1}); }), "unsupported parameter :name: use $1, $2, ... or ?");
  EXPECT_EQ(errorOf([&] { select("SELECT $1", Json::object()); }), "argument values must be a list");
}

TEST_F(DatabaseServiceTest, ValuesFromJsonBind) {
  service.load(kDb);
  exec("CREATE TABLE v (x)");
  const Json values = Json::parse(R"([null, true, false, 42, -7, 2.5, 9007199254740993, "text", [0, 255, 16], {"k": 1}])");
  for (const auto& v : values) exec("INSERT INTO v VALUES ($1)", Json::array({v}));
  EXPECT_EQ(select("SELECT typeof(x) AS type, quote(x) AS q FROM v ORDER BY rowid"), Json::parse(R"([
      {"type":"null","q":"NULL"},
      {"type":"integer","q":"1"},
      {"type":"integer","q":"0"},
      {"type":"integer","q":"42"},
      {"type":"integer","q":"-7"},
      {"type":"real","q":"2.5"},
      {"type":"integer","q":"9007199254740993"},
      {"type":"text","q":"'text'"},
      {"type":"blob","q":"X'00FF10'"},
      {"type":"text","q":"'{\"k\":1}'"}
  ])"));
}

// The value and its JSON type must match: 3 and 3.0 are different answers.
void expectSame(const Json& got, const Json& expected) {
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.type_name(), std::string(expected.type_name())) << got.dump() << " vs " << expected.dump();
}

TEST_F(DatabaseServiceTest, SelectConvertsByDeclaredType) {
  service.load(kDb);
  exec(
      "CREATE TABLE conv (t TEXT, r REAL, i INTEGER, bi BIGINT, n NUMERIC, d DECIMAL(10,2), v VARCHAR(20), "
      "b BOOLEAN, dt DATE, tm TIME, dtt DATETIME, ts TIMESTAMP, bl BLOB, f FLOAT, dbl DOUBLE, j JSON)");
  struct Case {
    const char* column;
    const char* literal;
    Json expected;
  };
  const Case cases[] = {
      {"t", "'abc'", "abc"},
      {"t", "12", "12"},
      {"r", "2.5", 2.5},
      {"r", "3", 3.0},
      {"i", "42", 42},
      {"i", "'customer'", "customer"},  // SQLite keeps text that is not a number
      {"bi", "9007199254740993", 9007199254740993LL},
      {"n", "12", 12},
      {"d", "12.5", 12.5},
      {"d", "7", 7},
      {"v", "'short'", "short"},
      {"f", "1.25", 1.25},
      {"dbl", "-0.5", -0.5},
      {"b", "1", true},
      {"b", "0", false},
      {"b", "TRUE", true},
      {"b", "'maybe'", nullptr},
      {"dt", "'2026-01-02'", "2026-01-02"},
      {"dt", "'2024-02-29'", "2024-02-29"},
      {"dt", "'2026-02-29'", nullptr},
      {"dt", "'2026-13-01'", nullptr},
      {"dt", "'soon'", nullptr},
      {"dt", "'2026-01-02T10:11:12.345Z'", "2026-01-02T10:11:12.345Z"},
      {"tm", "'10:11:12'", "10:11:12"},
      {"tm", "'10:11'", "10:11"},
      {"tm", "'25:00:00'", nullptr},
      {"dtt", "'2026-01-02 10:11:12'", "2026-01-02 10:11:12"},
      {"dtt", "'2026-01-02T10:11:12.123Z'", "2026-01-02T10:11:12.123Z"},
      {"dtt", "'2026-01-02T10:11:12+05:00'", "2026-01-02T10:11:12+05:00"},
      {"dtt", "'2026-01-02'", "2026-01-02"},
      {"dtt", "'not a date'", nullptr},
      {"dtt", "'2026-01-02 10:61:00'", nullptr},
      {"dtt", "0", "1970-01-01 00:00:00"},
      {"dtt", "1767323472", "2026-01-02 03:11:12"},
      {"dtt", "2440588.5", "1970-01-02 00:00:00"},
      {"ts", "'2026-03-04 05:06:07'", "2026-03-04 05:06:07"},
      {"bl", "X'00FF10'", Json::array({0, 255, 16})},
      {"bl", "X''", Json::array()},
      {"j", "'{\"a\":[1,2]}'", "{\"a\":[1,2]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.literal);
    exec("DELETE FROM conv");
    exec(std::string("INSERT INTO conv (") + c.column + ") VALUES (" + c.literal + ")");
    const Json rows = select(std::string("SELECT ") + c.column + " FROM conv");
    ASSERT_EQ(rows.size(), 1u);
    expectSame(rows[0][c.column], c.expected);
  }
  // A stored NULL is null in every kind of column.
  exec("DELETE FROM conv");
  exec("INSERT INTO conv (t) VALUES (NULL)");
  const Json nullRow = select("SELECT * FROM conv")[0];
  EXPECT_EQ(nullRow.size(), 16u);
  for (const auto& [name, value] : nullRow.items()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(value.is_null());
  }
}

TEST_F(DatabaseServiceTest, ExpressionsConvertByStoredType) {
  service.load(kDb);
  const Json row = select("SELECT 1 + 1 AS i, 1.5 AS r, 'a' || 'b' AS t, X'01' AS b, NULL AS n")[0];
  expectSame(row["i"], 2);
  expectSame(row["r"], 1.5);
  expectSame(row["t"], "ab");
  expectSame(row["b"], Json::array({1}));
  expectSame(row["n"], nullptr);
}

TEST_F(DatabaseServiceTest, RowsKeepTheColumnOrderOfTheSelect) {
  service.load(kDb);
  const Json row = select("SELECT 1 AS zeta, 2 AS alpha, 3 AS mid")[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : row.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

TEST_F(DatabaseServiceTest, UnsupportedDeclaredTypeFailsTheWholeSelect) {
  service.load(kDb);
  exec("CREATE TABLE u (id INTEGER, payload GEOMETRY)");
  EXPECT_EQ(select("SELECT * FROM u"), Json::array());  // nothing to convert yet
  exec("INSERT INTO u VALUES (1, NULL)");
  EXPECT_EQ(select("SELECT * FROM u"), Json::parse(R"([{"id":1,"payload":null}])"));
  exec("INSERT INTO u VALUES (2, '{}')");
  EXPECT_EQ(errorOf([&] { select("SELECT * FROM u"); }), "unsupported datatype: GEOMETRY");
}

TEST_F(DatabaseServiceTest, EmptyResultIsAnEmptyList) {
  service.load(kDb);
  exec("CREATE TABLE t (is_active BOOLEAN)");
  const Json rows = select("SELECT is_active FROM t");
  EXPECT_TRUE(rows.is_array());
  EXPECT_TRUE(rows.empty());
}

TEST_F(DatabaseServiceTest, BigTextNulAndBlobRoundTrip) {
  service.load(kDb);
  exec("CREATE TABLE r (t TEXT, b BLOB)");
  std::string huge(5 * 1024 * 1024, 'q');
  huge[12345] = 'Z';
  const std::string withNul("before\0after", 12);
  Json blob = Json::array();
  for (int i = 0; i < 256; ++i) blob.push_back(i);
  exec("INSERT INTO r VALUES ($1, $2)", {huge, blob});
  exec("INSERT INTO r VALUES ($1, NULL)", {withNul});
  const Json rows = select("SELECT t, b FROM r ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["t"].get<std::string>(), huge);
  EXPECT_EQ(rows[0]["b"], blob);
  EXPECT_EQ(rows[1]["t"].get<std::string>(), withNul);
}

TEST_F(DatabaseServiceTest, AFailingStatementChangesNothingAndReportsSqlitesText) {
  service.load(kDb);
  exec("CREATE TABLE t (col TEXT UNIQUE)");
  exec("INSERT INTO t VALUES ('b')");
  // The second row of this one statement clashes: the first is not kept either.
  EXPECT_EQ(errorOf([&] { exec("INSERT INTO t VALUES ('a'), ('b')"); }),
            "error returned from database: (code: 2067) UNIQUE constraint failed: t.col");
  EXPECT_EQ(select("SELECT col FROM t"), Json::parse(R"([{"col":"b"}])"));
  EXPECT_EQ(errorOf([&] { select("SELECT nope FROM t"); }),
            "error returned from database: (code: 1) no such column: nope");
}

TEST_F(DatabaseServiceTest, CloseOneOrAll) {
  service.load(kDb);
  service.load("sqlite:other.db");
  exec("CREATE TABLE t (x)");
  EXPECT_TRUE(service.close(kDb));
  EXPECT_EQ(errorOf([&] { exec("SELECT 1"); }), "database sqlite:shop.db not loaded");
  EXPECT_EQ(service.select("sqlite:other.db", "SELECT 1 AS one", Json::array()), Json::parse(R"([{"one":1}])"));
  EXPECT_TRUE(service.close(std::nullopt));
  EXPECT_EQ(errorOf([&] { service.select("sqlite:other.db", "SELECT 1", Json::array()); }),
            "database sqlite:other.db not loaded");
  service.load(kDb);
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM t"), Json::parse(R"([{"n":0}])"));
}

// --- loading with migrations ---------------------------------------------------

std::int64_t bookkeepingRows(DatabaseService& service, const std::string& db) {
  return service.select(db, std::string("SELECT COUNT(*) AS n FROM ") + kMigrationsTable, Json::array())[0]["n"];
}

TEST_F(DatabaseServiceTest, ConcurrentFirstLoadsMigrateOnceAndWaitForTheRun) {
  // Slow enough that the other loads arrive while it runs.
  service.registerMigrations(kDb, {Migration{1, "slow", true,
                                             "CREATE TABLE big AS WITH RECURSIVE c(x) AS "
                                             "(SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300000) SELECT x FROM c;\n"
                                             "CREATE TABLE runs (n INTEGER);\nINSERT INTO runs VALUES (1);"}});
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      try {
        service.load(kDb);
        // Loaded means migrated: the table is there for every caller.
        if (service.select(kDb, "SELECT COUNT(*) AS n FROM big", Json::array())[0]["n"] != 300000) ++failures;
      } catch (const std::exception&) {
        ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM runs"), Json::parse(R"([{"n":1}])"));
  EXPECT_EQ(bookkeepingRows(service, kDb), 1);
}

TEST_F(DatabaseServiceTest, AFailedFirstLoadConsumesTheMigrationsAndRegistersNothing) {
  const Migration good{1, "good", true, "CREATE TABLE good (x INTEGER);"};
  const Migration bad{2, "bad", true, "CREATE TABLE half (x INTEGER);\nINSERT INTO nowhere VALUES (1);"};
  service.registerMigrations(kDb, {good, bad});
  EXPECT_EQ(errorOf([&] { service.load(kDb); }),
            "while executing migration 2: error returned from database: (code: 1) no such table: nowhere");
  EXPECT_EQ(errorOf([&] { exec("SELECT 1"); }), "database sqlite:shop.db not loaded");

  // Later loads in the same run connect without migrating.
  EXPECT_EQ(service.load(kDb), kDb);
  EXPECT_EQ(bookkeepingRows(service, kDb), 1);
  EXPECT_EQ(select("SELECT name FROM sqlite_master WHERE name IN ('good', 'half') ORDER BY name"),
            Json::parse(R"([{"name":"good"}])"));

  // The next run tries again.
  service.close(std::nullopt);
  DatabaseService nextRun{configDir};
  nextRun.registerMigrations(kDb, {good, Migration{2, "bad", true, "CREATE TABLE half (x INTEGER);"}});
  nextRun.load(kDb);
  EXPECT_EQ(bookkeepingRows(nextRun, kDb), 2);
}

TEST_F(DatabaseServiceTest, GetLoadsAndMigratesWhenNeeded) {
  service.registerMigrations(kDb, {Migration{1, "t", true, "CREATE TABLE t (x INTEGER);"}});
  std::shared_ptr<Database> db = service.get(kDb);
  ASSERT_TRUE(db);
  db->execute("INSERT INTO t VALUES (3)");
  EXPECT_EQ(select("SELECT x FROM t"), Json::parse(R"([{"x":3}])"));
}

// --- the commands --------------------------------------------------------------

TEST_F(DatabaseServiceTest, SqlCommandsOnTheRouter) {
  ipc::Router router;
  registerSqlCommands(router, service);
  EXPECT_EQ(router.call("sql.load", {{"db", kDb}}), kDb);
  EXPECT_EQ(router.call("sql.execute", {{"db", kDb}, {"query", "CREATE TABLE t (id INTEGER PRIMARY KEY, ok BOOLEAN)"}}),
            Json::parse("[0,0]"));
  EXPECT_EQ(router.call("sql.execute", {{"db", kDb}, {"query", "INSERT INTO t (ok) VALUES ($1)"}, {"values", {true}}}),
            Json::parse("[1,1]"));
  EXPECT_EQ(router.call("sql.select", {{"db", kDb}, {"query", "SELECT * FROM t"}}),
            Json::parse(R"([{"id":1,"ok":true}])"));
  EXPECT_EQ(router.call("sql.close", Json::object()), true);

  try {
    router.call("sql.select", {{"query", "SELECT 1"}});
    FAIL() << "ran without a db";
  } catch (const ipc::CommandError& e) {
    EXPECT_EQ(e.status(), 400);
    EXPECT_STREQ(e.what(), "missing argument: db");
  }
  EXPECT_EQ(errorOf([&] { router.call("sql.execute", {{"db", kDb}, {"query", "SELECT 1"}}); }),
            "database sqlite:shop.db not loaded");
}

}  // namespace
}  // namespace tradevane::db
