// The SQL console cannot hurt the program: what it refuses, the caps and the
// time limit on what it runs, whose fault its errors are, and the modes of the
// files it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>

#include <sqlite3.h>

#include "db/database_service.h"
#include "ipc/call_context.h"
#include "ipc/router.h"
#include "support/temp_dir.h"

namespace tradevane::db {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The recursion has neither a LIMIT nor a WHERE, so count(*) never sees a last row and the query
// yields nothing. Row and byte caps therefore cannot end it; only the time limit or the check for
// a departed caller can.
const std::string kForever = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c";

// On success text is empty, and on failure result is null, so a test that compares only result
// still fails when the call was refused.
struct Outcome {
  int status = 0;  // 200 for an answer, otherwise what the server would send
  std::string text;
  Json result;
};

// What the server makes of a call: a CommandError keeps its status, any other
// exception is a 500.
Outcome outcomeOf(const std::function<Json()>& call) {
  try {
    // The call runs inside the try block, so whatever it throws reaches the handlers below. They
    // are tried in order: the one that keeps the status has to stand before the general one.
    return {200, "", call()};
  } catch (const ipc::CommandError& e) {
    return {e.status(), e.what(), nullptr};
  } catch (const std::exception& e) {
    return {500, e.what(), nullptr};
  }
}

// A path that cannot be read gives 0, which matches none of the expected modes, so a missing file
// fails the comparison. The mask also keeps the setuid, setgid and sticky bits, so a stray one
// would show.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Directory iteration has no fixed order; the set lets a test compare the whole listing exactly.
// Subfolders are listed by name but not entered.
std::set<std::string> filesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// True when another connection can take the write lock at once (no busy
// wait): nothing this process ran is still holding pos.db.
bool writableByOthersNow(const std::filesystem::path& file) {
  sqlite3* other = nullptr;
  // Without the CREATE flag a missing file gives false instead of a new empty database. BEGIN
  // IMMEDIATE asks for the write lock straight away, and a new connection has no busy timeout, so
  // a lock held elsewhere fails the call at once.
  bool ok = sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(other, "BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  // SQLite usually hands back a handle even when opening fails, so it is closed on both paths;
  // closing a null handle does nothing.
  sqlite3_close_v2(other);
  return ok;
}

// The one row ('kept', 7) is what expectPosDbIntact looks for. The constraints each serve an error
// case further down: UNIQUE, NOT NULL, CHECK, and the integer key that rejects 'abc'.
const Migration kSchema{1, "t", true,
                        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE CHECK (length(name) > 0), "
                        "n INTEGER);\n"
                        "INSERT INTO t (name, n) VALUES ('kept', 7);"};

class ConsoleTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the folder outlives the service
  // that has files open in it, and the service outlives the router whose commands use it.
  test::TempDir dir;
  std::filesystem::path configDir = dir / "config/app";
  DatabaseService service{configDir};
  ipc::Router router;

  void SetUp() override {
    // As the program does: pos.db is the one database it knows.
    service.registerMigrations(kPosDb, {kSchema});
    registerSqlCommands(router, service);
    // Loading goes through the router too, so the commands have to be registered first. A failed
    // ASSERT in SetUp keeps the test body from running.
    ASSERT_EQ(router.call("sql.load", {{"db", kPosDb}}), kPosDb);
  }

  // Goes through the router, as a client's call would, so the status and text seen are those of
  // the command and not of a direct call on the service. The select helper below does the same for
  // queries that return rows.
  Outcome execute(const std::string& query, Json values = Json::array()) {
    return outcomeOf([&] { return router.call("sql.execute", {{"db", kPosDb}, {"query", query}, {"values", values}}); });
  }
  Outcome select(const std::string& query, Json values = Json::array()) {
    return outcomeOf([&] { return router.call("sql.select", {{"db", kPosDb}, {"query", query}, {"values", values}}); });
  }

  // pos.db opens in a new run, migrated as before, with its data.
  void expectPosDbIntact() {
    // This has to come before the close: closing would release the very lock the check is meant to
    // find.
    EXPECT_TRUE(writableByOthersNow(configDir / "pos.db"));
    // The fixture's service is closed from here on, so tests call this helper as their last step.
    service.close(std::nullopt);
    DatabaseService nextRun{configDir};
    nextRun.registerMigrations(kPosDb, {kSchema});
    // A fatal failure here leaves only this helper, not the test that called it.
    ASSERT_EQ(nextRun.load(kPosDb), kPosDb);
    EXPECT_EQ(nextRun.select(kPosDb, "PRAGMA integrity_check", Json::array()),
              Json::parse(R"([{"integrity_check":"ok"}])"));
    // The match is exact: a test that adds rows or changes n has to undo that first, or have it
    // rolled back.
    EXPECT_EQ(nextRun.select(kPosDb, "SELECT name, n FROM t", Json::array()),
              Json::parse(R"([{"name":"kept","n":7}])"));
  }
};

// The cases share one connection and run in order, and some leave state that the checks after the
// loop rely on. An empty expected text marks a statement that is accepted.
TEST_F(ConsoleTest, RefusesWhatWouldReachOutsidePosDbOrCrashTheProcess) {
  const std::string outside = (dir / "outside.db").string();
  // Eight bytes, the size of a 64-bit pointer and the same bytes as the literal in the case before
  // it. They are passed as a single bound value, so the refusal has to hold for parameters as well
  // as for literals.
  Json pointerBytes = Json::array();
  for (int i = 0; i < 8; ++i) pointerBytes.push_back(0x41);
  struct Case {
    const char* what;
    bool isSelect;
    std::string query;
    Json values;
    std::string text;
  };
  // A refused action carries SQLite's code 23, while a refused function comes back as a plain
  // error with code 1, so the two need separate expected texts.
  const std::string refused = "error returned from database: (code: 23) not authorized";
  const auto refusedFunction = [](const std::string& name) {
    return "error returned from database: (code: 1) not authorized to use function: " + name;
  };
  const Case cases[] = {
      {"tokenizer address", true, "SELECT fts3_tokenizer('simple') AS p", {}, refusedFunction("fts3_tokenizer")},
      {"tokenizer from a literal", true, "SELECT fts3_tokenizer('evil', x'4141414141414141')", {},
       refusedFunction("fts3_tokenizer")},
      {"tokenizer from a bound blob", true, "SELECT fts3_tokenizer('evil', $1)", {pointerBytes},
       refusedFunction("fts3_tokenizer")},
      {"table on the planted tokenizer", false, "CREATE VIRTUAL TABLE f USING fts3(body, tokenize=evil)", {},
       "error returned from database: (code: 1) unknown tokenizer: evil"},
      {"attach a path", false, "ATTACH '" + outside + "' AS other", {}, refused},
      {"attach a URI", false, "ATTACH 'file:" + outside + "?mode=rwc' AS other", {}, refused},
      {"attach a bound name", false, "ATTACH $1 AS other", {outside}, refused},
      {"attach a temporary database", false, "ATTACH '' AS scratch", {}, refused},
      {"detach", false, "DETACH other", {}, refused},
      {"vacuum into", false, "VACUUM INTO '" + outside + "'", {},
       "error returned from database: (code: 23) authorization denied"},
      {"load_extension", true, "SELECT load_extension('libm.so.6')", {}, refusedFunction("load_extension")},
      {"writable_schema on", false, "PRAGMA writable_schema = ON", {}, refused},
      {"writable_schema then a schema edit", false,
       "PRAGMA writable_schema = 1; UPDATE sqlite_master SET sql = 'garbage' WHERE name = 't'", {}, refused},
      {"schema edit", false, "UPDATE sqlite_master SET sql = 'garbage' WHERE name = 't'", {},
       "error returned from database: (code: 1) table sqlite_master may not be modified"},
      {"journal off", false, "PRAGMA journal_mode = OFF", {}, ""},
      {"shadow table edit", false,
       "CREATE VIRTUAL TABLE notes USING fts5(body); INSERT INTO notes VALUES ('some words');"
       "UPDATE notes_data SET block = x'00'",
       {}, "error returned from database: (code: 1) table notes_data may not be modified"},
      {"trusted_schema on", false, "PRAGMA trusted_schema = ON", {}, refused},
      {"temp files elsewhere", false, "PRAGMA temp_store_directory = '" + dir.path().string() + "'", {}, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = c.isSelect ? select(c.query, c.values) : execute(c.query, c.values);
    if (c.text.empty()) {
      // Accepted but without effect: defensive mode ignores it (checked below).
      EXPECT_EQ(out.status, 200) << out.text;
    } else {
      EXPECT_EQ(out.status, 400);
      EXPECT_EQ(out.text, c.text);
    }
  }
  // Checked once after all cases, so it covers each ATTACH form and VACUUM INTO together.
  EXPECT_FALSE(std::filesystem::exists(outside));
  // One row means only the main database is open; an ATTACH that had slipped through would add a
  // second.
  EXPECT_EQ(select("PRAGMA database_list").result.size(), 1u);
  EXPECT_EQ(select("PRAGMA journal_mode").result, Json::parse(R"([{"journal_mode":"wal"}])"));
  // The refused script still kept its first two statements: the table and its row exist. A match
  // on 'words' shows that the edit of the index data did not take effect.
  EXPECT_EQ(select("SELECT body FROM notes WHERE notes MATCH 'words'").result,
            Json::parse(R"([{"body":"some words"}])"));
  expectPosDbIntact();
}

TEST_F(ConsoleTest, OnlyKnownDatabasesLoad) {
  // Written before the loop so that a name pointing at another file in the same folder has
  // something to damage.
  std::ofstream(configDir / "auth.json") << R"({"session":"keep me"})";
  // Near misses of the known name: another file, a path, other case, a URI and control characters.
  // The length 16 keeps the NUL inside the string: 13 characters of the known name, the NUL, then
  // ".x". Code that stopped at the NUL would see the known name and load it.
  const std::string cases[] = {
      "sqlite:auth.json",
      "sqlite:shop.db",
      "sqlite:./pos.db",
      "sqlite:POS.DB",
      "sqlite:file:pos.db?mode=rwc",
      std::string("sqlite:pos.db\0.x", 16),
      "sqlite:pos.db\n",
      "sqlite:\x01pos.db",
  };
  for (const auto& name : cases) {
    SCOPED_TRACE(name);
    const Outcome out = outcomeOf([&] { return router.call("sql.load", {{"db", name}}); });
    EXPECT_EQ(out.status, 400);
    EXPECT_NE(out.text.find("unknown database"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("sqlite:pos.db"), std::string::npos) << out.text;  // names what would load
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // fail the comparison. The names with NUL, newline and 0x01 are the ones that put this to the
    // test.
    for (char ch : out.text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "a control character in the text";
  }
  // Refused before any file: the wrong name never becomes a database.
  const Outcome escape = outcomeOf([&] { return router.call("sql.load", {{"db", "sqlite:../x.db"}}); });
  EXPECT_EQ(escape.status, 400);
  // The text differs from the one in the loop: a path leaving the folder is reported as such, not
  // as an unknown name.
  EXPECT_EQ(escape.text, "database file must lie inside the app config dir: ../x.db");
  // The exact set shows that no refused name left a file behind. The -shm and -wal files belong to
  // pos.db, which is open in WAL mode. This has to run before scratch.db is loaded below.
  EXPECT_EQ(filesIn(configDir), (std::set<std::string>{"auth.json", "pos.db", "pos.db-shm", "pos.db-wal"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "config/x.db"));
  std::ifstream auth(configDir / "auth.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(auth), {}), R"({"session":"keep me"})");
  // A name registered as known loads.
  service.registerKnown("sqlite:scratch.db");
  EXPECT_EQ(router.call("sql.load", {{"db", "sqlite:scratch.db"}}), "sqlite:scratch.db");
  expectPosDbIntact();
}

TEST_F(ConsoleTest, WhatTheConsoleStillDoes) {
  // Order matters: the log table has to exist before the trigger fires, and the trigger before the
  // final UPDATE, which raises n from 7 to 8.
  const char* allowed[] = {
      "VACUUM",
      "PRAGMA integrity_check",
      "PRAGMA writable_schema",
      "PRAGMA trusted_schema",
      "PRAGMA table_info(t)",
      "CREATE VIRTUAL TABLE notes USING fts5(body)",
      // Built-in functions in a trigger still run with the schema untrusted.
      "CREATE TABLE log (what TEXT, at TEXT)",
      "CREATE TRIGGER t_log AFTER UPDATE ON t BEGIN "
      "INSERT INTO log VALUES (lower(NEW.name), datetime('now', 'start of day')); END",
      "UPDATE t SET n = n + 1",
  };
  for (const char* query : allowed) {
    SCOPED_TRACE(query);
    const Outcome out = execute(query);
    EXPECT_EQ(out.status, 200) << out.text;
  }
  // One row in t means the trigger fired once. Only the what column is compared, since the time
  // changes from day to day.
  EXPECT_EQ(select("SELECT what FROM log").result, Json::parse(R"([{"what":"kept"}])"));
  // The trigger goes first, so that resetting n to the 7 expected by expectPosDbIntact does not
  // log another row.
  execute("DROP TRIGGER t_log; UPDATE t SET n = 7");
  expectPosDbIntact();
}

TEST_F(ConsoleTest, TheResultIsCapped) {
  // Ten rows, 4096 bytes and a time limit generous enough that only the size caps come into play.
  service.setConsoleLimits({10, 4096, 30s});
  const auto rows = [](int n) {
    return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT " + std::to_string(n) +
           ") SELECT x FROM c";
  };
  const std::string tooManyRows = "The result has more than 10 rows; add a LIMIT to the query.";
  const std::string tooBig = "The result is larger than 4096 bytes; add a LIMIT to the query or select fewer columns.";
  struct Case {
    std::string query;
    int status;
    std::string text;
  };
  // Pairs on either side of each cap. 1 + 10 rows make 11 over the script. Blobs of 900 and 1100
  // bytes straddle 4096 only if each byte counts for about four: roughly 3600 against 4400. The
  // last case has just 8 rows, but 8 x 600 = 4800 characters, so sizes add up across rows.
  const Case cases[] = {
      {rows(10), 200, ""},
      {rows(11), 400, tooManyRows},
      {"SELECT 1 AS a; " + rows(10), 400, tooManyRows},  // counted over the whole script
      {"SELECT zeroblob(900) AS b", 200, ""},
      {"SELECT zeroblob(1100) AS b", 400, tooBig},  // a blob answers a list of byte values
      {"SELECT printf('%.4000c', 'x') AS t", 200, ""},
      {"SELECT printf('%.5000c', 'x') AS t", 400, tooBig},
      {"SELECT printf('%.600c', 'x') AS t FROM t, (" + rows(8) + ")", 400, tooBig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Outcome out = select(c.query);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.text, c.text);
  }
  // A result exactly at the cap comes back whole.
  EXPECT_EQ(select(rows(10)).result.size(), 10u);

  // A write the refused call began is not kept, and nothing holds pos.db.
  EXPECT_EQ(select("BEGIN IMMEDIATE; INSERT INTO t (name) VALUES ('half'); " + rows(11)).text, tooManyRows);
  EXPECT_TRUE(writableByOthersNow(configDir / "pos.db"));
  // Read on the same connection, which would see its own uncommitted row; a count of 1 therefore
  // means a rollback, not just a missing commit.
  EXPECT_EQ(select("SELECT count(*) AS n FROM t").result, Json::parse(R"([{"n":1}])"));
  expectPosDbIntact();
}

TEST_F(ConsoleTest, AStatementPastTheTimeLimitIsStopped) {
  service.setConsoleLimits({100000, 1 << 20, 200ms});
  const std::string stopped = "The query ran longer than 200 ms and was stopped; add a LIMIT or narrow the query.";
  for (const bool isSelect : {true, false}) {
    SCOPED_TRACE(isSelect ? "select" : "execute");
    const auto started = Clock::now();
    // The same endless query feeds an INSERT, so the time limit is tried on a writing statement as
    // well. The count never arrives, so no row is written.
    const Outcome out = isSelect ? select(kForever) : execute("INSERT INTO t (name) SELECT 'x' || n FROM (" + kForever + ")");
    EXPECT_EQ(out.status, 400);
    EXPECT_EQ(out.text, stopped);
    // A loose bound that tells a stopped query from a running one without failing on a slow
    // machine.
    EXPECT_LT(Clock::now() - started, 10s);
  }

  // The stop is the console's alone: a business statement on the same
  // connection, long past any deadline the console had, runs to its end.
  service.setConsoleLimits({100000, 1 << 20, 1ms});
  // Lets the 1 ms deadline expire, so a deadline left set on the connection would stop the long
  // count below.
  EXPECT_EQ(select(kForever).status, 400);
  auto db = service.get();
  {
    Transaction tx(*db);
    db->execute("INSERT INTO t (name) VALUES ('business')");
    EXPECT_EQ(db->queryInt("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300000) "
                           "SELECT count(*) FROM c"),
              300000);
    tx.commit();
  }
  // One affected row shows that the transaction was committed, and deleting it restores the table
  // for the final check.
  EXPECT_EQ(db->execute("DELETE FROM t WHERE name = 'business'").rowsAffected, 1);
  expectPosDbIntact();
}

TEST_F(ConsoleTest, AStatementStopsWhenItsCallerHasGone) {
  // Atomic because the leaver thread sets it while the running query reads it. Both values are
  // declared before the scope, so they outlive the callback that refers to them.
  std::atomic<bool> gone{false};
  std::atomic<int> asked{0};
  ipc::CallScope scope([&] {
    ++asked;
    return gone.load();
  });
  // While the caller is there, the call runs to its answer.
  EXPECT_EQ(select("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 500000) "
                   "SELECT count(*) AS n FROM c")
                .result,
            Json::parse(R"([{"n":500000}])"));

  // Sets the flag while the endless query is running, so the stop has to come from asking again
  // during the statement, not from a single check at its start.
  std::thread leaver([&] {
    std::this_thread::sleep_for(100ms);
    gone = true;
  });
  const auto started = Clock::now();
  const Outcome out = select(kForever);
  // Joined before the checks; destroying a thread that is still joinable would end the whole test
  // program.
  leaver.join();
  EXPECT_EQ(out.status, 400);
  // The text differs from the time limit's, so it shows which of the two stops took effect.
  EXPECT_EQ(out.text, "The query was stopped because its caller went away.");
  EXPECT_LT(Clock::now() - started, 10s);  // far below the 30 s time limit
  EXPECT_GT(asked.load(), 0);
  expectPosDbIntact();
}

TEST_F(ConsoleTest, ErrorsTheInputCausedAre400AndFaultsStay500) {
  struct Case {
    std::string query;
    Json values;
    int status;
    std::string text;
  };
  // The constraint codes are SQLite's extended ones, with 19 in the low byte: 2067 = 8 x 256 + 19,
  // 1299 = 5 x 256 + 19 and 275 = 256 + 19. The low byte alone would not tell which constraint
  // failed.
  const Case cases[] = {
      {"INSERT INTO t (name) VALUES ('kept')", {}, 400,
       "error returned from database: (code: 2067) UNIQUE constraint failed: t.name"},
      {"INSERT INTO t (name) VALUES ('')", {}, 400,
       "error returned from database: (code: 275) CHECK constraint failed: length(name) > 0"},
      {"INSERT INTO t (name) VALUES (NULL)", {}, 400,
       "error returned from database: (code: 1299) NOT NULL constraint failed: t.name"},
      {"INSERT INTO t (id, name) VALUES ('abc', 'x')", {}, 400,
       "error returned from database: (code: 20) datatype mismatch"},
      {"SELECT $0", {1}, 400, "unsupported parameter $0: use $1, $2, ... or ?"},
      {"SELECT $1, $2", {1}, 400, "no value for parameter $2 (1 value given)"},
      {"SELEKT 1", {}, 400, "error returned from database: (code: 1) near \"SELEKT\": syntax error"},
      {"SELECT * FROM nowhere", {}, 400, "error returned from database: (code: 1) no such table: nowhere"},
      {"SELECT zeroblob(2000000000)", {}, 400, "error returned from database: (code: 18) string or blob too big"},
      // The file may not grow: that is the machine's limit, not the caller's.
      {"PRAGMA max_page_count = 1; INSERT INTO t (name) SELECT printf('%.100000c', 'x')", {}, 500,
       "error returned from database: (code: 13) database or disk is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Outcome out = execute(c.query, c.values);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.text, c.text);
  }
  const Outcome notLoaded =
      outcomeOf([&] { return router.call("sql.select", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}}); });
  EXPECT_EQ(notLoaded.status, 400);
  EXPECT_EQ(notLoaded.text, "database sqlite:other.db not loaded");

  // Business services throw through the same error: the input's fault is
  // 400, a fault in the program's own SQL stays 500.
  auto db = service.get();
  const Outcome duplicate = outcomeOf([&] {
    db->execute("INSERT INTO t (name) VALUES ('kept')");
    return Json();
  });
  EXPECT_EQ(duplicate.status, 400);
  EXPECT_EQ(duplicate.text, "error returned from database: (code: 2067) UNIQUE constraint failed: t.name");
  // The same missing table gave 400 when the console's caller typed it; here the program wrote the
  // SQL, so it is a 500.
  EXPECT_EQ(outcomeOf([&] {
              db->execute("SELECT * FROM nowhere");
              return Json();
            }).status,
            500);
  // One value for $2 is likewise a 400 from the console but a 500 from the program's own code.
  EXPECT_EQ(outcomeOf([&] {
              db->execute("SELECT $2", {std::int64_t{1}});
              return Json();
            }).status,
            500);

  // A file that is not a database is a fault, not the caller's doing.
  test::TempDir otherDir;
  std::ofstream(otherDir / "pos.db") << "certainly not an SQLite file, just text that is long enough to matter";
  DatabaseService broken{otherDir.path()};
  // The name has to be known, or load would refuse it before looking at the file's contents.
  broken.registerKnown(kPosDb);
  const Outcome notADatabase = outcomeOf([&] { return Json(broken.load(kPosDb)); });
  EXPECT_EQ(notADatabase.status, 500);
  EXPECT_EQ(notADatabase.text, "error returned from database: (code: 26) file is not a database");
}

// The usual desktop default while it lives, whatever the test runner has.
struct UsualUmask {
  // umask sets the new mask and returns the old one in the same call. Under 022 new files would
  // normally come out as 0644 and folders as 0755, so the tighter modes below have to come from
  // the program. The mask belongs to the whole process, hence the restore.
  mode_t previous = ::umask(022);
  ~UsualUmask() { ::umask(previous); }
};

TEST(ConsoleFiles, TheFolderAndTheDatabaseFilesAreTheOwnersAlone) {
  // Comes first so that the folders and files made below get this mask, and is undone last.
  UsualUmask umask;
  test::TempDir dir;
  {
    DatabaseService service{dir / "config/app"};
    service.registerMigrations(kPosDb, {kSchema});
    service.load(kPosDb);
    // The write makes sure that the WAL and its index exist. Their modes are read while the
    // service is open, because SQLite normally removes both files when the last connection closes.
    service.execute(kPosDb, "INSERT INTO t (name) VALUES ('written')", Json::array());
    EXPECT_EQ(modeOf(dir / "config"), 0700u);
    EXPECT_EQ(modeOf(dir / "config/app"), 0700u);
    for (const char* file : {"pos.db", "pos.db-wal", "pos.db-shm"}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(std::filesystem::exists(dir / "config/app" / file));
      EXPECT_EQ(modeOf(dir / "config/app" / file), 0600u);
    }
  }
  // A file an earlier version left open to everyone is tightened when opened.
  ::chmod((dir / "config/app/pos.db").c_str(), 0644);
  {
    DatabaseService service{dir / "config/app"};
    service.registerMigrations(kPosDb, {kSchema});
    service.load(kPosDb);
    EXPECT_EQ(modeOf(dir / "config/app/pos.db"), 0600u);
    // Two rows, the seeded one and 'written', show that reopening kept the data and did not run
    // the migration again.
    EXPECT_EQ(service.select(kPosDb, "SELECT count(*) AS n FROM t", Json::array()), Json::parse(R"([{"n":2}])"));
  }
}

}  // namespace
}  // namespace tradevane::db
