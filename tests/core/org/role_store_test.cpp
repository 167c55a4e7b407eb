// The store as the program sets it up: roles.json keeps the shape the role
// screens write, and the program's database files are out of the store's reach.
#include "core/org/role_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/core_commands.h"
#include "ipc/router.h"
#include "platform/store.h"
#include "support/command_failure.h"
#include "support/migrated_pos.h"

namespace tradevane::org {
namespace {

using ipc::Json;

// With --data-dir the store and pos.db share one folder.
class ProgramStoreTest : public ::testing::Test {
 protected:
  // Sets up the store commands and the core commands on one router, as in the program. The store's
  // folder is the one that holds pos.db, so the database files sit within its reach unless they
  // are refused by name.
  ProgramStoreTest() : stores_(pos_.dir()) {
    platform::registerStoreCommands(router_, stores_);
    core::CoreContext context{pos_.service(), &stores_, nullptr};
    core::registerCoreCommands(router_, context);
  }

  // Returns status and message. A status of 0 means that the command succeeded, which the tests
  // use to check accepted calls as well.
  std::pair<int, std::string> failure(const std::string& command, const Json& args) {
    return test::failureOf(router_, command, args);
  }
  // Reads the file as raw bytes, so two saves can be compared exactly, without newline conversion.
  std::string fileText(const std::string& name) {
    std::ifstream in(pos_.dir() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The order matters: stores_ is built from this folder, and the router, whose commands use both,
  // is destroyed first.
  test::MigratedPos pos_;
  platform::StoreService stores_;
  ipc::Router router_;
};

// Two roles as the role editor saves them.
Json savedRoles() {
  // Between them the two roles show the allowed variety: company_id as null and as a number, an
  // empty slug, a very large id, both flag values and two different scopes.
  return Json::parse(R"([
    {"id": 1, "name": "Admin", "slug": "admin", "description": "Full system access", "company_id": null,
     "is_active": true, "is_system": true, "scope": "global", "permissions": ["*"]},
    {"id": 1765800000123, "name": "Cashier", "slug": "", "description": "", "company_id": 1,
     "is_active": false, "is_system": false, "scope": "branch", "permissions": ["pos.view", "pos.create"]}
  ])");
}

TEST_F(ProgramStoreTest, RolesJsonTakesOnlyAListOfRoleRecords) {
  const Json at = {{"path", "roles.json"}};
  // A file that does not exist yet loads without an error, after which the list is set and saved.
  ASSERT_EQ(failure("store.load", at).first, 0);
  ASSERT_EQ(failure("store.set", {{"path", "roles.json"}, {"key", "roles"}, {"value", savedRoles()}}).first, 0);
  ASSERT_EQ(failure("store.save", at).first, 0);
  // Kept to compare with the file after all the refused changes.
  const std::string stored = fileText("roles.json");

  // Each case changes the saved list in one way.
  const auto changed = [](const std::function<void(Json&)>& change) {
    // Works on a fresh copy, so one case's damage can't carry over into the next.
    Json roles = savedRoles();
    change(roles);
    return roles;
  };
  // Messages count roles from 1, so a change to r[1] is reported as role #2. The largest id
  // refused here, 9007199254740992, is 2 to the power of 53, the first whole number past the range
  // in which JavaScript holds each integer exactly.
  const struct {
    const char* what;
    Json roles;
    std::string error;
  } cases[] = {
      {"not a list", "not a list", "roles.json: roles must be a list of role records"},
      {"an object", Json{{"roles", Json::array()}}, "roles.json: roles must be a list of role records"},
      {"a number in the list", Json::array({1}), "roles.json: role #1 must be a record"},
      {"missing field", changed([](Json& r) { r[1].erase("scope"); }), "roles.json: role #2 has no scope"},
      {"unknown field", changed([](Json& r) { r[0]["admin"] = true; }), "roles.json: role #1 has an unknown field admin"},
      {"id zero", changed([](Json& r) { r[0]["id"] = 0; }), "roles.json: role #1: id must be a whole number from 1"},
      {"id as text", changed([](Json& r) { r[0]["id"] = "1"; }), "roles.json: role #1: id must be a whole number from 1"},
      {"id with decimals", changed([](Json& r) { r[0]["id"] = 1.5; }),
       "roles.json: role #1: id must be a whole number from 1"},
      {"id past what a page holds", changed([](Json& r) { r[0]["id"] = 9007199254740992; }),
       "roles.json: role #1: id must be a whole number from 1"},
      {"same id twice", changed([](Json& r) { r[1]["id"] = 1; }),
       "roles.json: role #2: id 1 is used by another role"},
      {"name null", changed([](Json& r) { r[0]["name"] = nullptr; }), "roles.json: role #1: name must be a text"},
      {"company as text", changed([](Json& r) { r[1]["company_id"] = "1"; }),
       "roles.json: role #2: company_id must be a whole number from 1, or null"},
      {"flag as text", changed([](Json& r) { r[1]["is_active"] = "yes"; }),
       "roles.json: role #2: is_active must be true or false"},
      {"unknown scope", changed([](Json& r) { r[1]["scope"] = "planet"; }),
       R"(roles.json: role #2: scope must be "global", "company" or "branch")"},
      {"permissions as text", changed([](Json& r) { r[0]["permissions"] = "*"; }),
       "roles.json: role #1: permissions must be a list of texts"},
      {"a number among permissions", changed([](Json& r) { r[1]["permissions"].push_back(7); }),
       "roles.json: role #2: permissions must be a list of texts"},
  };
  for (const auto& c : cases) {
    // The check runs on store.set, so a bad list is refused before it reaches memory, not only
    // when the file is saved.
    EXPECT_EQ(failure("store.set", {{"path", "roles.json"}, {"key", "roles"}, {"value", c.roles}}),
              (std::pair<int, std::string>{400, c.error}))
        << c.what;
    // Reading the list back after each refusal shows that the good roles are still in place.
    EXPECT_EQ(router_.call("store.get", {{"path", "roles.json"}, {"key", "roles"}}), savedRoles()) << c.what;
  }
  // A key other than roles is refused whatever its value.
  EXPECT_EQ(failure("store.set", {{"path", "roles.json"}, {"key", "theme"}, {"value", "dark"}}),
            (std::pair<int, std::string>{400, "roles.json: keeps only the list \"roles\", not theme"}));
  // Saving again must give the same bytes. Had a refused value slipped into the store, it would
  // reach the file here.
  ASSERT_EQ(failure("store.save", at).first, 0);
  EXPECT_EQ(fileText("roles.json"), stored);

  // An empty list, and no list at all, are lists the screens can read.
  EXPECT_EQ(failure("store.set", {{"path", "roles.json"}, {"key", "roles"}, {"value", Json::array()}}).first, 0);
  // Deleting the key is allowed, although setting it to anything but a list is not.
  EXPECT_EQ(failure("store.delete", {{"path", "roles.json"}, {"key", "roles"}}).first, 0);
}

TEST_F(ProgramStoreTest, DefaultsOfAFreshRolesStoreAreHeldToTheShapeToo) {
  // Defaults fill a store that has no file yet, a second way in for data that never passes through
  // store.set.
  EXPECT_EQ(failure("store.load", {{"path", "roles.json"}, {"options", {{"defaults", {{"roles", "not a list"}}}}}}),
            (std::pair<int, std::string>{400, "roles.json: roles must be a list of role records"}));
  // A refused load must not leave a half-opened store behind, so asking for it gives null.
  EXPECT_EQ(router_.call("store.get_store", {{"path", "roles.json"}}), nullptr) << "nothing was opened";
}

TEST_F(ProgramStoreTest, ThePosDatabaseAndItsCompanionsAreNotStores) {
  pos_.db().execute("INSERT INTO companies (id, name) VALUES (1, 'Shop')");  // pos.db-wal holds something
  for (const char* path : {"pos.db", "pos.db-wal", "pos.db-shm", "pos.db-journal", "./pos.db"}) {
    // Loading, looking up and writing are all closed, so there is no command among them that opens
    // the file for the others. All get the same arguments, which lets one loop serve the three.
    for (const char* command : {"store.load", "store.get_store", "store.set"}) {
      // "./pos.db" names the same file in another spelling, so comparing the text alone would let
      // it through. The message repeats the path as it was sent.
      EXPECT_EQ(failure(command, {{"path", path}, {"key", "k"}, {"value", 1}}),
                (std::pair<int, std::string>{403, std::string("store ") + path + " is not open to commands"}))
          << path << " " << command;
    }
  }
  // The database can still be read and holds its row after all the refused calls.
  EXPECT_EQ(pos_.db().queryInt("SELECT COUNT(*) FROM companies"), 1);
}

}  // namespace
}  // namespace tradevane::org
