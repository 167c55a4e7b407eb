// company.logEverything, the diagnostics dump: what it shows of pos.db, how
// much, and that the program's own connection stays free while it reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "core/org/company_commands.h"
#include "ipc/router.h"
#include "support/migrated_pos.h"

namespace tradevane::org {
namespace {

using ipc::Json;

class CompanyDumpTest : public ::testing::Test {
 protected:
  CompanyDumpTest() { registerCompanyCommands(router_, pos_.service()); }

  db::Database& db() { return pos_.db(); }
  Json dump() { return router_.call("company.logEverything", Json::object()); }
  static const Json* table(const Json& dump, const std::string& name) {
    for (const Json& t : dump) {
      if (t["name"] == name) return &t;
    }
    return nullptr;
  }

  test::MigratedPos pos_;
  ipc::Router router_;
};

TEST_F(CompanyDumpTest, EveryTableByNameWithSecretsMaskedAndAtMostAThousandRowsEach) {
  db().executeScript(
      "INSERT INTO users (id, name, email, password) VALUES (1, 'Support', 's@shop.pk', 'hunter2-secret');"
      "INSERT INTO fbr_settings (company_id, api_base_url, api_key, client_id, client_secret)"
      " VALUES (1, 'https://fbr.example/api', 'fbr-key-7', 'pos', 'fbr-client-secret-7');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)"
      " INSERT INTO user_attributes (user_id, attribute_name, value) SELECT 1, 'note', 'n' || i FROM n;");
  const Json tables = dump();
  const std::string text = tables.dump();
  for (const char* secret : {"hunter2-secret", "fbr-key-7", "fbr-client-secret-7"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  ASSERT_NE(table(tables, "users"), nullptr);
  EXPECT_EQ((*table(tables, "users"))["rows"][0]["password"], "••••••");
  EXPECT_EQ((*table(tables, "users"))["rows"][0]["email"], "s@shop.pk");

  // A table past the row bound is cut, not a failure of the whole dump.
  ASSERT_NE(table(tables, "user_attributes"), nullptr);
  EXPECT_EQ((*table(tables, "user_attributes"))["rows"].size(), 1000u);
  EXPECT_TRUE((*table(tables, "user_attributes"))["truncated"]);
  EXPECT_FALSE((*table(tables, "users"))["truncated"]);

  for (std::size_t i = 1; i < tables.size(); ++i) EXPECT_LT(tables[i - 1]["name"], tables[i]["name"]);
  for (const Json& t : tables) EXPECT_NE(t["name"].get<std::string>().rfind("sqlite_", 0), 0u);
}

// Every connection opened while a watch is set reports the rows its table
// reads produce; the program's own connection was opened before.
std::function<void()> gOnTableRow;
std::once_flag gOnce;

int traceRow(unsigned, void*, void* stmt, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (sql && std::strncmp(sql, "SELECT * FROM", 13) == 0) std::call_once(gOnce, gOnTableRow);
  return 0;
}

int watchConnection(sqlite3* conn, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(conn, SQLITE_TRACE_ROW, traceRow, nullptr);
  return SQLITE_OK;
}

TEST_F(CompanyDumpTest, TheProgramsConnectionWritesWhileTheDumpReads) {
  // While the dump has a table's statement open, a write on the program's
  // connection (a sale, a save) runs on another thread and completes; the
  // dump, one snapshot, does not see it.
  db().execute("INSERT INTO companies (id, name) VALUES (1, 'Shop')");
  std::future<void> write;
  bool wroteMeanwhile = false;
  gOnTableRow = [&] {
    write = std::async(std::launch::async, [&] {
      db().execute("INSERT INTO branches (id, company_id, name) VALUES (99, 1, 'Written meanwhile')");
    });
    // A bound only so that a dump holding the connection fails here instead
    // of waiting for ever: the write takes milliseconds.
    wroteMeanwhile = write.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  };
  using Entry = void (*)();
  ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<Entry>(&watchConnection)), SQLITE_OK);
  Json tables;
  try {
    tables = dump();
  } catch (...) {
    sqlite3_cancel_auto_extension(reinterpret_cast<Entry>(&watchConnection));
    throw;
  }
  sqlite3_cancel_auto_extension(reinterpret_cast<Entry>(&watchConnection));

  ASSERT_TRUE(write.valid()) << "the dump read no table on a connection of its own";
  EXPECT_TRUE(wroteMeanwhile) << "the write waited for the dump";
  write.get();
  EXPECT_EQ(db().queryInt("SELECT COUNT(*) FROM branches WHERE id = 99"), 1);
  ASSERT_NE(table(tables, "branches"), nullptr);
  EXPECT_TRUE((*table(tables, "branches"))["rows"].empty());
}

}  // namespace
}  // namespace tradevane::org
