// The head office's schema as `tradevane head-office init` makes it, and the
// head offices a till refuses, each with a message a person can act on.
#include <gtest/gtest.h>

#include "sync_fixture.h"

namespace tradevane::sync {
namespace {

class HeadOfficeSchemaTest : public HeadOfficeTest {};

TEST_F(HeadOfficeSchemaTest, InitCreatesOnceAndThenFindsItUpToDate) {
  auto conn = connect();
  const std::string shop = checkHeadOffice(*conn).shopId;
  const InitResult again = initHeadOffice(*conn);
  EXPECT_EQ(again.from, kHeadOfficeSchemaVersion);
  EXPECT_EQ(again.to, kHeadOfficeSchemaVersion);
  EXPECT_EQ(again.shopId, shop);

  auto fresh = connect(cluster_->freshDatabase());
  const InitResult made = initHeadOffice(*fresh);
  EXPECT_EQ(made.from, 0);
  EXPECT_EQ(made.to, kHeadOfficeSchemaVersion);
  EXPECT_NE(made.shopId, shop);  // each head office is a shop of its own
}

TEST_F(HeadOfficeSchemaTest, SchemasTheTillCannotWorkWithAreRefused) {
  const struct {
    const char* change;
    const char* message;
  } cases[] = {
      {"UPDATE tradevane.schema_info SET version = 99",
       "The head office's schema is version 99, newer than this program knows (1). Install the newer Tradevane on "
       "this computer first."},
      {"UPDATE tradevane.schema_info SET version = 0",
       "The head office's schema is version 0; this program needs 1: run `tradevane head-office init` with its "
       "address to bring it up to date."},
      {"DROP SCHEMA tradevane CASCADE", "has no Tradevane schema yet: run `tradevane head-office init` with its address once."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const std::string url = cluster_->freshDatabase();
    initHeadOffice(*connect(url));
    connect(url)->exec(c.change);
    Till till("Counter 1");
    try {
      till.pass(url);
      ADD_FAILURE() << "passed";
    } catch (const pg::PgError& e) {
      EXPECT_EQ(e.failure(), pg::Failure::Schema);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Nothing was installed in the till's file.
    EXPECT_FALSE(till.db().queryInt("SELECT 1 FROM sqlite_schema WHERE name = 'sync_outbox'"));
  }
  // init never goes back a version.
  const std::string url = cluster_->freshDatabase();
  initHeadOffice(*connect(url));
  connect(url)->exec("UPDATE tradevane.schema_info SET version = 99");
  EXPECT_THROW(initHeadOffice(*connect(url)), pg::PgError);
}

TEST_F(HeadOfficeSchemaTest, AWrongPasswordOrNoServerIsSaidPlainly) {
  const std::string wrong = cluster_->url("postgres", "not-the-password");
  try {
    connect(wrong);
    ADD_FAILURE() << "connected with a wrong password";
  } catch (const pg::PgError& e) {
    EXPECT_EQ(e.failure(), pg::Failure::Login);
    EXPECT_NE(std::string(e.what()).find("The head office refused the user name or password"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("not-the-password"), std::string::npos);
  }
  // A port nobody listens on: unreachable, as when the line is down.
  const std::string nobody = "postgresql://tv:x@127.0.0.1:" + std::to_string(cluster_->port() == 1 ? 2 : 1) + "/shop";
  try {
    connect(nobody);
    ADD_FAILURE() << "connected to nothing";
  } catch (const pg::PgError& e) {
    EXPECT_TRUE(e.unreachable()) << e.what();
    EXPECT_NE(std::string(e.what()).find("The head office cannot be reached (127.0.0.1:"), std::string::npos);
  }
}

}  // namespace
}  // namespace tradevane::sync
