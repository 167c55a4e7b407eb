#include "core/admin/dbtool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/database_service.h"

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
  DbTool tool(db().path(), 1 << 20);
  for (const char* sql : {"DELETE FROM keys", "DROP TABLE keys", "PRAGMA query_only = 0",
                          "CREATE TABLE t (x)", "ATTACH DATABASE ':memory:' AS other"}) {
    SCOPED_TRACE(sql);
    EXPECT_NE(sqlite3_exec(tool.handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_EQ(db().queryInt("SELECT COUNT(*) FROM keys"), 350);
  EXPECT_EQ(tool.rows("keys", 5).rows.size(), 5u);  // and it still reads
}

// The rows as the tool sends them, by table, from one dump.
Json dumpedRows(const Json& dump, const std::string& table) {
  for (const Json& t : dump) {
    if (t["table"] == table) return t["rows"];
  }
  return nullptr;
}

TEST_F(DbToolTest, SecretsInsideValuesAreMaskedInRowsAndDump) {
  db().executeScript(
      "INSERT INTO user_attributes (id, attribute_name, value) VALUES"
      " (1, 'api_token', 'tok-live-1q'), (2, 'favourite_colour', 'blue');"
      "INSERT INTO fbr_settings (id, company_id, api_base_url, api_key, client_id, client_secret) VALUES"
      " (1, 1, 'https://svc:PASS-7x@fbr.example/api?access_token=AT-77q&page=2', 'k-9q', 'pos', 'cs-9q');"
      "CREATE TABLE hooks (id INTEGER PRIMARY KEY, payload TEXT);"
      "INSERT INTO hooks VALUES (1, '{\"url\":\"https://h/\",\"headers\":{\"Authorization\":\"Bearer bb-1q\"},"
      "\"api_key\":\"k-2q\"}');");
  const Json attributes = call("dbtool.rows", {{"table", "user_attributes"}})["rows"];
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0]["value"], "••••••");
  EXPECT_EQ(attributes[1]["value"], "blue");
  const Json settings = call("dbtool.rows", {{"table", "fbr_settings"}})["rows"];
  EXPECT_EQ(settings[0]["api_base_url"], "https://svc:••••••@fbr.example/api?access_token=••••••&page=2");
  EXPECT_EQ(settings[0]["api_key"], "••••••");
  EXPECT_EQ(settings[0]["client_secret"], "••••••");
  EXPECT_EQ(settings[0]["client_id"], "pos");
  const Json hooks = call("dbtool.rows", {{"table", "hooks"}})["rows"];
  EXPECT_EQ(Json::parse(hooks[0]["payload"].get<std::string>()),
            Json::parse(R"({"url":"https://h/","headers":{"Authorization":"••••••"},"api_key":"••••••"})"));

  const Json dump = call("dbtool.dump");
  EXPECT_EQ(dumpedRows(dump, "user_attributes"), attributes);
  EXPECT_EQ(dumpedRows(dump, "fbr_settings"), settings);
  EXPECT_EQ(dumpedRows(dump, "hooks"), hooks);
  for (const char* secret : {"tok-live-1q", "PASS-7x", "AT-77q", "k-9q", "cs-9q", "bb-1q", "k-2q", "hash1"}) {
    EXPECT_EQ(dump.dump().find(secret), std::string::npos) << secret;
  }
}

TEST(DbToolCells, LongTextsAreCutWithWhatWasLeftOut) {
  const std::string accented = "é";
  std::string manyAccents;
  for (int i = 0; i < 7001; ++i) manyAccents += accented;
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {std::string(7000, 'a'), std::string(7000, 'a')},
      {std::string(7001, 'a'), std::string(7000, 'a') + "… 1 more character"},
      {std::string(5'000'000, 'a'), std::string(7000, 'a') + "… 4,993,000 more characters"},
      // Characters, not bytes: 7001 two-byte letters lose one, unsplit.
      {manyAccents, manyAccents.substr(0, 14000) + "… 1 more character"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutCell(c.text), c.shown) << c.text.size() << " bytes";
  }
}

// The size of the rows as JSON text, each on its own (the budget's unit).
std::size_t rowBytes(const Json& rows) {
  std::size_t size = 0;
  for (const Json& row : rows) size += row.dump().size();
  return size;
}

TEST_F(DbToolTest, AnswersStayWithinTheByteCapAndCutLongCells) {
  // Cells of 5 MB: each is masked before it is cut (the password goes whole,
  // not only its first 7,000 characters), and nothing near 5 MB is sent.
  db().executeScript(
      "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3)"
      " INSERT INTO notes SELECT i, 'https://svc:' || printf('%.*c', 5000000, 'p') || '@h/' FROM n;");
  const Json notes = call("dbtool.rows", {{"table", "notes"}});
  ASSERT_EQ(notes["rows"].size(), 3u);
  EXPECT_EQ(notes["rows"][2]["body"], "https://svc:••••••@h/");
  EXPECT_FALSE(notes["truncated"]);

  db().execute("UPDATE notes SET body = printf('%.*c', 5000000, 'n')");
  const Json cut = call("dbtool.rows", {{"table", "notes"}});
  ASSERT_EQ(cut["rows"].size(), 3u);
  EXPECT_EQ(cut["rows"][0]["body"], std::string(7000, 'n') + "… 4,993,000 more characters");

  // The console's byte cap holds for the tool's answers: the rows that fit
  // are sent and the rest is marked as left out.
  db::ConsoleLimits limits = pos_.service().consoleLimits();
  limits.maxBytes = 10'000;
  pos_.service().setConsoleLimits(limits);
  const Json capped = call("dbtool.rows", {{"table", "notes"}});
  EXPECT_EQ(capped["rows"].size(), 1u);
  EXPECT_TRUE(capped["truncated"]);
  EXPECT_LE(rowBytes(capped["rows"]), limits.maxBytes);
  EXPECT_EQ(call("dbtool.rows", {{"table", "odd \"name"}})["rows"].size(), 1u);  // each answer has its own budget

  // A dump is one answer: once the cap is reached, the later tables send
  // their columns and no rows.
  const Json dump = call("dbtool.dump");
  std::size_t sent = 0;
  bool capReached = false;
  for (const Json& t : dump) {
    sent += rowBytes(t["rows"]);
    if (capReached && !t["rows"].empty()) ADD_FAILURE() << t["table"] << " sent rows after the cap was reached";
    capReached = capReached || (t["truncated"] && t["rows"].size() < kRowsDumped);
    EXPECT_FALSE(t["columns"].empty()) << t["table"];
  }
  EXPECT_TRUE(capReached);
  EXPECT_LE(sent, limits.maxBytes);
}

}  // namespace
}  // namespace tradevane::admin
