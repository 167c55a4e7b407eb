// The connection wrapper: opening, typed statements, errors, transactions and
// the fair, re-entrant hold on the connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "db/database.h"
#include "support/temp_dir.h"

namespace tradevane::db {
namespace {

using namespace std::chrono_literals;

class DatabaseTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Database db{dir / "t.db"};

  std::int64_t count(const std::string& table) { return db.queryInt("SELECT COUNT(*) FROM " + table).value(); }
};

TEST_F(DatabaseTest, OpensTheFileWithForeignKeysAndWal) {
  EXPECT_TRUE(std::filesystem::exists(dir / "t.db"));
  EXPECT_EQ(db.queryInt("PRAGMA foreign_keys"), 1);
  Statement mode = db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.step());
  EXPECT_EQ(mode.getText(0), "wal");

  db.executeScript(
      "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
      "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id));");
  EXPECT_THROW(db.execute("INSERT INTO child (parent_id) VALUES (7)"), DbError);
}

TEST_F(DatabaseTest, OpeningSomethingThatIsNotADatabaseFails) {
  const auto bogus = dir / "bogus.db";
  {
    std::FILE* f = std::fopen(bogus.c_str(), "wb");
    std::fputs("this is certainly not an SQLite file, just some text that is long enough to matter", f);
    std::fclose(f);
  }
  try {
    Database broken(bogus);
    FAIL() << "opened a text file as a database";
  } catch (const DbError& e) {
    EXPECT_EQ(e.code(), 26);
    EXPECT_STREQ(e.what(), "error returned from database: (code: 26) file is not a database");
  }
}

TEST_F(DatabaseTest, ErrorsNameTheExtendedCodeAndSqliteMessage) {
  db.executeScript(
      "CREATE TABLE t (col TEXT UNIQUE, n INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE p (id INTEGER PRIMARY KEY);"
      "CREATE TABLE c (p_id INTEGER REFERENCES p(id));"
      "INSERT INTO t (col) VALUES ('taken');");
  struct Case {
    const char* sql;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"INSERT INTO t (col) VALUES ('taken')", 2067,
       "error returned from database: (code: 2067) UNIQUE constraint failed: t.col"},
      {"INSERT INTO t (col, n) VALUES ('x', NULL)", 1299,
       "error returned from database: (code: 1299) NOT NULL constraint failed: t.n"},
      {"INSERT INTO c VALUES (5)", 787, "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
      {"SELEKT 1", 1, "error returned from database: (code: 1) near \"SELEKT\": syntax error"},
      {"SELECT * FROM nowhere", 1, "error returned from database: (code: 1) no such table: nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      db.execute(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  EXPECT_EQ(count("t"), 1);
  EXPECT_EQ(count("c"), 0);
}

TEST_F(DatabaseTest, ValuesRoundTripExactly) {
  db.executeScript("CREATE TABLE v (x)");
  std::string withNul("a\0b\0", 4);
  std::string huge(6 * 1024 * 1024, 'x');
  for (std::size_t i = 0; i < huge.size(); i += 997) huge[i] = static_cast<char>('a' + i % 26);
  Bytes allBytes;
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<std::uint8_t>(i));

  const std::vector<Value> values = {
      Value(nullptr),
      Value(std::numeric_limits<std::int64_t>::min()),
      Value(std::numeric_limits<std::int64_t>::max()),
      Value(0.1),
      Value(std::string()),
      Value(withNul),
      Value(huge),
      Value(std::string("Grüße \xF0\x9F\x9B\x92")),
      Value(allBytes),
      Value(Bytes()),
  };
  for (const auto& v : values) db.execute("INSERT INTO v (x) VALUES (?)", {v});

  Statement rows = db.prepare("SELECT x FROM v ORDER BY rowid");
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(rows.step());
    EXPECT_TRUE(rows.getValue(0) == values[i]);
  }
  EXPECT_FALSE(rows.step());
}

TEST_F(DatabaseTest, TypedGettersAndOptionals) {
  db.executeScript("CREATE TABLE g (i INTEGER, d REAL, t TEXT, n TEXT)");
  db.prepare("INSERT INTO g VALUES (?, ?, ?, ?)")
      .bindValues(std::int64_t{42}, 2.5, std::string("txt"), std::optional<std::string>())
      .run();
  Statement s = db.prepare("SELECT i, d, t, n FROM g");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.columnCount(), 4);
  EXPECT_EQ(s.columnName(1), "d");
  EXPECT_EQ(s.declaredType(2), "TEXT");
  EXPECT_EQ(s.getOptInt(0), 42);
  EXPECT_EQ(s.getOptDouble(1), 2.5);
  EXPECT_EQ(s.getOptText(2), "txt");
  EXPECT_TRUE(s.isNull(3));
  EXPECT_EQ(s.getOptText(3), std::nullopt);
}

TEST_F(DatabaseTest, FlagsReadAsABooleanColumnReads) {
  struct Case {
    const char* stored;  // an SQL literal
    bool on;
  };
  const Case cases[] = {
      {"1", true},       {"0", false},     {"-2", true},      {"0.5", true},   {"0.0", false},
      {"'1'", true},     {"'0'", false},   {"'true'", true},  {"'TRUE'", true}, {"'True'", true},
      {"'false'", false}, {"'yes'", false}, {"''", false},     {"NULL", false}, {"x'01'", false},
  };
  for (const Case& c : cases) {
    Statement s = db.prepare(std::string("SELECT ") + c.stored);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.getFlag(0), c.on) << c.stored;
  }
}

TEST_F(DatabaseTest, NumberedParametersBindByNumber) {
  EXPECT_EQ(db.queryInt("SELECT $2 * 10 + $1", {std::int64_t{1}, std::int64_t{2}}), 21);
  EXPECT_EQ(db.queryInt("SELECT ?2 - ?1 + ?2", {std::int64_t{1}, std::int64_t{5}}), 9);
  EXPECT_EQ(db.queryInt("SELECT ? * 10 + ?", {std::int64_t{3}, std::int64_t{4}}), 34);
}

TEST_F(DatabaseTest, TooFewValuesIsAClearErrorNotACrash) {
  db.executeScript("CREATE TABLE t (a, b)");
  try {
    db.execute("INSERT INTO t VALUES (?, ?)", {std::int64_t{1}});
    FAIL() << "ran with a missing value";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no value for parameter ? number 2 (1 value given)");
  }
  try {
    db.execute("INSERT INTO t VALUES ($1, $3)", {std::int64_t{1}, std::int64_t{2}});
    FAIL() << "ran with a missing value";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no value for parameter $3 (2 values given)");
  }
  EXPECT_EQ(count("t"), 0);
}

TEST_F(DatabaseTest, ExecuteReportsChangesAndLastInsertId) {
  db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
  auto first = db.execute("INSERT INTO t (name) VALUES ('a')");
  auto second = db.execute("INSERT INTO t (name) VALUES ('b')");
  EXPECT_EQ(first.rowsAffected, 1);
  EXPECT_EQ(second.lastInsertId, first.lastInsertId + 1);
  EXPECT_EQ(db.execute("UPDATE t SET name = 'z'").rowsAffected, 2);
  EXPECT_EQ(db.execute("UPDATE t SET name = 'y' WHERE id = 99").rowsAffected, 0);
  // A statement that is not INSERT/UPDATE/DELETE changes no rows, even right
  // after one that did.
  db.execute("DELETE FROM t WHERE id = 1");
  EXPECT_EQ(db.execute("CREATE TABLE other (x)").rowsAffected, 0);
  EXPECT_EQ(db.execute("").rowsAffected, 0);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  db.executeScript("CREATE TABLE t (x INTEGER)");
  {
    Transaction tx(db);
    db.execute("INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(count("t"), 0);
  try {
    Transaction tx(db);
    db.execute("INSERT INTO t VALUES (2)");
    db.execute("INSERT INTO nowhere VALUES (3)");
    tx.commit();
  } catch (const DbError&) {
  }
  EXPECT_EQ(count("t"), 0);
  {
    Transaction tx(db, Transaction::Mode::Deferred);
    db.execute("INSERT INTO t VALUES (4)");
    tx.commit();
    EXPECT_THROW(tx.commit(), std::runtime_error);
  }
  EXPECT_EQ(count("t"), 1);
  // The connection is free again: a new transaction can start at once.
  Transaction again(db);
  again.commit();
}

TEST_F(DatabaseTest, TheHoldIsReentrantForItsThread) {
  db.executeScript("CREATE TABLE t (x INTEGER)");
  Hold outer = db.hold();
  Hold inner = db.hold();
  Transaction tx(db);
  Statement insert = db.prepare("INSERT INTO t VALUES (?)");
  insert.bind(1, 5).run();
  tx.commit();
  EXPECT_EQ(count("t"), 1);
}

TEST_F(DatabaseTest, OtherThreadsWaitWhileATransactionIsHeld) {
  db.executeScript("CREATE TABLE t (x INTEGER)");
  std::atomic<bool> otherDone{false};
  std::thread other;
  {
    Transaction tx(db);
    db.execute("INSERT INTO t VALUES (1)");
    other = std::thread([&] {
      db.execute("INSERT INTO t VALUES (2)");
      otherDone = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(otherDone) << "another thread's statement ran inside the transaction";
    // Rolled back here: the other thread's insert must not be part of it.
  }
  other.join();
  EXPECT_TRUE(otherDone);
  Statement rows = db.prepare("SELECT x FROM t");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.getInt(0), 2);
  EXPECT_FALSE(rows.step());
}

TEST_F(DatabaseTest, WaitingCallersAreServedInArrivalOrder) {
  std::mutex orderMutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  {
    Hold held = db.hold();
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, i] {
        Hold mine = db.hold();
        std::lock_guard lock(orderMutex);
        order.push_back(i);
      });
      std::this_thread::sleep_for(150ms);  // let it queue before the next one arrives
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(DatabaseTest, WaitsForAnotherConnectionsWriteLock) {
  db.executeScript("CREATE TABLE t (x INTEGER)");
  Database second(dir / "t.db");
  std::string writerError;
  std::thread writer;
  {
    Transaction tx(db);
    db.execute("INSERT INTO t VALUES (1)");
    writer = std::thread([&] {
      try {
        second.execute("INSERT INTO t VALUES (2)");
      } catch (const std::exception& e) {
        writerError = e.what();  // "database is locked" without a busy timeout
      }
    });
    std::this_thread::sleep_for(300ms);
    tx.commit();
  }
  writer.join();
  EXPECT_EQ(writerError, "");
  EXPECT_EQ(count("t"), 2);
}

}  // namespace
}  // namespace tradevane::db
