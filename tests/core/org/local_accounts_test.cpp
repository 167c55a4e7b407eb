/*
 * Tests sign-in accounts kept on the shop's own computer, first the account store alone, then the
 * whole program running with no cloud address. The store's tests move a clock of their own, so
 * waits of many seconds are checked at once. The program's tests go through router commands, as a
 * screen would, and rebuild every service over the same directory to imitate a restart. What
 * passes between the two runs is therefore only what reached the disk: the accounts, the saved
 * session and pos.db. Several checks read those files directly, to see what was really stored and
 * that refused input left nothing behind.
 */
#include "core/org/local_accounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/core_commands.h"
#include "core/org/auth_service.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"
#include "platform/http_client.h"
#include "platform/store.h"
#include "support/temp_dir.h"

namespace tradevane::org {
namespace {

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

// Reads the raw bytes, without newline translation. A file that cannot be opened gives an empty
// string, which Json::parse then rejects, so a missing accounts file still fails the test that
// reads it.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives 200 when nothing is thrown. Only a CommandError is turned into its status; any other
// exception passes through and fails the test.
int statusOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const ipc::CommandError& e) {
    return e.status();
  }
  return 200;
}

// Catches every std::exception, so it serves both direct calls on the account store and calls
// through the router.
std::string messageOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Sets one field and leaves the rest of the change as it was default-built, so that an update
// touches the disabled flag alone.
AccountChange disabledChange(bool disabled) {
  AccountChange change;
  change.disabled = disabled;
  return change;
}

// The counterpart for the owner flag, kept separate so a refusal can be traced to the one field
// that asked for it.
AccountChange ownerChange(bool owner) {
  AccountChange change;
  change.owner = owner;
  return change;
}

// ---- the store of accounts --------------------------------------------------

class LocalAccountsTest : public testing::Test {
 protected:
  // The clock is a lambda that reads now_ at each call, so a test that adds to now_ moves time for
  // accounts_ without sleeping. It captures this, and now_ is declared before accounts_ so that it
  // is set by the time accounts_ is built.
  LocalAccountsTest() : stores_(dir_.path()), accounts_(stores_, [this] { return now_; }) {}

  // The password is given twice because the form's second entry must match it. The role is
  // Cashier, which exists only while the built-in role list is in force.
  Account add(const std::string& login, bool owner = false, const std::string& password = "counter-pass") {
    return accounts_.create(NewAccount{"Person " + login, login, password, password, "Cashier", owner});
  }

  test::TempDir dir_;
  platform::StoreService stores_;
  // A fixed start, so the waits come out to the exact second whatever the real time is.
  SystemClock::time_point now_ = SystemClock::time_point(1'800'000'000s);
  LocalAccounts accounts_;
};

TEST_F(LocalAccountsTest, PasswordsAreKeptAsSaltedHashesAndCheckedAfterTheLoginsNormalisation) {
  add(" Ali@Shop.PK ", true, "open sesame ");
  const std::string file = readFile(dir_.path() / kAccountsStore);
  EXPECT_EQ(file.find("open sesame"), std::string::npos);
  const Json stored = Json::parse(file).at("ali@shop.pk");
  EXPECT_EQ(stored.at("salt").get<std::string>().size(), 32u);  // 16 bytes, hex
  // 64 hex digits are 32 bytes.
  EXPECT_EQ(stored.at("hash").get<std::string>().size(), 64u);

  const SignInResult ok = accounts_.signIn("ALI@shop.pk", " open sesame");
  ASSERT_TRUE(ok.account) << "the trimmed password and lower-cased login sign in";
  EXPECT_EQ(ok.account->login, "ali@shop.pk");
  EXPECT_TRUE(ok.account->owner);
  // One character more is a wrong password; only blanks at the ends are forgiven. A login that
  // does not exist has a failure of its own.
  EXPECT_EQ(accounts_.signIn("ali@shop.pk", "open sesame!").failure, SignInFailure::WrongPassword);
  EXPECT_EQ(accounts_.signIn("bilal@shop.pk", "open sesame").failure, SignInFailure::UnknownLogin);

  // Two accounts with one password still get different salts and hashes.
  add("sara", false, "open sesame");
  const Json both = Json::parse(readFile(dir_.path() / kAccountsStore));
  EXPECT_NE(both.at("sara").at("salt"), stored.at("salt"));
  EXPECT_NE(both.at("sara").at("hash"), stored.at("hash"));
}

TEST_F(LocalAccountsTest, BadInputIsRefusedWithTheFormsMessageAndNothingStored) {
  add("taken");
  // Each case breaks one rule of an otherwise acceptable form. Eight blanks trim to nothing and so
  // are too short, seven77 is one character under the limit, and TAKEN clashes with taken because
  // logins are lower-cased first, as the message shows. The last member, owner, is left out and
  // takes its default.
  const struct {
    NewAccount input;
    std::string message;
  } cases[] = {
      {{"Ali", "ali", "", "", "Cashier"}, "The password must have at least 8 characters."},
      {{"Ali", "ali", "        ", "        ", "Cashier"}, "The password must have at least 8 characters."},
      {{"Ali", "ali", "seven77", "seven77", "Cashier"}, "The password must have at least 8 characters."},
      {{"Ali", "ali", "eight888", "eight889", "Cashier"}, "The two passwords do not match."},
      {{"   ", "ali", "eight888", "eight888", "Cashier"}, "Enter the person's name."},
      {{"Ali", "  ", "eight888", "eight888", "Cashier"}, "Enter a login."},
      {{"Ali", "al i", "eight888", "eight888", "Cashier"}, "A login cannot contain blanks or control characters."},
      {{"Ali", "TAKEN", "eight888", "eight888", "Cashier"}, "The login taken is already taken."},
      {{"Ali", "ali", "eight888", "eight888", "Janitor"}, "Unknown role Janitor."},
      {{"Ali", "ali", "eight888", "eight888", ""}, "Choose a role."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf([&] { accounts_.create(c.input); }), c.message) << c.input.login;
  }
  // Ten refused attempts later, the account added at the start is still the only one.
  ASSERT_EQ(accounts_.list().size(), 1u);
  EXPECT_EQ(accounts_.list()[0].login, "taken");
  // Eight characters are enough; the role list is the built-in one until a list is saved.
  EXPECT_EQ(accounts_.roleNames(), (std::vector<std::string>{"Admin", "Manager", "Cashier"}));
  EXPECT_NO_THROW(accounts_.create(NewAccount{"Ali", "ali", "eight888", "eight888", "Manager"}));
}

TEST_F(LocalAccountsTest, RolesComeFromTheSavedRoleListWithoutItsInactiveRoles) {
  auto roles = stores_.load(kRolesStore);
  // The third role has no is_active and counts as active, and its name loses the blanks around it.
  // The bare string is skipped without spoiling the list, and the order stays as saved.
  roles->set("roles", Json::parse(R"([{"id": 1, "name": "Till Lead", "is_active": true},
                                      {"id": 2, "name": "Retired", "is_active": false},
                                      {"id": 3, "name": " Stock Keeper "}, "not a role"])"));
  EXPECT_EQ(accounts_.roleNames(), (std::vector<std::string>{"Till Lead", "Stock Keeper"}));
  // A saved list replaces the built-in roles, it does not add to them: Cashier is now unknown.
  // That is why this test builds its accounts itself and does not use add().
  EXPECT_EQ(messageOf([&] { accounts_.create(NewAccount{"A", "a", "eight888", "eight888", "Cashier"}); }),
            "Unknown role Cashier.");
  EXPECT_EQ(messageOf([&] { accounts_.create(NewAccount{"A", "a", "eight888", "eight888", "Retired"}); }),
            "Unknown role Retired.");
  EXPECT_EQ(accounts_.create(NewAccount{"A", "a", "eight888", "eight888", "Till Lead"}).role, "Till Lead");
}

TEST_F(LocalAccountsTest, ADisabledAccountCannotSignInAndTheLastOwnerStaysAnEnabledOwner) {
  add("owner", true);
  add("cashier");
  accounts_.update("cashier", disabledChange(true));
  EXPECT_EQ(accounts_.signIn("cashier", "counter-pass").failure, SignInFailure::Disabled);
  accounts_.update("cashier", disabledChange(false));
  EXPECT_TRUE(accounts_.signIn("cashier", "counter-pass").account);

  // With one owner, both ways of losing the last one are refused: disabling the account and taking
  // the owner flag away.
  EXPECT_EQ(messageOf([&] { accounts_.update("owner", disabledChange(true)); }),
            "The last owner cannot be disabled.");
  EXPECT_EQ(messageOf([&] { accounts_.update("owner", ownerChange(false)); }),
            "The last owner must stay an owner.");
  EXPECT_FALSE(accounts_.find("owner")->disabled);
  EXPECT_TRUE(accounts_.find("owner")->owner);

  // With a second owner, either may go; a disabled owner does not count.
  accounts_.update("cashier", ownerChange(true));
  // Allowed now, because the cashier is an enabled owner. That leaves the cashier as the only
  // enabled one, so disabling that account is refused next, although two accounts still carry the
  // flag.
  accounts_.update("owner", disabledChange(true));
  EXPECT_EQ(messageOf([&] { accounts_.update("cashier", disabledChange(true)); }),
            "The last owner cannot be disabled.");
  EXPECT_EQ(statusOf([&] { accounts_.update("nobody", disabledChange(true)); }), 404);
}

TEST_F(LocalAccountsTest, FiveWrongPasswordsInARowMakeTheLoginWaitThirtySeconds) {
  add("ali");
  // A right password in between starts the count again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(accounts_.signIn("ali", "wrong-pass").failure, SignInFailure::WrongPassword);
  EXPECT_TRUE(accounts_.signIn("ali", "counter-pass").account);
  // If the successful sign-in had not cleared the count, the first of these four would be the
  // fifth failure and would lock the login.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(accounts_.signIn("ali", "wrong-pass").lockedNow);
  // The fifth failure is still reported as a wrong password, with lockedNow set beside it. Waiting
  // is the answer only from the next attempt on.
  const SignInResult fifth = accounts_.signIn("ali", "wrong-pass");
  EXPECT_EQ(fifth.failure, SignInFailure::WrongPassword);
  EXPECT_TRUE(fifth.lockedNow);

  // While it waits even the right password is not checked; other logins are not held.
  now_ += 10s;
  const SignInResult waiting = accounts_.signIn("ali", "counter-pass");
  EXPECT_EQ(waiting.failure, SignInFailure::Waiting);
  // 30 seconds less the 10 that have passed.
  EXPECT_EQ(waiting.wait, 20s);
  add("sara");
  EXPECT_TRUE(accounts_.signIn("sara", "counter-pass").account);

  // The wait is kept in the file: a restart of the program does not end it.
  LocalAccounts reopened(stores_, [this] { return now_; });
  // 10 + 19 makes 29 seconds since the lock, so one is left. The second LocalAccounts shares only
  // the store with the first and must have read the wait from there.
  now_ += 19s;
  EXPECT_EQ(reopened.signIn("ali", "counter-pass").failure, SignInFailure::Waiting);
  // At exactly 30 seconds the wait is over; the last second is not counted twice.
  now_ += 1s;
  EXPECT_TRUE(reopened.signIn("ali", "counter-pass").account);
}

TEST_F(LocalAccountsTest, AResetPasswordReplacesTheOldOneAndEndsTheWait) {
  add("ali");
  // The clock stands still in this test, so the wait these five failures start can end only
  // through the reset.
  for (int i = 0; i < 5; ++i) accounts_.signIn("ali", "wrong-pass");
  EXPECT_EQ(messageOf([&] { accounts_.resetPassword("ali", "short", "short"); }),
            "The password must have at least 8 characters.");
  accounts_.resetPassword("ali", "brand-new-pass", "brand-new-pass");
  // WrongPassword, not Waiting: the old password was actually checked, which shows that the wait
  // is gone as well as that the password no longer fits.
  EXPECT_EQ(accounts_.signIn("ali", "counter-pass").failure, SignInFailure::WrongPassword);
  EXPECT_TRUE(accounts_.signIn("ali", "brand-new-pass").account);
}

TEST(GeneratedPassword, TwelveUnambiguousCharactersThatPassTheRules) {
  const std::string a = generatePassword();
  const std::string b = generatePassword();
  EXPECT_EQ(a.size(), 12u);
  EXPECT_NE(a, b);
  // Characters easily confused when read from a screen or paper, zero and capital O or one, small
  // L and capital I, must not occur, nor a blank.
  EXPECT_EQ(a.find_first_of("0O1lI "), std::string::npos);
  // checkNewPassword reports a refusal by throwing, so a generated password has to pass the same
  // check as a typed one.
  EXPECT_NO_THROW(checkNewPassword(a, a));
}

// ---- the program without a cloud ---------------------------------------------

// Wired as the program wires it, with no cloud address.
class NoCloudTest : public testing::Test {
 protected:
  NoCloudTest() { start(); }

  // Also serves as a restart: a second call replaces every service over the same directory, so
  // only what is on disk survives. The router is replaced first, which drops the old command
  // handlers before the services behind them go.
  void start() {
    router_ = std::make_unique<ipc::Router>();
    stores_ = std::make_unique<platform::StoreService>(dataDir());
    databases_ = std::make_unique<db::DatabaseService>(dataDir());
    databases_->registerMigrations(db::kPosDb, db::posMigrations());
    // The context only refers to the databases, the stores and the HTTP client, so it has to be
    // built after them and again whenever they are replaced.
    context_ = std::make_unique<core::CoreContext>(core::CoreContext{*databases_, stores_.get(), &http_});
    core::registerCoreCommands(*router_, *context_);
    platform::registerStoreCommands(*router_, *stores_);
  }

  Json call(const std::string& name, const Json& args = Json::object()) { return router_->call(name, args); }
  // Gives 200 for a call that succeeds, so one comparison covers both outcomes.
  int status(const std::string& name, const Json& args) {
    return statusOf([&] { call(name, args); });
  }
  // Loads pos.db before the query, so a test can call this with SELECT 1 merely to have the
  // database in place. The result is an array with one object per row.
  Json select(const std::string& sql) {
    databases_->load(db::kPosDb);
    return databases_->select(db::kPosDb, sql, Json::array());
  }

  // A form that passes every check; tests change one field of it at a time. The e-mail has
  // capitals on purpose, since the login made from it must be lower-case.
  static Json setupArgs() {
    return Json{{"shopName", "Karachi Kettles"}, {"ownerName", "Omar Farooq"}, {"email", "Omar@Kettles.pk"},
                {"password", "kettle-2026"},     {"confirm", "kettle-2026"},    {"branchName", "Saddar"},
                {"branchCode", "SDR"}};
  }

  std::filesystem::path dataDir() const { return dir_.path() / "data"; }

  test::TempDir dir_;
  // The empty address is what puts the program in local mode, which auth.session reports as its
  // mode.
  platform::HttpClient http_{""};
  std::unique_ptr<ipc::Router> router_;
  std::unique_ptr<platform::StoreService> stores_;
  std::unique_ptr<db::DatabaseService> databases_;
  std::unique_ptr<core::CoreContext> context_;
};

TEST(NoCloudAddress, TheHttpClientRefusesEveryFetchWithoutTryingTheNetwork) {
  // An address of blanks only counts as none, just like an empty one.
  for (const char* address : {"", "   "}) {
    platform::HttpClient http(address);
    platform::FetchRequest request;
    request.url = "https://127.0.0.1:1/public/api/login";
    request.method = "POST";
    // The inner catch checks the wording and throws again, because EXPECT_THROW can check only the
    // type. The exact message also tells this refusal from a failed connection, which is what
    // trying the loopback address would produce.
    EXPECT_THROW(
        {
          try {
            http.fetch(request);
          } catch (const platform::FetchRefused& e) {
            EXPECT_STREQ(e.what(), "no cloud server is configured");
            throw;
          }
        },
        platform::FetchRefused);
    EXPECT_EQ(http.cloudUrl(), "");
  }
}

TEST_F(NoCloudTest, AFirstStartAsksForTheSetUpThenSignsTheOwnerInAtTheNewBranch) {
  Json session = call("auth.session");
  EXPECT_EQ(session.at("mode"), "local");
  EXPECT_EQ(session.at("needsSetup"), true);
  EXPECT_EQ(session.at("isAuthenticated"), false);
  // Before the set-up there is no account to check against, so signing in is a conflict with the
  // shop's state (409) and not a wrong password.
  EXPECT_EQ(status("auth.login", Json{{"login", "omar@kettles.pk"}, {"password", "kettle-2026"}}), 409);

  const Json done = call("auth.setup", setupArgs());
  EXPECT_EQ(done.at("message"), "Shop set up");
  session = call("auth.session");
  EXPECT_EQ(session.at("isAuthenticated"), true);
  EXPECT_EQ(session.at("needsSetup"), false);
  // The login is the e-mail of the form in lower case.
  EXPECT_EQ(session.at("userData").at("login"), "omar@kettles.pk");
  EXPECT_EQ(session.at("userData").at("name"), "Omar Farooq");
  EXPECT_EQ(session.at("userData").at("owner"), true);

  const Json company = select("SELECT id, name FROM companies");
  ASSERT_EQ(company.size(), 1u);
  EXPECT_EQ(company[0].at("name"), "Karachi Kettles");
  const Json branch = select("SELECT id, name, code, company_id FROM branches");
  ASSERT_EQ(branch.size(), 1u);
  EXPECT_EQ(branch[0].at("code"), "SDR");
  // The id the set-up returns, the row in the database and the active branch must all agree, or
  // the owner would start work at a branch that is not there.
  EXPECT_EQ(done.at("branchId"), branch[0].at("id"));
  EXPECT_EQ(call("company.activeBranch"), branch[0].at("id"));

  // The hash lives in the per-user files, never in the shop's database.
  const Json stored = Json::parse(readFile(dataDir() / kAccountsStore)).at("omar@kettles.pk");
  for (const auto& file : std::filesystem::directory_iterator(dataDir())) {
    // The prefix also takes in SQLite's side files such as pos.db-wal, where recent writes can sit
    // before they reach the main file.
    if (file.path().filename().string().rfind("pos.db", 0) != 0) continue;
    EXPECT_EQ(readFile(file.path()).find(stored.at("hash").get<std::string>()), std::string::npos) << file.path();
  }
  // The accounts file lies in the same directory as the other stores, but the general store
  // command refuses to open it.
  EXPECT_EQ(status("store.load", Json{{"path", kAccountsStore}}), 403);
  EXPECT_EQ(status("auth.setup", setupArgs()), 409) << "a shop is set up once";

  // A restart restores the owner's session; a wrong password is refused as such.
  call("auth.logout");
  // The owner signed out before this restart, so no session may come back. The restart further
  // down follows a sign-in and must bring the session back.
  start();
  EXPECT_EQ(call("auth.session").at("isAuthenticated"), false);
  EXPECT_EQ(messageOf([&] { call("auth.login", Json{{"login", "omar@kettles.pk"}, {"password", "kettle-2025"}}); }),
            "Wrong password.");
  EXPECT_EQ(call("auth.login", Json{{"login", " OMAR@kettles.pk"}, {"password", "kettle-2026 "}}).at("message"),
            "Local success");
  start();
  EXPECT_EQ(call("auth.session").at("userData").at("name"), "Omar Farooq");
}

TEST_F(NoCloudTest, ABadSetUpWritesNothing) {
  select("SELECT 1");  // the database exists, so its emptiness afterwards means something
  const struct {
    const char* field;
    Json value;
    const char* message;
  } cases[] = {
      {"shopName", "   ", "Enter the shop's name."},
      {"ownerName", "", "Enter the owner's name."},
      {"email", "omar", "Enter the owner's e-mail."},
      {"password", "short", "The password must have at least 8 characters."},
      {"confirm", "kettle-2027", "The two passwords do not match."},
      {"branchName", " ", "Enter the branch's name."},
      {"branchCode", "", "Enter the branch's code."},
      {"branchCode", "S D R", "A branch code has up to 10 letters, digits, '-' or '_'."},
  };
  for (const auto& c : cases) {
    Json args = setupArgs();
    // Replaces one field of the valid form, so the message can only be about that field.
    args[c.field] = c.value;
    EXPECT_EQ(messageOf([&] { call("auth.setup", args); }), c.message) << c.field;
  }
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM companies")[0].at("n"), 0);
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM branches")[0].at("n"), 0);
  EXPECT_EQ(call("auth.session").at("needsSetup"), true);
  // A missing file and one holding an empty object both mean that no account was stored. The file
  // is parsed only if it exists.
  EXPECT_FALSE(std::filesystem::exists(dataDir() / kAccountsStore) &&
               !Json::parse(readFile(dataDir() / kAccountsStore)).empty());
}

TEST_F(NoCloudTest, ABranchCodeInUseRefusesTheSetUpAndKeepsTheOldRecords) {
  // A branch of that code exists already (a shop that ran with a cloud before).
  select("SELECT 1");
  databases_->execute(db::kPosDb, "INSERT INTO companies (id, name) VALUES (1, 'Old')", Json::array());
  // The old code is in small letters while the form says SDR, so the comparison has to ignore case
  // for this to be refused.
  databases_->execute(db::kPosDb, "INSERT INTO branches (company_id, name, code) VALUES (1, 'Old', 'sdr')",
                      Json::array());
  EXPECT_EQ(messageOf([&] { call("auth.setup", setupArgs()); }), "The branch code SDR is already used.");
  EXPECT_EQ(call("auth.session").at("needsSetup"), true);
  EXPECT_EQ(select("SELECT name FROM companies")[0].at("name"), "Old");
}

TEST_F(NoCloudTest, OnlyASignedInOwnerManagesAccountsAndEveryChangeIsLogged) {
  EXPECT_EQ(status("accounts.list", Json::object()), 403) << "nobody signed in";
  call("auth.setup", setupArgs());

  const Json listed = call("accounts.list");
  ASSERT_EQ(listed.at("accounts").size(), 1u);
  EXPECT_EQ(listed.at("accounts")[0].at("role"), "Admin");
  EXPECT_EQ(listed.at("roles"), Json::parse(R"(["Admin", "Manager", "Cashier"])"));
  // The whole answer is searched as text, so a field with that name would be found at whatever
  // depth it sat.
  EXPECT_EQ(listed.dump().find("hash"), std::string::npos);

  call("accounts.add", Json{{"name", "Sana"}, {"login", "sana"}, {"password", "till-one-1"}, {"confirm", "till-one-1"},
                            {"role", "Cashier"}});
  // SANA becomes sana, which is taken. Like the refused calls after it, this one must leave no
  // line in the log checked at the end.
  EXPECT_EQ(status("accounts.add", Json{{"name", "Sana 2"}, {"login", "SANA"}, {"password", "till-one-1"},
                                         {"confirm", "till-one-1"}, {"role", "Cashier"}}),
            409);
  EXPECT_EQ(status("accounts.update", Json{{"login", "omar@kettles.pk"}, {"disabled", true}}), 409);

  // A cashier signs in, and may not manage accounts.
  call("auth.logout");
  call("auth.login", Json{{"login", "sana"}, {"password", "till-one-1"}});
  EXPECT_EQ(call("auth.session").at("userData").at("role"), "Cashier");
  EXPECT_EQ(status("accounts.list", Json::object()), 403);
  // A cashier must not be able to make herself an owner, even though the account she names is her
  // own.
  EXPECT_EQ(status("accounts.update", Json{{"login", "sana"}, {"owner", true}}), 403);

  // The owner disables her; her next sign-in is refused, and so is her session at a restart.
  call("auth.logout");
  call("auth.login", Json{{"login", "omar@kettles.pk"}, {"password", "kettle-2026"}});
  call("accounts.update", Json{{"login", "sana"}, {"disabled", true}});
  call("auth.logout");
  // This refused sign-in is logged too, and it leaves nobody signed in, so the owner has to sign
  // in again before the reset.
  EXPECT_EQ(messageOf([&] { call("auth.login", Json{{"login", "sana"}, {"password", "till-one-1"}}); }),
            "This account is disabled.");
  call("auth.login", Json{{"login", "omar@kettles.pk"}, {"password", "kettle-2026"}});
  call("accounts.resetPassword", Json{{"login", "sana"}, {"password", "till-two-2"}, {"confirm", "till-two-2"}});

  const Json log = call("audit.list", Json{{"limit", 100}});
  std::vector<std::string> actions;
  for (const Json& row : log.at("rows")) actions.push_back(row.at("action"));
  // The log lists the newest entry first; reversed, it reads in the order of the calls above.
  std::reverse(actions.begin(), actions.end());
  // The set-up alone accounts for the first three entries. The calls refused with 403 or 409 have
  // none, while the sign-in to the disabled account has one.
  EXPECT_EQ(actions, (std::vector<std::string>{"Shop set up", "Account created", "Signed in", "Account created",
                                               "Signed out", "Signed in", "Signed out", "Signed in",
                                               "Account updated", "Signed out", "Sign-in failed", "Signed in",
                                               "Password reset"}));
  // Row 0 is the newest entry, the password reset, and it names the person who did it, not the
  // account it was done to.
  EXPECT_EQ(log.at("rows")[0].at("user"), "Omar Farooq");
}

TEST_F(NoCloudTest, ARestartSignsOutAnAccountDisabledMeanwhile) {
  call("auth.setup", setupArgs());
  call("accounts.add", Json{{"name", "Sana"}, {"login", "sana"}, {"password", "till-one-1"}, {"confirm", "till-one-1"},
                            {"role", "Cashier"}});
  call("auth.logout");
  // She does not sign out again, so a session of hers is still saved when the program restarts.
  call("auth.login", Json{{"login", "sana"}, {"password", "till-one-1"}});
  // The owner disables her at this computer through the file's own service.
  LocalAccounts(*stores_).update("sana", disabledChange(true));
  start();
  // The saved session alone is not enough: the account is looked at again on start, and a disabled
  // one is not signed in.
  EXPECT_EQ(call("auth.session").at("isAuthenticated"), false);
}

TEST_F(NoCloudTest, WaitingAfterFiveWrongPasswordsIsSaidWithoutTheWordsTheLoginScreenMapsToAWrongPassword) {
  call("auth.setup", setupArgs());
  call("auth.logout");
  // All five get the same message, the fifth included, although that one starts the wait.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(messageOf([&] { call("auth.login", Json{{"login", "omar@kettles.pk"}, {"password", "guess-guess"}}); }),
              "Wrong password.");
  }
  // The right password this time, so the refusal can come only from the wait.
  const std::string waiting =
      messageOf([&] { call("auth.login", Json{{"login", "omar@kettles.pk"}, {"password", "kettle-2026"}}); });
  // Only the beginning is compared, since the program runs on its own clock here and the time left
  // at the end of the message can vary.
  EXPECT_EQ(waiting.rfind("Too many failed sign-ins for this login. Try again in ", 0), 0u) << waiting;
  EXPECT_EQ(status("auth.login", Json{{"login", "omar@kettles.pk"}, {"password", "kettle-2026"}}), 429);
  EXPECT_EQ(call("auth.session").at("isAuthenticated"), false);
}

}  // namespace
}  // namespace tradevane::org
