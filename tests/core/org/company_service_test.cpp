// The company record and branches on a real, migrated pos.db: what the
// auto-save writes, what it must leave alone, and the commands' record shapes.
#include "core/org/company_service.h"

#include <gtest/gtest.h>

#include "support/command_failure.h"

#include "core/org/company_commands.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"
#include "support/temp_dir.h"

namespace tradevane::org {
namespace {

// Each test runs on a pos.db of its own in a temporary directory. The member order matters: dir_
// must exist before databases_ takes its path, and destruction runs the other way, so db_ and
// databases_ let go of the database before the directory object goes.
class CompanyServiceTest : public ::testing::Test {
 protected:
  CompanyServiceTest() : databases_(dir_.path()) {
    // The migrations are registered before get, so the connection handed out already has the
    // tables the tests insert into.
    databases_.registerMigrations(db::kPosDb, db::posMigrations());
    db_ = databases_.get(db::kPosDb);
  }

  db::Database& db() { return *db_; }
  // A new service for every call: nothing carries over from one call to the next except what is in
  // the database, so a load after a save shows what was stored.
  CompanyService service() { return CompanyService(*db_); }
  // A query that yields no value counts as -1, which no expected COUNT(*) can equal, so it fails
  // the test instead of passing for 0.
  std::int64_t count(const std::string& sql, const std::vector<db::Value>& values = {}) {
    return db().queryInt(sql, values).value_or(-1);
  }

  // Leaves company_id and is_active at their defaults; the first save below finds both stored as
  // 1.
  static Branch branch(std::int64_t id, const std::string& name) {
    Branch b;
    b.id = id;
    b.name = name;
    b.type = "Retail";
    b.country = "Pakistan";
    b.currency = "PKR";
    b.default_tax = 18;
    return b;
  }

  test::TempDir dir_;
  db::DatabaseService databases_;
  std::shared_ptr<db::Database> db_;
};

TEST_F(CompanyServiceTest, EmptyDatabaseLoadsNoCompanyAndNoBranches) {
  const Organisation org = service().load();
  EXPECT_FALSE(org.company.has_value());
  EXPECT_TRUE(org.branches.empty());
}

TEST_F(CompanyServiceTest, FirstSaveInsertsRowOneAndTheBranchesWithTheirIds) {
  Company c;
  c.name = "";
  c.currency = "PKR";
  c.default_tax = 18;
  // Far above 2147483647, so an id squeezed into 32 bits anywhere between save and load would not
  // be found again.
  const std::int64_t bigId = 1765800000123;  // milliseconds, as new branches get
  // The company carries no id of its own here; the load that follows must still find it as row 1.
  service().save(c, {branch(bigId, "Lahore Main"), branch(7, "Karachi")});

  const Organisation org = service().load();
  ASSERT_TRUE(org.company.has_value());
  EXPECT_EQ(org.company->id, 1);
  // An empty name is kept as an empty string. It neither stops the save nor turns into a missing
  // value.
  EXPECT_EQ(org.company->name, "");
  EXPECT_EQ(org.company->default_tax, 18);
  EXPECT_TRUE(org.company->is_active);
  ASSERT_EQ(org.branches.size(), 2u);
  // All the fields are in one WHERE clause, so the count is 1 only if each of them was stored as
  // given; a single wrong column makes it 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = ?1 AND name = 'Lahore Main' AND company_id = 1 "
                  "AND type = 'Retail' AND country = 'Pakistan' AND currency = 'PKR' AND default_tax = 18 "
                  "AND is_active = 1",
                  {bigId}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 7 AND name = 'Karachi'"), 1);
}

TEST_F(CompanyServiceTest, SaveUpdatesInPlaceAndLeavesUnlistedBranchesAlone) {
  // The logo is filled in so that a save which rebuilt the row from a few fields would be noticed
  // by its loss.
  db().execute("INSERT INTO companies (id, name, logo) VALUES (1, 'Old', 'logo.png')");
  db().execute("INSERT INTO branches (id, company_id, name, city) VALUES (1, 1, 'Main', 'Lahore'), "
               "(2, 1, 'North', 'Multan'), (3, 1, 'Kept', 'Quetta')");

  Organisation org = service().load();
  ASSERT_TRUE(org.company.has_value());
  org.company->name = "New Name";
  org.branches.resize(2);  // the in-memory list no longer holds branch 3
  // Index 1 is branch 2 only because load returns the branches in id order; the resize above
  // relies on the same order to drop branch 3.
  org.branches[1].city = "Sialkot";
  service().save(*org.company, org.branches);

  // Still one company: the save changed row 1 and did not add a second.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 1 AND name = 'New Name' AND logo = 'logo.png'"), 1);
  // Updating row 1 must not delete it first: the foreign key would take the
  // branches with it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 2 AND city = 'Sialkot'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 3 AND name = 'Kept' AND city = 'Quetta'"), 1);
}

TEST_F(CompanyServiceTest, FlagsAndNullsRoundTripAsStored) {
  // Both values differ from what a new record gets (active, and a tax rate on the form), so a
  // default slipping in on load or save would show up.
  db().execute("INSERT INTO companies (id, name, is_active, default_tax) VALUES (1, 'Shop', 0, NULL)");
  db().execute("INSERT INTO branches (id, company_id, name, is_active, default_tax) VALUES (5, 1, 'B', 0, NULL)");

  const Organisation org = service().load();
  ASSERT_TRUE(org.company.has_value());
  EXPECT_FALSE(org.company->is_active);
  EXPECT_FALSE(org.company->default_tax.has_value());
  EXPECT_FALSE(org.company->legal_name.has_value());
  ASSERT_EQ(org.branches.size(), 1u);
  EXPECT_FALSE(org.branches[0].is_active);

  service().save(*org.company, org.branches);
  // The typeof term checks the storage class as well as the value: the flag must be stored as an
  // integer, not merely compare equal to 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE id = 1 AND is_active = 0 AND default_tax IS NULL "
                  "AND legal_name IS NULL AND typeof(is_active) = 'integer'"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 5 AND is_active = 0 AND default_tax IS NULL"), 1);
}

TEST_F(CompanyServiceTest, AFailingSaveWritesNothing) {
  db().execute("INSERT INTO companies (id, name) VALUES (1, 'Before')");
  db().execute("INSERT INTO branches (id, company_id, name) VALUES (1, 1, 'Main')");
  Company c;
  c.name = "After";
  Branch renamed = branch(1, "Renamed");
  // Two good branches precede the broken one in the list, and the company name changes too. If the
  // save were not one transaction, some of these writes could outlive the error.
  Branch added = branch(2, "Added");
  Branch broken = branch(3, "Broken");
  broken.company_id = 99;  // no such company: the foreign key refuses it
  EXPECT_THROW(service().save(c, {renamed, added, broken}), db::DbError);

  EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE name = 'Before'"), 1);
  // The count stays at 1, so the insert of branch 2 is gone as well, not just the refused branch
  // 3.
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 1 AND name = 'Main'"), 1);

  // The connection is usable again afterwards.
  service().save(c, {renamed});
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 1 AND name = 'Renamed'"), 1);
}

TEST_F(CompanyServiceTest, DeletingRemovesOneBranchAndTheCompanyTakesItsBranches) {
  Company c;
  c.name = "Shop";
  service().save(c, {branch(1, "Main"), branch(2, "North")});

  // The result is the number of rows deleted: 1 for the branch, then 0 when the same id is asked
  // for again, which is no error.
  EXPECT_EQ(service().deleteBranch(1), 1);
  EXPECT_EQ(service().deleteBranch(1), 0);
  ASSERT_EQ(service().load().branches.size(), 1u);
  EXPECT_EQ(service().load().branches[0].id, 2);

  // Plain SQL, past the service: branch 2 disappears through the foreign key's cascade alone, so
  // this also shows that foreign keys are enforced on this connection.
  db().execute("DELETE FROM companies WHERE id = 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches"), 0);
}

TEST_F(CompanyServiceTest, CommandsSpeakInScreenRecords) {
  ipc::Router router;
  registerCompanyCommands(router, databases_);

  // No company is an explicit null and no branches an empty array; both keys are present even on
  // an empty database.
  EXPECT_EQ(router.call("company.load", ipc::Json::object()),
            (ipc::Json{{"company", nullptr}, {"branches", ipc::Json::array()}}));

  // Values as form fields hold them: a cleared number is an empty string and the year is text. The
  // tax must come back as null, the year still as text.
  ipc::Json company = {{"id", 1},          {"name", "Shop"},    {"legal_name", ""}, {"is_active", false},
                        {"currency", "PKR"}, {"default_tax", ""}, {"founded_year", "1999"}};
  // The two records mix the accepted spellings: a tax rate as the text 17.5 and as null, a flag as
  // true and as 0. Loaded again they must be a number, null, true and false.
  ipc::Json branches = ipc::Json::array(
      {{{"id", 1765800000123LL}, {"company_id", 1}, {"name", "Lahore"}, {"is_active", true}, {"default_tax", "17.5"}},
       {{"id", 2}, {"company_id", 1}, {"name", "Kept NULL"}, {"is_active", 0}, {"default_tax", nullptr}}});
  EXPECT_TRUE(router.call("company.save", {{"company", company}, {"branches", branches}}).is_null());

  const ipc::Json loaded = router.call("company.load", ipc::Json::object());
  const ipc::Json& c = loaded.at("company");
  EXPECT_EQ(c.at("id"), 1);
  EXPECT_EQ(c.at("name"), "Shop");
  EXPECT_EQ(c.at("is_active"), false);
  EXPECT_TRUE(c.at("default_tax").is_null());  // cleared field: no number
  EXPECT_TRUE(c.at("ntn").is_null());
  EXPECT_EQ(c.at("founded_year"), "1999");
  ASSERT_EQ(loaded.at("branches").size(), 2u);
  // Keyed by id so the checks below don't depend on the order of the list. JSON keys are strings,
  // hence to_string, and the id is read as 64 bits because the first one needs them.
  ipc::Json byId = ipc::Json::object();
  for (const auto& b : loaded.at("branches")) byId[std::to_string(b.at("id").get<std::int64_t>())] = b;
  EXPECT_EQ(byId.at("1765800000123").at("default_tax"), 17.5);
  EXPECT_EQ(byId.at("1765800000123").at("is_active"), true);
  EXPECT_EQ(byId.at("2").at("is_active"), false);
  EXPECT_TRUE(byId.at("2").at("default_tax").is_null());

  EXPECT_EQ(router.call("company.deleteBranch", {{"id", 2}}), 1);
  EXPECT_EQ(router.call("company.load", ipc::Json::object()).at("branches").size(), 1u);

  // A bad record is refused before anything is written.
  EXPECT_THROW(router.call("company.save", {{"company", company},
                                            {"branches", ipc::Json::array({{{"name", "no id"}}})}}),
               ipc::CommandError);
  EXPECT_THROW(router.call("company.deleteBranch", ipc::Json::object()), ipc::CommandError);

  // Branch 2 was deleted above and the refused save added nothing, so the dump must show exactly
  // one branch, Lahore.
  const ipc::Json dump = router.call("company.logEverything", ipc::Json::object());
  bool sawBranches = false;
  for (const auto& table : dump) {
    // With start position 0, rfind looks for the prefix only: it gives 0 when the name begins with
    // sqlite_ and npos otherwise.
    EXPECT_NE(table.at("name").get<std::string>().rfind("sqlite_", 0), 0u);
    if (table.at("name") == "branches") {
      sawBranches = true;
      ASSERT_EQ(table.at("rows").size(), 1u);
      EXPECT_EQ(table.at("rows")[0].at("name"), "Lahore");
    }
  }
  // Without this flag the loop would pass just as well if the branches table were absent from the
  // dump.
  EXPECT_TRUE(sawBranches);
}

}  // namespace
}  // namespace tradevane::org

namespace tradevane::org {
namespace {

TEST_F(CompanyServiceTest, IdsAndNumbersAreReadStrictly) {
  ipc::Router router;
  registerCompanyCommands(router, databases_);
  // Branch 7 is the bait for the cases below: a lenient parser would read both "7; DROP TABLE
  // branches" and 7.5 as 7 and delete it.
  router.call("company.save", {{"company", {{"name", "Shop"}}},
                               {"branches", ipc::Json::array({{{"id", 7}, {"name", "Seven"}}})}});
  const auto failure = [&](const char* command, const ipc::Json& args) { return test::failureOf(router, command, args); };
  struct Case {
    const char* command;
    ipc::Json args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"company.deleteBranch", {{"id", "7; DROP TABLE branches"}}, "id must be a whole positive number"},
      {"company.deleteBranch", {{"id", ""}}, "id must be a whole positive number"},
      {"company.deleteBranch", {{"id", 0}}, "id must be a whole positive number"},
      {"company.deleteBranch", {{"id", 7.5}}, "id must be a whole positive number"},
      {"company.save",
       {{"company", {{"name", "Shop"}}}, {"branches", ipc::Json::array({{{"id", "abc"}, {"name", "X"}}})}},
       "id must be a whole positive number"},
      {"company.save", {{"company", {{"name", "Shop"}, {"default_tax", "12abc"}}}}, "default_tax must be a number"},
      {"company.save", {{"company", {{"name", "Shop"}, {"is_active", "maybe"}}}}, "is_active must be true or false"},
  };
  for (const auto& c : cases) {
    // Status and message are compared as one pair, and the arguments are printed because the cases
    // share a command and often a message.
    EXPECT_EQ(failure(c.command, c.args), std::make_pair(400, std::string(c.message))) << c.args.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 7"), 1);
  // "abc" read leniently would become 0, so a branch with that id would mean the refused save had
  // written something.
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE id = 0"), 0);
  // Ids sent as digits, as text fields hold them, still work.
  EXPECT_EQ(router.call("company.deleteBranch", {{"id", "7"}}), 1);
}

TEST_F(CompanyServiceTest, ABranchThatRecordsNameIsNotDeleted) {
  Company shop;
  shop.name = "Shop";
  service().save(shop, {branch(1, "Main"), branch(2, "Ledger"), branch(3, "Sales"), branch(4, "People")});
  db().execute("INSERT INTO product_skus (id, sku) VALUES (1, 'A')");
  // Branches 2, 3 and 4 are each named by one record in a different table: a stock movement, an
  // invoice and a user. Each reference has to be enough to block the delete by itself.
  db().execute("INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 2, 'in', 1)");
  db().execute("INSERT INTO invoices (invoice_no, invoice_date, branch_id) VALUES ('MB00001', '2026-12-15', 3)");
  db().execute("INSERT INTO users (name, branch_id) VALUES ('Ali', 4)");
  for (std::int64_t id : {2, 3, 4}) {
    EXPECT_THROW(service().deleteBranch(id), BranchInUse) << id;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches"), 4);
  // Branch 1 has no such record, so the refusals above come from the references and not from a
  // general ban on deleting.
  EXPECT_EQ(service().deleteBranch(1), 1);
}

}  // namespace
}  // namespace tradevane::org
