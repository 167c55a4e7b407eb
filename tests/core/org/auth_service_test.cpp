/*
 * Runs the login service against a loopback HTTPS server and a real data folder, checking what it
 * returns, sends, stores and logs. In the fixture, a server handler records every request and
 * answers with whatever reply the test last installed; the test then builds a service, logs in,
 * and inspects the session and auth.json. Services built in one test share nothing but that folder
 * and the log, so a second one stands for a restart. Offline logins are decided by a record that
 * only a successful online login leaves behind, so most offline tests log in online first. The
 * last test leaves the fixture aside and drives the full set of core commands to check the access
 * log.
 */
#include "core/org/auth_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "core/core_commands.h"
#include "core/org/auth_commands.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "platform/http_client.h"
#include "ipc/router.h"
#include "platform/store.h"
#include "support/https_stand_in.h"
#include "support/temp_dir.h"

namespace tradevane::org {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The cloud's answer carries this record, and the tests expect it back unchanged in the login
// result, the session and auth.json.
const Json kUser = Json::parse(R"({"id": 7, "name": "Ana", "email": "ana@shop.pk", "roles": ["cashier"]})");
// TearDown searches each log line for this exact text, so a token used under another value would
// go unnoticed there.
constexpr const char* kToken = "tok-5f1c9e";

// Reads raw bytes, so two calls can be compared to show that a file was not rewritten. A file that
// cannot be opened gives an empty string rather than an error.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cloud on loopback over real TLS, and the session service over a real
// auth.json in a fresh folder.
class AuthTest : public testing::Test {
 protected:
  // The route is registered before the server starts, and the default reply is an accepted login.
  // reply_ is still empty when start() runs, which does no harm because no test body, and so no
  // client, is running yet.
  AuthTest() : cloud_(dir_.path()) {
    cloud_.server().Post("/public/api/login", [this](const httplib::Request& req, httplib::Response& res) {
      cloud_.countRequest();
      Reply reply;
      {
        // The handler runs on a server thread while the test thread may be changing reply_ or
        // reading seen_, so both are touched only under the mutex.
        std::lock_guard lock(mutex_);
        seen_.push_back(req);
        reply = reply_;
      }
      // The copied reply runs after the lock is released. A reply that waits for seconds would
      // otherwise block replyWith() and seen() on the test thread for as long.
      reply(req, res);
    });
    cloud_.start();
    replyWith(200, Json{{"token", kToken}, {"user", kUser}}.dump());
  }

  // Runs after each fixture test over the lines still in log_. The search is for substrings, so
  // with the password "pw" a harmless line that happens to contain "pw" fails too. An empty string
  // is found in every line, so an empty password must not get into passwordsUsed_.
  void TearDown() override {
    // Neither the token nor a password ever reaches the log.
    for (const std::string& line : log_) {
      EXPECT_EQ(line.find(kToken), std::string::npos) << line;
      for (const std::string& password : passwordsUsed_) EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
  }

  using Reply = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Applies to requests that arrive from now on and stays until replaced. Status and body are
  // captured by value, since the handler uses them after this call has returned. An empty body
  // sets no content and so no content type either.
  void replyWith(int status, const std::string& body, const std::string& type = "application/json") {
    std::lock_guard lock(mutex_);
    reply_ = [status, body, type](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (!body.empty()) res.set_content(body, type.c_str());
    };
  }
  // After the delay this is a complete, valid success. A client that waited long enough would log
  // in online, so any other outcome shows that the time limit cut the request off.
  void replyAfter(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    reply_ = [this, delay](const httplib::Request&, httplib::Response& res) {
      cloud_.hold(delay);
      res.set_content(Json{{"token", kToken}, {"user", kUser}}.dump(), "application/json");
    };
  }

  // A service as a fresh start of the program would build it.
  std::unique_ptr<AuthService> start(std::chrono::milliseconds limit = 1500ms, bool trustCloud = true) {
    // Each call gets its own store and HTTP client over the same folder, so a session can pass
    // from one service to the next only through auth.json. The limit here is shorter than the
    // default of 4000 ms, which keeps the no-connection cases quick.
    AuthOptions options;
    options.timeLimit = limit;
    return std::make_unique<AuthService>(newStores(), newHttp(trustCloud), withLog(options));
  }
  // Earlier services of the test may still hold theirs, so none is dropped early.
  platform::StoreService& newStores() { return *stores_.emplace_back(std::make_unique<platform::StoreService>(dataDir())); }
  platform::HttpClient& newHttp(bool trustCloud = true) {
    return *http_.emplace_back(std::make_unique<platform::HttpClient>(
        cloud_.url(), trustCloud ? std::optional(cloud_.caFile()) : std::nullopt));
  }
  // The callback keeps a pointer to the fixture, so a service must not outlive it. Services held
  // as locals of a test body are gone before the fixture is.
  AuthOptions withLog(AuthOptions options) {
    options.log = [this](const std::string& line) { log_.push_back(line); };
    return options;
  }

  Json login(AuthService& auth, const std::string& name, const std::string& password) {
    // Noted before the call so that a login that throws is covered as well. The trimmed form is
    // enough: for " pw 1 " the set holds "pw 1", which is also found in any line containing the
    // untrimmed text.
    passwordsUsed_.insert(trimBlanks(password));
    return auth.login(name, password);
  }
  // The message of a failed login.
  std::string failure(AuthService& auth, const std::string& name, const std::string& password) {
    try {
      login(auth, name, password);
    } catch (const std::exception& e) {
      return e.what();
    }
    // Matches no expected reason, so a login that wrongly succeeds shows up as a readable mismatch
    // in the caller's comparison.
    return "(logged in)";
  }

  // The fixture does not create this folder. A test that writes auth.json by hand before any login
  // has to make it first.
  std::filesystem::path dataDir() const { return dir_.path() / "data"; }
  std::filesystem::path authFile() const { return dataDir() / "auth.json"; }
  Json authFileJson() const { return Json::parse(readFile(authFile())); }
  // Returns a copy taken under the lock, because the server thread may append to the list at any
  // moment.
  std::vector<httplib::Request> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Compares whole lines, so the expected text must match the logged line exactly, emoji and dots
  // included.
  bool logged(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }

  // Members are built in the order declared, and cloud_ is constructed from dir_.path(), so dir_
  // has to stay ahead of it.
  test::TempDir dir_;
  test::HttpsStandIn cloud_;
  std::mutex mutex_;
  Reply reply_;
  std::vector<httplib::Request> seen_;
  // Services keep using the objects handed out by reference. Holding them through unique_ptr keeps
  // their addresses fixed when the vector grows.
  std::vector<std::unique_ptr<platform::StoreService>> stores_;
  std::vector<std::unique_ptr<platform::HttpClient>> http_;
  std::vector<std::string> log_;
  // Only login() and failure() fill this. Tests that go through the router or call the service
  // directly insert their passwords themselves, or TearDown will not look for them.
  std::set<std::string> passwordsUsed_;
};

// ---- normalisation and the credential ------------------------------------------

TEST(AuthNormalisation, TrimsLikeTheBrowserAndLowerCasesTheName) {
  // From one raw input come two results: the login is trimmed and lower-cased, the password only
  // trimmed. Literals are split after some hex escapes because an escape swallows the hex digits
  // that follow it; "\xA0" joined to "ana" would read the first a as part of the number.
  const struct {
    const char* raw;
    const char* login;
    const char* password;
  } cases[] = {
      {"  Ana@Shop.PK\t", "ana@shop.pk", "Ana@Shop.PK"},
      {"\xC2\xA0" "ana@shop.pk" "\xE3\x80\x80", "ana@shop.pk", "ana@shop.pk"},  // no-break and ideographic space
      {"\xEF\xBB\xBF" "x y \n", "x y", "x y"},                                   // byte-order mark, inner blank kept
      {"\xC3\x96MER@X.PK", "\xC3\xB6mer@x.pk", "\xC3\x96MER@X.PK"},              // Ö lower-cased to ö
      {"   ", "", ""},
      {"\xFF" "AB ", "\xFF" "ab", "\xFF" "AB"},  // a stray byte is kept, not a reason to fail
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normaliseLogin(c.raw), c.login) << c.raw;
    EXPECT_EQ(trimBlanks(c.raw), c.password) << c.raw;
  }
}

// Two records made from the same input must differ, so records cannot be compared with each other.
// A match has to be worked out from the salt stored in the record itself.
TEST(OfflineCredential, SaltedArgon2idThatOnlyTheSameNameAndPasswordMatch) {
  const OfflineCredential a = makeOfflineCredential("ana@shop.pk", "secret 1");
  const OfflineCredential b = makeOfflineCredential("ana@shop.pk", "secret 1");
  EXPECT_EQ(a.salt.size(), 32u);  // 16 bytes
  // Written as hex, two characters a byte, so this is a 32-byte hash.
  EXPECT_EQ(a.hash.size(), 64u);
  EXPECT_NE(a.salt, b.salt) << "every record has a fresh salt";
  EXPECT_NE(a.hash, b.hash);
  EXPECT_EQ(a.hash.find("736563726574"), std::string::npos) << "the hex of the password is not in the record";

  const Json record{{"u", a.u}, {"salt", a.salt}, {"hash", a.hash}};
  EXPECT_TRUE(offlineCredentialMatches(record, "ana@shop.pk", "secret 1"));
  EXPECT_FALSE(offlineCredentialMatches(record, "ana@shop.pk", "secret 2"));
  // The matcher does not trim, so one trailing blank is a different password. Callers must
  // normalise the name and password before asking.
  EXPECT_FALSE(offlineCredentialMatches(record, "ana@shop.pk", "secret 1 "));
  EXPECT_FALSE(offlineCredentialMatches(record, "bob@shop.pk", "secret 1"));

  // Well formed in every field, but the salt belongs to the other record, so hashing the right
  // password with it gives a different result.
  Json swappedSalt = record;
  swappedSalt["salt"] = b.salt;
  // Each damaged record must give false and not throw: null, a plain string, a missing salt, a
  // salt that is not hex, a hash or salt one byte short, a salt that is a number, and the swapped
  // salt.
  for (const Json& damaged : {Json(nullptr), Json("x"), Json{{"u", a.u}, {"hash", a.hash}},
                              Json{{"u", a.u}, {"salt", "zz"}, {"hash", a.hash}},
                              Json{{"u", a.u}, {"salt", a.salt}, {"hash", a.hash.substr(2)}},
                              Json{{"u", a.u}, {"salt", a.salt.substr(2)}, {"hash", a.hash}},
                              Json{{"u", a.u}, {"salt", 12}, {"hash", a.hash}}, swappedSalt}) {
    EXPECT_FALSE(offlineCredentialMatches(damaged, "ana@shop.pk", "secret 1")) << damaged.dump();
  }
}

// ---- online ------------------------------------------------------------------------

TEST_F(AuthTest, OnlineSuccessStoresTokenUserAndAFreshCredential) {
  auto auth = start();
  // The outer blanks go and the inner one stays, so the cloud should see "pw 1" and a name in
  // lower case.
  const Json result = login(*auth, "  Ana@Shop.PK ", " pw 1 ");
  EXPECT_EQ(result, Json({{"token", kToken}, {"user", kUser}, {"message", "Online success"}}));

  // The cloud got the normalised name and password, as JSON, over POST.
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].get_header_value("Accept"), "application/json");
  EXPECT_EQ(Json::parse(requests[0].body), Json({{"login", "ana@shop.pk"}, {"password", "pw 1"}}));

  const Session session = auth->session();
  EXPECT_EQ(session.authToken, kToken);
  EXPECT_EQ(session.userData, kUser);
  EXPECT_TRUE(session.isAuthenticated());
  EXPECT_FALSE(session.isOfflineMode);
  EXPECT_TRUE(logged("📡 Attempting Cloud Auth..."));

  // Saved at once, readable by its owner only, the password nowhere.
  const std::string text = readFile(authFile());
  EXPECT_EQ(text.find("pw 1"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(authFile().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
  // owner and nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  const Json stored = Json::parse(text);
  EXPECT_EQ(stored.at("authToken"), kToken);
  EXPECT_EQ(stored.at("userData"), kUser);
  const Json creds = stored.at("offline_creds");
  EXPECT_EQ(creds.at("u"), "ana@shop.pk");
  EXPECT_TRUE(offlineCredentialMatches(creds, "ana@shop.pk", "pw 1"));

  // The next online login replaces the record with a fresh salt.
  login(*auth, "ana@shop.pk", "pw 1");
  const Json again = authFileJson().at("offline_creds");
  EXPECT_NE(again.at("salt"), creds.at("salt"));
  EXPECT_TRUE(offlineCredentialMatches(again, "ana@shop.pk", "pw 1"));
}

// A matching offline record is in place throughout. If a refusal fell back to it, failure() would
// return "(logged in)" instead of the reason, so the text comparison also rules out the fallback.
TEST_F(AuthTest, RefusalsFailWithTheServersReasonAndNeverFallBackOffline) {
  auto auth = start();
  login(*auth, "ana@shop.pk", "pw");  // leaves a matching offline record
  auth->logout();
  // Taken after the log-out, which itself changes the file, so that only the refusals lie between
  // the two readings.
  const std::string before = readFile(authFile());

  // The server's words are used only when the body parses as an object with a non-empty message.
  // An empty body, HTML, an empty message, a missing one or an array all give the general text.
  const struct {
    int status;
    std::string body;
    std::string type;
    std::string reason;
  } cases[] = {
      {401, R"({"message":"Password does not match"})", "application/json", "Password does not match"},
      {500, "", "application/json", "Invalid Credentials"},
      {403, "<html>Forbidden</html>", "text/html", "Invalid Credentials"},
      {401, R"({"message":"No such user"})", "text/plain", "No such user"},  // JSON even when not labelled so
      {400, R"({"message":""})", "application/json", "Invalid Credentials"},
      {401, R"({"error":"nope"})", "application/json", "Invalid Credentials"},
      {401, R"(["match"])", "application/json", "Invalid Credentials"},
      // Redirects are not followed: the login was not accepted.
      {302, "", "", "Invalid Credentials"},
  };
  for (const auto& c : cases) {
    // A redirect needs a Location header, which replyWith() cannot set. The reply is installed
    // directly here, so the mutex has to be taken by hand.
    if (c.status == 302) {
      std::lock_guard lock(mutex_);
      reply_ = [](const httplib::Request&, httplib::Response& res) { res.set_redirect("https://elsewhere.example/", 302); };
    } else {
      replyWith(c.status, c.body, c.type);
    }
    EXPECT_EQ(failure(*auth, "ana@shop.pk", "pw"), c.reason) << c.status << " " << c.body;
    EXPECT_FALSE(auth->session().isAuthenticated());
  }
  EXPECT_EQ(readFile(authFile()), before) << "a refusal writes nothing";
}

TEST_F(AuthTest, AcceptedLoginWithoutTokenOrUserStoresNothing) {
  auto auth = start();
  // In turn: a body that is not JSON, a user without a token, a token without a user, and a token
  // of the wrong type. Status 200 alone is not enough for a session.
  for (const std::string& body : {std::string("not json"), std::string(R"({"user":{"id":1}})"),
                                 std::string(R"({"token":"t"})"), std::string(R"({"token":5,"user":{}})")}) {
    replyWith(200, body);
    const std::string reason = failure(*auth, "ana@shop.pk", "pw");
    EXPECT_EQ(reason, "The cloud server accepted the login but sent no token or user record.") << body;
    EXPECT_FALSE(auth->session().isAuthenticated());
  }
  // Either outcome is accepted: no file was made, or one exists that holds no token.
  EXPECT_TRUE(!std::filesystem::exists(authFile()) || !authFileJson().contains("authToken"));
}

// ---- no connection and the offline check -------------------------------------------

TEST_F(AuthTest, EveryKindOfNoConnectionLetsTheOfflineRecordDecide) {
  {
    // There is no log-out here, so token and user stay in auth.json. That is why the offline
    // result further down can return both.
    auto online = start();
    login(*online, "ana@shop.pk", "pw");
  }
  // The order matters: stopping the cloud is not undone, so that cause comes last. The two
  // refusals are treated as lost connections because their messages mention a request or, in
  // capitals, a fetch; other refusals fail with their reason.
  const struct {
    const char* name;
    std::function<void()> arrange;
    bool trustCloud;
    std::chrono::milliseconds limit;
  } causes[] = {
      {"cloud slower than the limit", [this] { replyAfter(5s); }, true, 300ms},
      {"certificate not trusted", [] {}, false, 1500ms},
      {"refusal speaking of the request", [this] { replyWith(429, R"({"message":"Too many requests"})"); }, true, 1500ms},
      {"refusal speaking of fetching", [this] { replyWith(503, R"({"message":"Upstream FETCH failed"})"); }, true, 1500ms},
      {"cloud gone", [this] { cloud_.stop(); }, true, 1500ms},
  };
  for (const auto& cause : causes) {
    cause.arrange();
    auto auth = start(cause.limit, cause.trustCloud);
    const auto began = Clock::now();
    const Json result = login(*auth, "ana@shop.pk", "pw");
    // This bound bites for the slow cloud: its answer comes after 5 s, so finishing within 4.5 s
    // means the login did not wait for it.
    EXPECT_LT(Clock::now() - began, 4500ms) << cause.name << ": answered before the cloud did";
    EXPECT_EQ(result, Json({{"message", "Offline success"}, {"user", kUser}, {"token", kToken}})) << cause.name;
    const Session session = auth->session();
    EXPECT_TRUE(session.isOfflineMode) << cause.name;
    EXPECT_EQ(session.authToken, kToken) << "the stored token is reused";
    EXPECT_EQ(session.userData, kUser);
  }
}

// The third argument of login() carries the PC's own view that it is offline. It changes how a
// failure is handled but does not skip the cloud.
TEST_F(AuthTest, AFailureWhileThePcReportsItselfOfflineLetsTheOfflineRecordDecide) {
  auto auth = start();
  login(*auth, "ana@shop.pk", "pw");
  auth->logout();

  // The same refusal fails plainly online and goes to the offline check offline.
  replyWith(401, R"({"message":"Password does not match"})");
  EXPECT_EQ(failure(*auth, "ana@shop.pk", "pw"), "Password does not match");
  passwordsUsed_.insert("pw");
  // The same 401 as before now leads to the offline check. The result holds only a message,
  // because the log-out removed the stored token and user.
  EXPECT_EQ(auth->login("ana@shop.pk", "pw", true), Json({{"message", "Offline success"}}));
  EXPECT_TRUE(auth->session().isOfflineMode);
  auth->logout();
  try {
    auth->login("ana@shop.pk", "other", true);
    ADD_FAILURE() << "a wrong password logged in offline";
  } catch (const LoginError& e) {
    EXPECT_STREQ(e.what(), "Wrong password for offline login.");
  }

  // A cloud that still answers yes is an online login, whatever the PC says.
  replyWith(200, Json{{"token", kToken}, {"user", kUser}}.dump());
  // The cloud is asked even with the flag set, and its acceptance outranks the flag.
  EXPECT_EQ(auth->login("ana@shop.pk", "pw", true).at("message"), "Online success");
  EXPECT_FALSE(auth->session().isOfflineMode);

  // The command takes the page's reading as "offline".
  ipc::Router router;
  // The new store reads the same folder, so the commands find the offline record that the service
  // above saved.
  registerAuthCommands(router, newStores(), newHttp(), withLog({}));
  replyWith(401, R"({"message":"Password does not match"})");
  EXPECT_EQ(router.call("auth.login", {{"login", "ana@shop.pk"}, {"password", "pw"}, {"offline", true}}).at("message"),
            "Offline success");
  // The failure keeps its LoginError type through the router.
  EXPECT_THROW(router.call("auth.login", {{"login", "ana@shop.pk"}, {"password", "pw"}, {"offline", false}}),
               LoginError);
}

// start() would set a shorter limit, so the service is built directly from untouched options. With
// no record in the folder, the aborted request ends in the offline check's own message.
TEST_F(AuthTest, TheDefaultLimitAbortsASlowCloudAtFourSeconds) {
  EXPECT_EQ(AuthOptions{}.timeLimit, 4000ms);
  replyAfter(5s);
  AuthService auth(newStores(), newHttp(), withLog({}));

  const auto began = Clock::now();
  EXPECT_EQ(failure(auth, "ana@shop.pk", "pw"), "No internet and no offline record found on this PC.");
  const auto took = Clock::now() - began;
  // The lower bound, with 100 ms of slack, shows that the request really ran up to the limit and
  // did not fail early for another reason.
  EXPECT_GE(took, 3900ms);
  EXPECT_LT(took, 4900ms) << "aborted before the cloud's answer at 5 s";
}

TEST_F(AuthTest, OfflineCheckWithoutRecordWithAnotherNameAndWithAWrongPassword) {
  {
    // The log-out leaves the offline record alone in the file, and the scope ends this service
    // before the offline one starts.
    auto online = start();
    login(*online, "ana@shop.pk", "pw");
    online->logout();
  }
  cloud_.stop();
  auto auth = start();
  const std::string stored = readFile(authFile());
  // The right password under another name gives the same message as a wrong password, so the
  // answer does not tell which of the two was wrong.
  EXPECT_EQ(failure(*auth, "bob@shop.pk", "pw"), "Wrong password for offline login.");
  EXPECT_EQ(failure(*auth, "ana@shop.pk", "PW"), "Wrong password for offline login.");
  // Only outer blanks are trimmed; a blank inside makes another password.
  EXPECT_EQ(failure(*auth, "ana@shop.pk", "p w"), "Wrong password for offline login.");
  EXPECT_FALSE(auth->session().isAuthenticated());
  EXPECT_EQ(readFile(authFile()), stored);

  // Another PC (an empty data folder) has no record at all.
  std::filesystem::remove(authFile());
  auto fresh = start();
  EXPECT_EQ(failure(*fresh, "ana@shop.pk", "pw"), "No internet and no offline record found on this PC.");
  EXPECT_FALSE(fresh->session().isAuthenticated());
}

// With no stored token to reuse, the service makes up a session: a fixed placeholder token and a
// user whose email is the normalised login. It lives in memory only, so it must not reach
// auth.json.
TEST_F(AuthTest, OfflineLoginAfterLogoutUsesTheOfflineSessionAndUserRecord) {
  auto auth = start();
  login(*auth, "ana@shop.pk", "pw 1");
  auth->logout();
  EXPECT_FALSE(auth->session().isAuthenticated());
  const Json afterLogout = authFileJson();
  EXPECT_FALSE(afterLogout.contains("authToken"));
  EXPECT_FALSE(afterLogout.contains("userData"));
  ASSERT_TRUE(afterLogout.contains("offline_creds")) << "the credential survives log-out";

  cloud_.stop();
  // Blanks and capitals are normalised the same way offline.
  const Json result = login(*auth, " \tANA@shop.PK  ", "pw 1 ");
  // No token or user is returned here, unlike an offline login that still finds a stored session.
  // Callers have to read those from the session.
  EXPECT_EQ(result, Json({{"message", "Offline success"}}));
  const Session session = auth->session();
  EXPECT_EQ(session.authToken, "offline_session");
  EXPECT_EQ(session.userData, Json({{"name", "Offline User"}, {"email", "ana@shop.pk"}}));
  EXPECT_TRUE(session.isAuthenticated());
  EXPECT_TRUE(session.isOfflineMode);
  std::this_thread::sleep_for(250ms);  // past any automatic save
  EXPECT_EQ(authFileJson(), afterLogout) << "an offline login writes nothing";

  // Nothing was stored, so the next start is logged out.
  auto restarted = start();
  EXPECT_FALSE(restarted->session().isAuthenticated());
}

// ---- the session across restarts ------------------------------------------------------

TEST_F(AuthTest, ARestartRestoresTheSessionAndLogoutEndsIt) {
  {
    auto first = start();
    EXPECT_FALSE(first->session().isAuthenticated());
    login(*first, "ana@shop.pk", "pw");
  }
  auto second = start();
  Session session = second->session();
  EXPECT_EQ(session.authToken, kToken);
  EXPECT_EQ(session.userData, kUser);
  EXPECT_FALSE(session.isOfflineMode);

  // An offline login that reused the stored token comes back online-mode.
  cloud_.stop();
  // The first service's token is still stored, so it is reused. The offline mode itself is not
  // saved, which is why the third service comes back in online mode.
  login(*second, "ana@shop.pk", "pw");
  EXPECT_TRUE(second->session().isOfflineMode);
  auto third = start();
  EXPECT_FALSE(third->session().isOfflineMode);
  EXPECT_EQ(third->session().authToken, kToken);

  third->logout();
  EXPECT_FALSE(third->session().isAuthenticated());
  EXPECT_FALSE(start()->session().isAuthenticated());
  // Starts with no file and after a log-out were both made above, and neither counts as an error.
  // The line is logged for a file that cannot be read, as the next test shows.
  EXPECT_FALSE(logged("Init: No active session found."));
}

// Here readable means that the file parses as a JSON object. An object with a missing or wrongly
// typed field starts logged out just the same, but without the log line.
TEST_F(AuthTest, AnUnreadableStoreStartsLoggedOut) {
  const struct {
    const char* name;
    std::string content;
    bool readable;
  } cases[] = {
      {"not JSON", "{\"authToken\": ", false},
      {"not an object", "[1, 2]", false},
      {"token without user", Json{{"authToken", kToken}}.dump(), true},
      {"user without token", Json{{"userData", kUser}}.dump(), true},
      {"token of the wrong type", Json{{"authToken", 12}, {"userData", kUser}}.dump(), true},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(dataDir());
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the service starts.
    std::ofstream(authFile()) << c.content;
    // Without this, a line left by an earlier case would satisfy the check for this one.
    log_.clear();
    auto auth = start();
    EXPECT_FALSE(auth->session().isAuthenticated()) << c.name;
    EXPECT_EQ(logged("Init: No active session found."), !c.readable) << c.name;
  }
  // A damaged file refuses a login with the store's reason rather than overwriting it.
  std::ofstream(authFile()) << "{\"authToken\": \"tok-5f1c";  // cut short inside the token
  log_.clear();
  auto auth = start();
  // The cloud accepts this login; it is saving the session that fails, and the caller gets the
  // store's message.
  EXPECT_EQ(failure(*auth, "ana@shop.pk", "pw"), "The session file auth.json cannot be read.");
  EXPECT_EQ(readFile(authFile()), "{\"authToken\": \"tok-5f1c");
  // TearDown looks for the whole token and would miss this shortened piece, so it is searched for
  // separately.
  for (const std::string& line : log_) EXPECT_EQ(line.find("tok-5f1c"), std::string::npos) << line;
}

// ---- the commands ------------------------------------------------------------------------

TEST_F(AuthTest, CommandsAnswerTheSessionAndTheLoginResult) {
  ipc::Router router;
  registerAuthCommands(router, newStores(), newHttp(), withLog({}));

  // With a cloud address the flow is the cloud's: no local set-up is offered.
  const Json loggedOut{{"authToken", nullptr}, {"userData", nullptr}, {"isAuthenticated", false},
                       {"isOfflineMode", false}, {"mode", "cloud"},     {"needsSetup", false}};
  // Token and user are present as null rather than left out, so the answer has the same fields in
  // either state.
  EXPECT_EQ(router.call("auth.session", Json::object()), loggedOut);

  passwordsUsed_.insert("pw");
  EXPECT_EQ(router.call("auth.login", {{"login", "Ana@shop.pk"}, {"password", "pw"}}).at("message"), "Online success");
  EXPECT_EQ(router.call("auth.session", Json::object()),
            Json({{"authToken", kToken},
                  {"userData", kUser},
                  {"isAuthenticated", true},
                  {"isOfflineMode", false},
                  {"mode", "cloud"},
                  {"needsSetup", false}}));

  replyWith(401, R"({"message":"Password does not match"})");
  try {
    router.call("auth.login", {{"login", "ana@shop.pk"}, {"password", "pw"}});
    ADD_FAILURE() << "a refused login answered";
  } catch (const ipc::CommandError& e) {
    EXPECT_STREQ(e.what(), "Password does not match");
    EXPECT_EQ(e.status(), 401);
  }
  // A missing password is reported as a command error too.
  EXPECT_THROW(router.call("auth.login", {{"login", "ana@shop.pk"}}), ipc::CommandError);

  // Log-out answers with the session as it stands afterwards, in the same form as auth.session.
  EXPECT_EQ(router.call("auth.logout", Json::object()), loggedOut);
  EXPECT_EQ(router.call("auth.session", Json::object()), loggedOut);
}

// The cases build on one another. The first three need a folder without an offline record, the
// fourth creates one, and the fifth stops the cloud and is judged against it.
TEST_F(AuthTest, FailedLoginsAnswerUnauthorisedWithTheirReason) {
  ipc::Router router;
  registerAuthCommands(router, newStores(), newHttp(), withLog({}));
  passwordsUsed_.insert("pw");
  passwordsUsed_.insert("PW");
  const Json ana{{"login", "ana@shop.pk"}, {"password", "pw"}};
  const struct {
    const char* name;
    std::function<void()> arrange;
    Json args;
    // The command's own status, not the cloud's: a cloud 503 that ends in a failed offline check
    // is 401, while an accepted login with an unusable body is 502.
    int status;
    const char* message;
  } cases[] = {
      {"refused by the cloud", [this] { replyWith(401, R"({"message":"Password does not match"})"); }, ana, 401,
       "Password does not match"},
      {"accepted without a session", [this] { replyWith(200, "not json"); }, ana, 502,
       "The cloud server accepted the login but sent no token or user record."},
      {"no connection, no offline record", [this] { replyWith(503, R"({"message":"request failed"})"); }, ana, 401,
       "No internet and no offline record found on this PC."},
      {"online login leaves a record", [this] { replyWith(200, Json{{"token", kToken}, {"user", kUser}}.dump()); }, ana,
       200, nullptr},
      {"offline with a wrong password", [this] { cloud_.stop(); }, {{"login", "ana@shop.pk"}, {"password", "PW"}}, 401,
       "Wrong password for offline login."},
  };
  for (const auto& c : cases) {
    c.arrange();
    try {
      router.call("auth.login", c.args);
      EXPECT_EQ(c.status, 200) << c.name << ": logged in";
    } catch (const ipc::CommandError& e) {
      EXPECT_EQ(e.status(), c.status) << c.name;
      // EXPECT_STREQ needs something to compare when a case that should succeed throws, so the
      // null message is replaced by a text.
      EXPECT_STREQ(e.what(), c.message ? c.message : "(logged in)") << c.name;
    }
  }
}

TEST_F(AuthTest, TheStoreCommandsCannotReachTheSessionFile) {
  platform::StoreService& stores = newStores();
  ipc::Router router;
  platform::registerStoreCommands(router, stores);
  registerAuthCommands(router, stores, newHttp(), withLog({}));

  // Planting an offline credential (or reading the token) through the store is refused...
  for (const char* command : {"store.load", "store.get_store", "store.get", "store.set"}) {
    try {
      // The leading "./" makes the path differ from the plain file name, so a refusal that
      // compared only the raw text would let it through. All four commands get the same arguments.
      router.call(command, {{"path", "./auth.json"}, {"key", "offline_creds"}, {"value", {{"u", "eve"}}}});
      ADD_FAILURE() << command << " reached auth.json";
    } catch (const ipc::CommandError& e) {
      EXPECT_EQ(e.status(), 403) << command;
    }
  }
  // ...while the service itself keeps its session there.
  passwordsUsed_.insert("pw");
  EXPECT_EQ(router.call("auth.login", {{"login", "ana@shop.pk"}, {"password", "pw"}}).at("message"), "Online success");
  EXPECT_EQ(authFileJson().at("authToken"), kToken);
  EXPECT_EQ(router.call("store.load", {{"path", "settings.json"}}), "settings.json") << "other stores stay open";
}

// ---- the access log ------------------------------------------------------------

// Wired as the program wires it: the sign-in and sign-out land in audit_logs
// with the session user's name, and party changes made in between name them.
TEST(AuthAccessLogTest, SignInAndSignOutAreLoggedWithTheUsersName) {
  // The router is declared after the databases, stores and client it works with, so it is
  // destroyed before them.
  test::TempDir dir;
  test::HttpsStandIn cloud(dir.path());
  cloud.server().Post("/public/api/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Json{{"token", kToken}, {"user", kUser}}.dump(), "application/json");
  });
  cloud.start();
  db::DatabaseService databases(dir.path() / "data");
  // The schema has to be known before the first command that writes to the database.
  databases.registerMigrations(db::kPosDb, db::posMigrations());
  platform::StoreService stores(dir.path() / "data");
  platform::HttpClient http(cloud.url(), cloud.caFile());
  ipc::Router router;
  core::CoreContext context{databases, &stores, &http};
  core::registerCoreCommands(router, context);

  router.call("auth.login", Json{{"login", "ana@shop.pk"}, {"password", "pw-1"}});
  router.call("parties.save", Json{{"party", {{"name", "Bilal"}, {"email", "b@x.pk"}, {"types", {"customer"}}}}});
  router.call("auth.logout", Json::object());

  const Json page = router.call("audit.list", Json::object());
  // An assertion that stops the test, because the rows are indexed next.
  ASSERT_EQ(page.at("total"), 3) << page.dump();
  const Json& rows = page.at("rows");  // newest first
  EXPECT_EQ(rows[0].at("action"), "Signed out");
  // Log-out ends the session, so the name for this row has to be read before the session is
  // cleared.
  EXPECT_EQ(rows[0].at("user"), "Ana");
  EXPECT_EQ(rows[1].at("action"), "Party created");
  EXPECT_EQ(rows[1].at("user"), "Ana");
  EXPECT_EQ(rows[1].at("table_name"), "users");
  EXPECT_EQ(rows[2].at("action"), "Signed in");
  EXPECT_EQ(rows[2].at("user"), "Ana");
  // Nineteen characters is the length of a date and time to the second, such as "2000-01-31
  // 09:05:00".
  EXPECT_EQ(rows[2].at("time").get<std::string>().size(), 19u);
  // The search ignores case: "signed" finds "Signed in" and "Signed out" but not "Party created",
  // giving 2 of the 3 rows.
  EXPECT_EQ(router.call("audit.list", Json{{"search", "signed"}}).at("total"), 2);
  // The viewer's old host command is not offered.
  try {
    router.call("rust_get_audit_logs", Json::object());
    ADD_FAILURE() << "rust_get_audit_logs answered";
  } catch (const ipc::CommandError& e) {
    // A name that no command was registered under answers 404.
    EXPECT_EQ(e.status(), 404);
  }
}

}  // namespace
}  // namespace tradevane::org
