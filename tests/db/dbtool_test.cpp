#include "core/admin/dbtool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "core/admin/dbtool_commands.h"
#include "ipc/router.h"
#include "support/command_failure.h"
#include "support/migrated_pos.h"

namespace tradevane::admin {
namespace {

using ipc::Json;

// A migrated pos.db with a table of 350 rows holding secrets, a NULL and a
// blob, and one with an awkward name.
class DbToolTest : public ::testing::Test {
 protected:
  DbToolTest() {
    registerDbToolCommands(router_, pos_.service());
    db().executeScript(
        "CREATE TABLE keys (id INTEGER PRIMARY KEY, label TEXT, Password_Hash TEXT, api_key TEXT, photo BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 350)"
        " INSERT INTO keys (id, label, Password_Hash, api_key) SELECT i, 'key ' || i, 'hash' || i, 'k' || i FROM n;"
        "UPDATE keys SET label = NULL, api_key = NULL, photo = x'0102' WHERE id = 1;"
        "UPDATE keys SET label = 'NULL' WHERE id = 2;"
        "CREATE TABLE \"odd \"\"name\" (v INTEGER);"
        "INSERT INTO \"odd \"\"name\" VALUES (7);");
  }

  db::Database& db() { return pos_.db(); }
  Json call(const std::string& name, const Json& args = Json::object()) { return router_.call(name, args); }

  test::MigratedPos pos_;
  ipc::Router router_;
};

TEST_F(DbToolTest, TablesRowsAndDumpReadWhatIsStoredWithSecretsMasked) {
  const Json tables = call("dbtool.tables");
  std::vector<std::string> expected;
  auto st = db().prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
  while (st.step()) expected.push_back(st.getText(0));
  EXPECT_EQ(tables.get<std::vector<std::string>>(), expected);
  EXPECT_EQ(tables.back(), "odd \"name");

  const Json keys = call("dbtool.rows", {{"table", "keys"}});
  EXPECT_EQ(keys["limit"], 200);
  EXPECT_EQ(keys["rows"].size(), 200u);
  EXPECT_EQ(keys["columns"][2], Json::parse(R"({"name":"Password_Hash","type":"TEXT"})"));
  EXPECT_EQ(keys["rows"][0], Json::parse(R"({"id":1,"label":null,"Password_Hash":"••••••","api_key":null,)"
                                         R"j("photo":"(blob, 2 bytes)"})j"));
  EXPECT_EQ(keys["rows"][1]["label"], "NULL");  // a text, not a null
  EXPECT_EQ(keys["rows"][1]["api_key"], "••••••");
  EXPECT_EQ(call("dbtool.rows", {{"table", "odd \"name"}})["rows"], Json::parse(R"([{"v":7}])"));

  db().execute("INSERT INTO keys (id) SELECT id + 1000 FROM keys");  // 700 rows, 1000 fit
  db().execute("INSERT INTO keys (id) SELECT id + 5000 FROM keys");  // 1400 rows
  const Json dump = call("dbtool.dump");
  ASSERT_EQ(dump.size(), tables.size());
  for (const Json& t : dump) {
    if (t["table"] == "keys") {
      EXPECT_EQ(t["rows"].size(), 1000u);
      EXPECT_TRUE(t["truncated"]);
    } else if (t["table"] == "odd \"name") {
      EXPECT_EQ(t["rows"].size(), 1u);
      EXPECT_FALSE(t["truncated"]);
    }
  }
}

TEST_F(DbToolTest, ANameThatIsNotATableRunsNothing) {
  const auto invoices = [&] { return db().queryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'invoices'"); };
  for (const std::string name : {"invoices\"; DROP TABLE invoices;--", "sqlite_sequence", "sqlite_master",
                                 "idx_invoices_type", "missing", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::failureOf(router_, "dbtool.rows", {{"table", name}}),
              (std::pair<int, std::string>{404, "Unknown table: " + name + "."}));
  }
  EXPECT_EQ(invoices(), 1);
  EXPECT_EQ(test::failureOf(router_, "dbtool.rows", Json::object()).first, 400);
}

TEST_F(DbToolTest, ItsConnectionCannotWrite) {
  DbTool tool(db().path());
  for (const char* sql : {"DELETE FROM keys", "DROP TABLE keys", "PRAGMA query_only = 0",
                          "CREATE TABLE t (x)", "ATTACH DATABASE ':memory:' AS other"}) {
    SCOPED_TRACE(sql);
    EXPECT_NE(sqlite3_exec(tool.handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_EQ(db().queryInt("SELECT COUNT(*) FROM keys"), 350);
  EXPECT_EQ(tool.rows("keys", 5).rows.size(), 5u);  // and it still reads
}

}  // namespace
}  // namespace tradevane::admin
