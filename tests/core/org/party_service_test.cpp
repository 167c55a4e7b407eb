// The party directory on a real, migrated pos.db: the save paths and their
// refusals, the delete refusal, the branch filter and the access-log rows.
#include "core/org/party_service.h"

#include <gtest/gtest.h>

#include "core/org/audit_log.h"
#include "core/org/party_commands.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"
#include "platform/store.h"
#include "support/command_failure.h"
#include "support/temp_dir.h"

namespace tradevane::org {
namespace {

// Runs PartyService against an empty, migrated pos.db for each test. What a test expects is read
// back through the service or with direct SQL, so both the answers and the stored rows are
// checked.
class PartyServiceTest : public ::testing::Test {
 protected:
  PartyServiceTest() : databases_(dir_.path()) {
    databases_.registerMigrations(db::kPosDb, db::posMigrations());
    databases_.registerIndexes(db::kPosDb, db::posIndexes());
    db_ = databases_.get(db::kPosDb);
  }

  db::Database& db() { return *db_; }
  // Builds a new service on each call, so nothing passes from one step to the next except through
  // the database. The actor has no id, only the name Owner, which the access-log test looks for.
  PartyService service() { return PartyService(*db_, Actor{std::nullopt, "Owner"}); }
  // Gives -1 when the query yields no number, so a missing result can't be mistaken for a count of
  // 0.
  std::int64_t count(const std::string& sql, const std::vector<db::Value>& values = {}) {
    return db().queryInt(sql, values).value_or(-1);
  }
  // Joins the party's types in the order of their row ids, which is the order they were inserted.
  // The inner query does the sorting, and COALESCE turns "no types" into an empty text.
  std::string types(std::int64_t id) {
    auto row = db().prepare("SELECT COALESCE(group_concat(role_type, ','), '') FROM (SELECT role_type FROM user_companies WHERE user_id = ?1 ORDER BY id)");
    row.bindValues(id);
    row.step();
    return row.getText(0);
  }
  // Leaves the id at its default, which makes save create a party. A test sets the id itself to
  // turn the same input into an edit.
  static PartyInput party(const std::string& name, const std::string& email, std::vector<std::string> types) {
    PartyInput p;
    p.name = name;
    p.email = email;
    p.types = std::move(types);
    return p;
  }
  // The message of a refused call, or "(accepted)".
  template <class F>
  static std::string refusal(F&& call) {
    // Catches std::exception, not just the command error, so an unexpected failure shows up as a
    // wrong message in the comparison instead of ending the test.
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(accepted)";
  }

  // The folder must outlive the database objects: members are destroyed in reverse order, so it is
  // declared before them.
  test::TempDir dir_;
  db::DatabaseService databases_;
  std::shared_ptr<db::Database> db_;
};

TEST_F(PartyServiceTest, NewPartyIsFiledUnderTheBranchWithItsTypesAndGroup) {
  // Id 0 asks for a new group, and the answer is the id it was given.
  const std::int64_t group = service().saveGroup(Group{0, "Wholesale", "customer"});
  // The name carries spaces to be trimmed, and supplier is given twice to show that a repeat is
  // dropped.
  PartyInput p = party("  Bilal Traders ", "bilal@x.pk", {"supplier", "customer", "supplier"});
  p.team_id = group;
  p.phone = "";  // blank texts are stored as NULL
  p.city = "Lahore";
  const std::int64_t id = service().save(p, 2);

  EXPECT_EQ(types(id), "supplier,customer");  // in the order ticked, once each
  const auto page = service().list(2, "", 50, 0);
  ASSERT_EQ(page.total, 1);
  const PartyRow& row = page.rows.at(0);
  EXPECT_EQ(row.name, "Bilal Traders");
  EXPECT_EQ(row.group_name, "Wholesale");
  EXPECT_EQ(row.branch_id, 2);
  EXPECT_FALSE(row.phone.has_value());
  EXPECT_TRUE(row.is_active);
  EXPECT_EQ(row.all_roles, "supplier,customer");
  // The same party is not listed under branch 1, so the list filters by the branch passed to save.
  EXPECT_EQ(service().list(1, "", 50, 0).total, 0);
}

TEST_F(PartyServiceTest, EditReplacesFieldsAndTypes) {
  const std::int64_t id = service().save(party("Ana", "ana@x.pk", {"employee"}), 1);
  PartyInput edit = party("Ana Khan", "ana@x.pk", {"partner", "investor"});
  // A set id makes save update that row. The user count of 1 at the end shows that no second party
  // was added.
  edit.id = id;
  edit.is_active = false;
  EXPECT_EQ(service().save(edit, 1), id);
  // The new types replace the old one: employee is gone, not kept beside partner and investor.
  EXPECT_EQ(types(id), "partner,investor");
  const PartyRow row = service().list(1, "", 50, 0).rows.at(0);
  EXPECT_EQ(row.name, "Ana Khan");
  EXPECT_FALSE(row.is_active);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
}

TEST_F(PartyServiceTest, RefusalsComeBeforeAnyWrite) {
  const std::int64_t ana = service().save(party("Ana", "ana@x.pk", {"employee"}), 1);
  const std::int64_t bilal = service().save(party("Bilal", "bilal@x.pk", {"customer"}), 1);
  // Bilal's own record is edited to carry Ana's e-mail, so the duplicate check has to compare
  // against other parties on an edit as well.
  PartyInput takeEmail = party("Bilal", "ana@x.pk", {"customer"});
  takeEmail.id = bilal;
  PartyInput ghost = party("Ghost", "ghost@x.pk", {"customer"});
  ghost.id = 999;
  PartyInput noGroup = party("Cara", "cara@x.pk", {"customer"});
  noGroup.team_id = 77;
  // Each input breaks one rule. Those not about the e-mail use an unused address, so the duplicate
  // check can't be what refuses them.
  const struct {
    const char* what;
    PartyInput input;
    std::string message;
  } cases[] = {
      {"no type", party("Cara", "cara@x.pk", {}), "Please select at least one Type."},
      {"unknown type", party("Cara", "cara@x.pk", {"vendor"}), "Unknown party type: vendor"},
      {"blank name", party("  ", "cara@x.pk", {"customer"}), "Name is required."},
      {"new with a used e-mail", party("Cara", "ana@x.pk", {"customer"}),
       "Duplicate Email: This email is already registered to another user."},
      {"edit to another's e-mail", takeEmail, "Duplicate Email: This email is already registered to another user."},
      {"missing party", ghost, "Party #999 does not exist."},
      {"missing group", noGroup, "Group #77 does not exist."},
  };
  // The cases share one database, so a case that stored something would show in the counts after
  // the loop.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal([&] { service().save(c.input, 1); }), c.message) << c.what;
  }
  // Only Ana and Bilal exist, with their first types, and Bilal still has his own e-mail after the
  // refused edit.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
  EXPECT_EQ(types(ana), "employee");
  EXPECT_EQ(types(bilal), "customer");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1 AND email = 'bilal@x.pk'", {bilal}), 1);
  // Keeping one's own e-mail is no duplicate.
  PartyInput same = party("Ana", "ana@x.pk", {"employee"});
  // Saves Ana with her unchanged address. A check that did not leave out the row being edited
  // would refuse every edit that keeps its e-mail.
  same.id = ana;
  EXPECT_EQ(service().save(same, 1), ana);
}

TEST_F(PartyServiceTest, AFailureAfterTheTypesWereDeletedLeavesTheOldParty) {
  // Two types are stored so that the check at the end can show both came back, in their old order.
  const std::int64_t id = service().save(party("Ana", "ana@x.pk", {"employee", "customer"}), 1);
  // The first type insert of the edit fails, after the old types are gone.
  db().executeScript(
      "CREATE TRIGGER fail_types BEFORE INSERT ON user_companies BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
  // The trigger fires on inserts only, so deleting the old types succeeds and the insert of
  // supplier aborts. ABORT undoes just the failing statement in SQLite, so the rename and the
  // deletion come back only if the whole save is one transaction.
  PartyInput edit = party("Ana Khan", "ana@x.pk", {"supplier"});
  edit.id = id;
  // rfind with position 0 tests for a prefix. The rest of the message comes from the database and
  // is not compared.
  EXPECT_EQ(refusal([&] { service().save(edit, 1); }).rfind("Database Error: ", 0), 0u);
  EXPECT_EQ(types(id), "employee,customer");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE name = 'Ana'"), 1);
  // The access-log row must go with the rest: no "Party updated" may stand for an edit that was
  // undone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'Party updated'"), 0);
}

TEST_F(PartyServiceTest, UniqueFailureFromTheDatabaseGetsTheDialogsText) {
  // Ana has to be saved before the trigger exists. Her username is then set to dup, and the
  // trigger gives the same name to the next user inserted, which breaks the UNIQUE rule inside
  // that insert.
  service().save(party("Ana", "ana@x.pk", {"employee"}), 1);
  // A clash the pre-check does not look at: the username column is UNIQUE too.
  db().executeScript("UPDATE users SET username = 'dup';"
                     "CREATE TRIGGER same_username AFTER INSERT ON users BEGIN "
                     "UPDATE users SET username = 'dup' WHERE id = NEW.id; END;");
  // Bilal's e-mail is new, so the pre-check passes and the refusal has to be made from the
  // database's own error.
  EXPECT_EQ(refusal([&] { service().save(party("Bilal", "bilal@x.pk", {"customer"}), 1); }),
            "Duplicate Error: This email or phone is already in use.");
  // Only Ana is left, so the failed insert did not leave half a party behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
}

TEST_F(PartyServiceTest, DeleteIsRefusedWhileRecordsNameTheParty) {
  // A party that no record names can be deleted, and its type rows go with it.
  const std::int64_t free = service().save(party("Ana", "ana@x.pk", {"employee"}), 1);
  EXPECT_EQ(service().remove(free), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies WHERE user_id = ?1", {free}), 0);

  // One statement for each kind of record that can hold a party, with the party's id as ?1. The
  // rental names it as a witness, so the check has to look beyond the customer column.
  const struct {
    const char* what;
    const char* sql;
    const char* setup = nullptr;
  } references[] = {
      {"invoice", "INSERT INTO invoices (customer_id, invoice_date) VALUES (?1, '2026-01-01')"},
      {"rental", "INSERT INTO rental_deals (deal_name, witness_id) VALUES ('Deal', ?1)"},
      {"account",
       "INSERT INTO accounts (branch_id, currency_id, name, slug, type, user_id) "
       "VALUES (1, 1, 'Party', 'party-' || ?1, 'asset', ?1)"},
  };
  for (const auto& ref : references) {
    // Each round makes a new party with its own e-mail, because the refused ones stay in the table
    // and would clash.
    const std::int64_t id = service().save(party("Bilal", std::string("b-") + ref.what + "@x.pk", {"customer"}), 1);
    if (ref.setup) db().execute(ref.setup, {id});
    db().execute(ref.sql, {id});
    EXPECT_EQ(refusal([&] { service().remove(id); }),
              "This party is still named by invoices, vouchers, rentals or accounts and cannot be "
              "deleted. Set it to Inactive instead.")
        << ref.what;
    // The type is still there, so a refused delete has not already removed the party's type rows.
    EXPECT_EQ(types(id), "customer") << ref.what;
  }
  // An unknown id gets its own message, not an answer of 0 deleted rows.
  EXPECT_EQ(refusal([&] { service().remove(12345); }), "Party #12345 does not exist.");
}

// Each party can be found by something the others lack: Ana by city, Bilal by group and mobile,
// Cara by type and by the percent sign in her name.
TEST_F(PartyServiceTest, SearchRunsInSqlOverFieldsGroupAndTypesWithALimit) {
  const std::int64_t group = service().saveGroup(Group{0, "Wholesale", "customer"});
  PartyInput a = party("Ana", "ana@x.pk", {"employee"});
  a.city = "Lahore";
  service().save(a, 1);
  PartyInput b = party("Bilal", "bilal@x.pk", {"customer"});
  b.team_id = group;
  b.mobile = "0300-1234567";
  service().save(b, 1);
  service().save(party("Cara 50%", "cara@x.pk", {"supplier"}), 1);

  // The searches differ in case from the stored text, and % stands for itself: it finds only "Cara
  // 50%", where a wildcard would return all three. An empty search lists everyone, newest first.
  const struct {
    const char* search;
    std::vector<std::string> names;
  } cases[] = {
      {"lahore", {"Ana"}}, {"WHOLESALE", {"Bilal"}}, {"0300", {"Bilal"}}, {"supplier", {"Cara 50%"}},
      {"50%", {"Cara 50%"}}, {"%", {"Cara 50%"}}, {"", {"Cara 50%", "Bilal", "Ana"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const PartyRow& row : service().list(1, c.search, 50, 0).rows) names.push_back(row.name);
    EXPECT_EQ(names, c.names) << c.search;
  }
  // Limit 2 from offset 1 skips Cara and gives Bilal and Ana, while the total still counts all
  // three matches.
  const auto paged = service().list(1, "", 2, 1);
  EXPECT_EQ(paged.total, 3);
  ASSERT_EQ(paged.rows.size(), 2u);
  EXPECT_EQ(paged.rows[0].name, "Bilal");
  // Only the fact of a refusal is checked, not its wording: a limit of 101 must not be quietly
  // reduced.
  EXPECT_NE(refusal([&] { service().list(1, "", 101, 0); }), "(accepted)");
}

TEST_F(PartyServiceTest, GroupsSaveDeleteAndRefuseBlankNames) {
  const std::int64_t id = service().saveGroup(Group{0, "Staff", "employee"});
  // With the id set, the save renames the group and returns the same id. The list further down
  // therefore holds one group, under the new name.
  EXPECT_EQ(service().saveGroup(Group{id, "Field staff", "employee"}), id);
  EXPECT_EQ(refusal([&] { service().saveGroup(Group{0, "  ", "employee"}); }), "Group Name is required.");
  EXPECT_EQ(refusal([&] { service().saveGroup(Group{0, "X", "vendor"}); }), "Unknown party type: vendor");
  // An id that matches no group is refused, so a save can't turn into an insert under a number the
  // caller chose.
  EXPECT_EQ(refusal([&] { service().saveGroup(Group{555, "X", "employee"}); }), "Group #555 does not exist.");
  const auto groups = service().groups(100, 0);
  ASSERT_EQ(groups.total, 1);
  EXPECT_EQ(groups.rows[0].name, "Field staff");

  PartyInput member = party("Ana", "ana@x.pk", {"employee"});
  // Ana joins the group before it is removed, to show what removal does to its members.
  member.team_id = id;
  const std::int64_t ana = service().save(member, 1);
  // Removing a group is allowed while parties are in it, unlike a party that records name. Ana
  // stays in the list, and only the group's name is missing from her row.
  EXPECT_EQ(service().removeGroup(id), 1);
  const PartyRow row = service().list(1, "", 50, 0).rows.at(0);
  EXPECT_EQ(row.team_id, id);  // keeps the number
  EXPECT_FALSE(row.group_name.has_value());
  EXPECT_EQ(row.id, ana);
  // The second removal finds nothing and is refused.
  EXPECT_EQ(refusal([&] { service().removeGroup(id); }), "Group #" + std::to_string(id) + " does not exist.");
}

TEST_F(PartyServiceTest, QuickCustomerStoresBlanksAsNullAndMapsTheEmailClash) {
  // One customer passes an empty e-mail and the next passes none. Both must be stored as NULL,
  // since SQLite lets NULLs repeat in a UNIQUE column but not empty texts.
  const NewCustomer first = *service().addCustomer(QuickCustomer{"Walk-in Ali", "", "0300", "", ""}, 2).customer;
  const NewCustomer second = *service().addCustomer(QuickCustomer{"Walk-in Bano", std::nullopt, "", "", ""}, 2).customer;
  EXPECT_NE(first.id, second.id);
  EXPECT_FALSE(first.email.has_value());
  EXPECT_EQ(first.role_type, "customer");
  EXPECT_EQ(first.branch_id, 2);
  EXPECT_EQ(types(first.id), "customer");
  // The country is not part of the input, so the service fills it in, and both rows carry the
  // branch passed to the call.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE country = 'Pakistan' AND branch_id = 2"), 2);

  // Cara's save takes the address that Dina's then clashes with. The quick form words this
  // differently from save, because here the e-mail may be left blank.
  service().addCustomer(QuickCustomer{"Cara", "cara@x.pk", "", "", ""}, 2);
  EXPECT_EQ(refusal([&] { service().addCustomer(QuickCustomer{"Dina", "cara@x.pk", "", "", ""}, 2); }),
            "This email is already taken. Please leave it blank or use a different one.");
  EXPECT_EQ(refusal([&] { service().addCustomer(QuickCustomer{" ", "", "", "", ""}, 2); }), "Name is required.");
  // Ali, Bano and Cara make three users with one type row each. The refused Dina and the blank
  // name added neither.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies"), 3);
}

// The counter's two customer forms share one rule: a phone already on file
// stores nothing, and the quick form names who has it so it can be chosen.
TEST_F(PartyServiceTest, AQuickCustomerWithAPhoneOnFileStoresNothingAndNamesItsOwner) {
  const NewCustomer sara = *service().addCustomer(QuickCustomer{"Sara", "", "0300-1234567", "", "Mall Road"}, 1).customer;
  PartyInput supplier = party("Dealer", "dealer@x.pk", {"supplier"});
  // The dealer's phone is on file, but for a supplier, and the check further down relies on that.
  supplier.phone = "0311";
  service().save(supplier, 1);
  const std::int64_t users = count("SELECT COUNT(*) FROM users");

  // The same phone arrives with spaces around it, a new name, a new e-mail and another branch. It
  // still matches Sara, so the phone is trimmed first and the search is not tied to the branch.
  const QuickCustomerResult again =
      service().addCustomer(QuickCustomer{"Sara K", "sara@x.pk", " 0300-1234567 ", "Lahore", ""}, 2);
  EXPECT_FALSE(again.added);
  EXPECT_FALSE(again.customer.has_value());
  ASSERT_TRUE(again.existing.has_value());
  // The answer carries Sara's stored details, not those just typed: her name is not changed to
  // Sara K, and her address stays Mall Road.
  EXPECT_EQ(again.existing->id, sara.id);
  EXPECT_EQ(again.existing->name, "Sara");
  EXPECT_EQ(again.existing->phone, "0300-1234567");
  EXPECT_EQ(again.existing->address, "Mall Road");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), users);
  // The two rows are Sara's and the dealer's. The refused entry logged nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = ?1", {std::string(audit::kPartyCreated)}), 2);

  // Only a customer's phone counts, and a blank phone matches nobody.
  EXPECT_TRUE(service().addCustomer(QuickCustomer{"Dealer's son", "", "0311", "", ""}, 1).added);
  // Two customers in a row without a phone are both added. If blanks counted as a match, the
  // second would be refused in favour of the first.
  EXPECT_TRUE(service().addCustomer(QuickCustomer{"No phone", "", "  ", "", ""}, 1).added);
  EXPECT_TRUE(service().addCustomer(QuickCustomer{"No phone two", "", "", "", ""}, 1).added);
  EXPECT_EQ(customerWithPhone(db(), "0300-1234567")->id, sara.id);
  // Phones are compared as written, so the same digits without the hyphen find nobody.
  EXPECT_FALSE(customerWithPhone(db(), "03001234567").has_value());
}

TEST_F(PartyServiceTest, EachChangeWritesOneAccessLogRow) {
  const std::int64_t id = service().save(party("Ana", "ana@x.pk", {"employee"}), 1);
  PartyInput edit = party("Ana", "ana@x.pk", {"employee"});
  edit.id = id;
  // Saving the same values again still counts as a change and writes its row.
  service().save(edit, 1);
  service().remove(id);

  const audit::Page page = audit::list(db(), "", 50, 0);
  // One row each for the create, the edit and the delete, listed newest first, so the expected
  // texts run backwards.
  ASSERT_EQ(page.total, 3);
  const char* expected[] = {"Party deleted", "Party updated", "Party created"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(page.rows[i].action, expected[i]);
    EXPECT_EQ(page.rows[i].user, "Owner");
    EXPECT_EQ(page.rows[i].table_name, "users");
    // The deleted party's id stays in the log, although its row in users is gone.
    EXPECT_EQ(page.rows[i].record_id, id);
  }
}

TEST_F(PartyServiceTest, AccessLogFilterIsCaseBlindForNamesAndExactForAddresses) {
  // The address ends in letters so that a difference in case can show. The second row gives no
  // address at all.
  audit::record(db(), "Signed in", "sessions", 0, std::nullopt, ipc::Json{{"user", "Ana"}, {"ip", "10.0.0.ABC"}});
  audit::record(db(), "Invoice saved", "invoices", 4, std::nullopt, ipc::Json{{"user", "Bilal"}});
  // The name and the table or action match in any case, but 10.0.0.a does not find 10.0.0.ABC.
  // 127.0 finds one row, so an entry recorded without an address is held as a local one. The
  // percent sign is plain text and matches nothing.
  const struct {
    const char* search;
    std::int64_t total;
  } cases[] = {{"ana", 1}, {"INVOICE", 1}, {"10.0.0.A", 1}, {"10.0.0.a", 0}, {"127.0", 1}, {"", 2}, {"%", 0}};
  for (const auto& c : cases) EXPECT_EQ(audit::list(db(), c.search, 50, 0).total, c.total) << c.search;
  // Offset 1 passes over the newer Invoice saved row.
  EXPECT_EQ(audit::list(db(), "", 1, 1).rows.at(0).action, "Signed in");
}

// The directory follows the active branch remembered in settings.json when
// the page names none.
TEST_F(PartyServiceTest, CommandsUseTheRememberedActiveBranch) {
  platform::StoreService stores(dir_.path() / "data");
  ipc::Router router;
  registerPartyCommands(router, databases_, &stores);
  // Set after the commands are registered, so they have to look up the branch when they are
  // called. It is stored as text and must come out as the number 3.
  stores.load("settings.json")->set("active_branch_id", "3");
  const ipc::Json saved = router.call(
      "parties.save", ipc::Json{{"party", {{"name", "Ana"}, {"email", "ana@x.pk"}, {"types", {"customer"}}}}});
  EXPECT_EQ(count("SELECT branch_id FROM users WHERE id = ?1", {saved.at("id").get<std::int64_t>()}), 3);
  // No branch is named, so the list uses branch 3 and finds Ana. Naming branch 1 overrides the
  // remembered one and finds nobody.
  EXPECT_EQ(router.call("parties.list", ipc::Json::object()).at("total"), 1);
  EXPECT_EQ(router.call("parties.list", ipc::Json{{"branchId", 1}}).at("total"), 0);
}

// Pages send the offset they are at, the first page included.
TEST_F(PartyServiceTest, ListCommandsTakeTheFirstPageAndRefuseANegativeOffset) {
  platform::StoreService stores(dir_.path() / "data");
  ipc::Router router;
  registerPartyCommands(router, databases_, &stores);
  registerAuditCommands(router, databases_);
  // Two groups and two parties are saved, so each of the three lists, the access log included, has
  // at least a second row to page to.
  for (const char* name : {"Ana", "Bilal"}) {
    router.call("parties.saveGroup", ipc::Json{{"group", {{"name", name}, {"company_id", "customer"}}}});
    router.call("parties.save", ipc::Json{{"party", {{"name", name}, {"email", std::string(name) + "@x.pk"},
                                                      {"types", {"customer"}}}}});
  }
  for (const char* command : {"parties.list", "parties.groups", "audit.list"}) {
    SCOPED_TRACE(command);
    // Offset 0 has to be accepted as an ordinary value. Only a negative offset is refused.
    const ipc::Json first = router.call(command, ipc::Json{{"limit", 1}, {"offset", 0}});
    const ipc::Json second = router.call(command, ipc::Json{{"limit", 1}, {"offset", 1}});
    ASSERT_EQ(first.at("rows").size(), 1u);
    ASSERT_EQ(second.at("rows").size(), 1u);
    EXPECT_GT(first.at("rows")[0].at("id"), second.at("rows")[0].at("id"));  // newest first
    // The refusal is checked with its status and text, so all three commands must answer alike.
    EXPECT_EQ(test::failureOf(router, command, ipc::Json{{"offset", -1}}),
              std::make_pair(400, std::string("offset must not be negative")));
  }
}

}  // namespace
}  // namespace tradevane::org
