/*
 * Signs people in to the program, either through a cloud server or against accounts kept on this
 * computer, and holds the one current session. Whether a cloud address is configured picks the
 * path: with one, the login goes over HTTP and falls back to a saved password hash when the cloud
 * cannot serve it; without one, the local accounts decide. The public calls that touch the session
 * take mutex_ and first restore what the last run saved, so the helpers below them expect the lock
 * to be held. Sign-ins write the store before session_ changes, except the offline login, which
 * changes memory alone. Sign-in and account events go to an optional handler, while the first
 * set-up writes its own log rows inside its database transaction.
 */
#include "core/org/auth_service.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cwctype>
#include <iostream>
#include <locale.h>
#include <vector>

#include <sodium.h>

#include "common/text.h"
#include "core/org/audit_log.h"
#include "core/org/company_service.h"
#include "db/database_service.h"
#include "platform/http_client.h"
#include "platform/store.h"

namespace tradevane::org {

namespace {

constexpr const char* kTokenKey = "authToken";
constexpr const char* kUserKey = "userData";
// Logout and a dropped session erase the two keys above but leave this one, which is why an
// offline login still works after signing out.
constexpr const char* kCredsKey = "offline_creds";
constexpr std::chrono::milliseconds kAutoSaveDelay{100};
// Stored hashes of another length are refused by offlineCredentialMatches, so changing this makes
// every saved offline record unusable until the next online login.
constexpr std::size_t kHashBytes = 32;

// ---- text -----------------------------------------------------------------

char32_t lowerCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(std::tolower(static_cast<int>(cp)));
  // Non-ASCII names (Ö, Ç, ...) need the Unicode tables of a UTF-8 locale.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // Without the locale a non-ASCII letter stays as typed, so logins that differ only in the case
  // of such a letter no longer compare equal.
  if (!utf8) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
}

// Lowers only `text`; `word` must already be lower case or it is not found. "Failed to Fetch"
// contains "fetch", but searching for "Fetch" would fail.
bool containsNoCase(const std::string& text, const std::string& word) {
  std::string lowered(text.size(), '\0');
  std::transform(text.begin(), text.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered.find(word) != std::string::npos;
}

// ---- hashing ----------------------------------------------------------------

void ensureSodium() {
  // sodium_init() returns 0 the first time and 1 when already started, so calling this before each
  // use is harmless; only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("the password hashing library could not start");
}

// Argon2id with the interactive limits: a fraction of a second per login,
// far too slow to guess a password from a copied auth.json in bulk.
std::array<unsigned char, kHashBytes> hashPassword(const std::string& password, const unsigned char* salt) {
  std::array<unsigned char, kHashBytes> out{};
  // Reads exactly crypto_pwhash_SALTBYTES bytes from `salt`, so callers must supply that many. The
  // limits and the algorithm are not saved with the hash: changing them here makes existing
  // offline records stop matching.
  if (crypto_pwhash(out.data(), out.size(), password.data(), password.size(), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                    crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("not enough memory to check the password");
  }
  return out;
}

// A missing value, a JSON null and a non-string all come back as an empty string, so callers test
// one case only.
std::string textOf(const std::optional<Json>& value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The session record of a local account: what the screens and the access log read.
Json localUser(const Account& account) {
  // The "local" flag is what isLocalUser() looks for after a restart, and "login" is the key by
  // which the account is found again.
  return Json{{"name", account.name}, {"email", account.login}, {"login", account.login},
              {"role", account.role},  {"owner", account.owner},  {"local", true}};
}

std::string loginOf(const Json& user) {
  // For anything but an object both iterators are end(), so the result is empty instead of an
  // exception.
  auto it = user.is_object() ? user.find("login") : user.end();
  return it != user.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isLocalUser(const Json& user) {
  auto it = user.is_object() ? user.find("local") : user.end();
  // Only a boolean true counts; a record without the field is treated as a cloud user.
  return it != user.end() && it->is_boolean() && it->get<bool>();
}

std::string randomToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // 32 random bytes give 64 hex digits after the prefix. Nothing here reads the prefix back; a
  // local session is recognised by its user record.
  return "local-" + text::toHex(bytes, sizeof bytes);
}

std::string seconds(std::chrono::seconds wait) {
  const auto count = wait.count();
  return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

}  // namespace

std::string normaliseLogin(const std::string& login) {
  const std::string trimmed = trimBlanks(login);
  std::string out;
  out.reserve(trimmed.size());
  for (std::size_t pos = 0; pos < trimmed.size();) {
    auto [cp, length] = text::decodeAt(trimmed, pos);
    if (length == 0) {  // not UTF-8: keep the byte as it is
      out += trimmed[pos++];
      continue;
    }
    // The lower-case form can take a different number of bytes, so the result is built separately
    // while `pos` advances by the length of the source character.
    text::appendUtf8(lowerCodePoint(cp), out);
    pos += length;
  }
  return out;
}

// Both inputs must be prepared as login() does it, since the check later hashes the same form. A
// fresh salt each time means the same password gives a different record at every online login.
OfflineCredential makeOfflineCredential(const std::string& normalisedLogin, const std::string& normalisedPassword) {
  ensureSodium();
  std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
  randombytes_buf(salt.data(), salt.size());
  const auto hash = hashPassword(normalisedPassword, salt.data());
  return {normalisedLogin, text::toHex(salt.data(), salt.size()), text::toHex(hash.data(), hash.size())};
}

bool offlineCredentialMatches(const Json& record, const std::string& normalisedLogin,
                              const std::string& normalisedPassword) {
  // The record comes from a file, so a wrong shape counts as no match instead of raising an error.
  if (!record.is_object()) return false;
  const auto field = [&](const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
  };
  const auto u = field("u");
  // The login is compared first, which spares the slow hash when the record belongs to someone
  // else.
  if (!u || *u != normalisedLogin) return false;
  const auto salt = text::fromHex(field("salt").value_or(""));
  const auto expected = text::fromHex(field("hash").value_or(""));
  // The sizes must be checked before going on: hashPassword() reads a fixed number of salt bytes
  // and the comparison reads kHashBytes from `expected`. A missing field ends here as well.
  if (!salt || salt->size() != crypto_pwhash_SALTBYTES || !expected || expected->size() != kHashBytes) return false;
  ensureSodium();
  const auto actual = hashPassword(normalisedPassword, salt->data());
  // sodium_memcmp takes the same time wherever the bytes differ, unlike a plain comparison.
  return sodium_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

// accounts_ is built from options_.now, and members initialise in the order the class declares
// them, so options_ must stay declared before accounts_.
AuthService::AuthService(platform::StoreService& stores, const platform::HttpClient& http, AuthOptions options)
    : stores_(stores), http_(http), options_(std::move(options)), accounts_(stores, options_.now) {
  ensureSodium();
  // Otherwise any caller of the store commands could read the token or plant
  // an offline credential of its own choosing.
  stores_.reserve(kAuthStore);
}

void AuthService::logLine(const std::string& line) const {
  if (options_.log) {
    options_.log(line);
  } else {
    std::cerr << line << std::endl;
  }
}

// Throws when the store cannot be loaded; login() turns that into its own message and
// restoreLocked() starts signed out.
std::shared_ptr<platform::KeyValueStore> AuthService::openStore() {
  platform::StoreOptions storeOptions;
  storeOptions.autoSave = kAutoSaveDelay;
  return stores_.load(kAuthStore, storeOptions);
}

// Expects mutex_ to be held. It runs on first use, not in the constructor.
void AuthService::restoreLocked() {
  if (restored_) return;
  // Set before the work, so a failed read is not retried and cannot later replace a session begun
  // in the meantime.
  restored_ = true;
  try {
    auto store = openStore();
    const std::optional<Json> token = store->get(kTokenKey);
    const std::optional<Json> user = store->get(kUserKey);
    if (token && token->is_string() && !token->get<std::string>().empty() && user && !user->is_null()) {
      if (!isLocalUser(*user)) {
        // A cloud session is taken back as saved, without asking the server.
        session_ = Session{token->get<std::string>(), *user, false};
      } else if (!cloudConfigured()) {
        // A local session holds only while its account does: a disabled or
        // removed account is signed out at the next start.
        const auto account = accounts_.find(loginOf(*user));
        // The user record is rebuilt from the account, so a name or role changed since the last
        // run shows up here.
        if (account && !account->disabled) session_ = Session{token->get<std::string>(), localUser(*account), false};
      }
      // Reached without a session when a local record meets a configured cloud address, or when
      // its account is gone or disabled. Erasing both keys keeps the stale pair from being
      // considered again.
      if (!session_.isAuthenticated()) {
        store->erase(kTokenKey);
        store->erase(kUserKey);
        store->save();
      }
    }
  } catch (const std::exception&) {
    // The reason is not logged: a parser's message may quote the file, token included.
    logLine("Init: No active session found.");
  }
}

// Asked afresh each time; an address of blanks alone counts as none and selects the local
// accounts.
bool AuthService::cloudConfigured() const { return !text::trim(http_.cloudUrl()).empty(); }

Session AuthService::session() {
  std::lock_guard lock(mutex_);
  restoreLocked();
  // mode and needsSetup are worked out on the copy at each call, so session_ itself never carries
  // a stale answer.
  Session out = session_;
  out.mode = cloudConfigured() ? "cloud" : "local";
  if (!cloudConfigured()) {
    try {
      out.needsSetup = accounts_.empty();
    } catch (const std::exception& e) {
      // An unreadable accounts file is not a new shop: the login card stays
      // and sign-ins say what is wrong.
      logLine(std::string("Accounts unreadable: ") + e.what());
    }
  }
  return out;
}

Json AuthService::login(const std::string& rawLogin, const std::string& rawPassword, bool deviceOffline) {
  const std::string name = normaliseLogin(rawLogin);
  const std::string password = trimBlanks(rawPassword);

  // Held through the HTTP request and the password hashing, so other calls on this service can
  // wait as long as the request's time limit or more.
  std::lock_guard lock(mutex_);
  restoreLocked();
  // Without a cloud address the offline record plays no part: local accounts have their own
  // passwords.
  if (!cloudConfigured()) return localLogin(name, password);
  std::shared_ptr<platform::KeyValueStore> store;
  try {
    store = openStore();
  } catch (const std::exception&) {
    // Refused rather than overwritten: the file may still hold the offline record.
    throw std::runtime_error("The session file auth.json cannot be read.");
  }
  const std::optional<Json> creds = store->get(kCredsKey);

  logLine("📡 Attempting Cloud Auth...");
  platform::FetchRequest request;
  std::string base = http_.cloudUrl();
  while (!base.empty() && base.back() == '/') base.pop_back();
  request.url = base + kLoginPath;
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  // The cloud gets the same normalised login and trimmed password that are hashed for offline use,
  // so both checks accept the same typing.
  request.body = Json{{"login", name}, {"password", password}}.dump();
  request.timeout = options_.timeLimit;

  std::string reason;
  bool noConnection = false;
  try {
    const platform::FetchResponse response = http_.fetch(request);
    if (response.ok()) {
      // Parsing without exceptions yields a discarded value for a broken body; that is not an
      // object, so onlineSuccess() answers 502.
      Json result = onlineSuccess(*store, Json::parse(response.body, nullptr, false), name, password);
      announce("Signed in", session_.userData);
      return result;
    }
    // Any other status, redirects included (they are not followed), is a
    // refusal; its reason is the body's message when there is one.
    const Json body = Json::parse(response.body, nullptr, false);
    const auto message = body.is_object() ? body.find("message") : body.end();
    reason = body.is_object() && message != body.end() && message->is_string() && !message->get<std::string>().empty()
                 ? message->get<std::string>()
                 : "Invalid Credentials";
  } catch (const platform::FetchAborted& e) {
    noConnection = true;
    reason = e.what();
  } catch (const platform::FetchFailed& e) {
    // Name resolution, connection, TLS and protocol failures: the cloud was not reached.
    noConnection = true;
    reason = e.what();
  } catch (const platform::FetchRefused& e) {
    // A refused fetch does not by itself count as a lost connection; the wording of its reason can
    // still make it one below.
    reason = e.what();
  }
  // A reason that speaks of the request or the fetch also means the cloud
  // could not serve this login, whoever wrote it; so does any failure while
  // the PC reports itself offline.
  if (!noConnection) {
    // With the PC online, "Invalid Credentials" contains neither word and stays a refusal; the
    // same answer with deviceOffline set goes on to the offline record.
    noConnection = deviceOffline || containsNoCase(reason, "request") || containsNoCase(reason, "fetch");
  }
  // A cloud that was reached and said no has the last word: the old password in the offline record
  // is not tried.
  if (!noConnection) throw LoginError(reason);
  logLine("Cloud Auth unavailable, checking the offline record: " + reason);
  Json result = offlineLogin(*store, creds, name, password);
  announce("Signed in", session_.userData);
  return result;
}

Json AuthService::onlineSuccess(platform::KeyValueStore& store, const Json& body, const std::string& login,
                                const std::string& password) {
  const auto token = body.is_object() ? body.find("token") : body.end();
  const auto user = body.is_object() ? body.find("user") : body.end();
  // The is_object() test must come first, because the iterators mean nothing for other kinds of
  // JSON.
  if (!body.is_object() || token == body.end() || !token->is_string() || token->get<std::string>().empty() ||
      user == body.end() || !user->is_object()) {
    // Storing half a session would log the user in now and out at the next start.
    throw LoginError("The cloud server accepted the login but sent no token or user record.", 502);
  }
  // Hashed before the store is touched: it can throw, and then nothing needs undoing.
  const OfflineCredential cred = makeOfflineCredential(login, password);

  const std::optional<Json> previous[] = {store.get(kTokenKey), store.get(kUserKey), store.get(kCredsKey)};
  // Same order as `previous`; the rollback below pairs the two arrays by index.
  const char* keys[] = {kTokenKey, kUserKey, kCredsKey};
  try {
    store.set(kTokenKey, *token);
    store.set(kUserKey, *user);
    store.set(kCredsKey, Json{{"u", cred.u}, {"salt", cred.salt}, {"hash", cred.hash}});
    store.save();
  } catch (...) {
    // Keep memory and file telling the same story as before this login.
    for (std::size_t i = 0; i < 3; ++i) {
      try {
        // An empty entry means the key did not exist before, so it is erased, not written back as
        // null.
        if (previous[i]) {
          store.set(keys[i], *previous[i]);
        } else {
          store.erase(keys[i]);
        }
      } catch (...) {
      }
    }
    throw;
  }
  // Only after save() succeeded, so a failed write leaves the earlier session in force.
  session_ = Session{token->get<std::string>(), *user, false};
  // The caller gets the cloud's whole answer, with any message of its own replaced.
  Json result = body;
  result["message"] = "Online success";
  return result;
}

Json AuthService::offlineLogin(platform::KeyValueStore& store, const std::optional<Json>& creds, const std::string& login,
                               const std::string& password) {
  // Nothing in this method writes to the store: the offline session lives in memory, and the saved
  // token and user stay as they were.
  if (!creds || creds->is_null()) throw LoginError("No internet and no offline record found on this PC.");
  if (!offlineCredentialMatches(*creds, login, password)) throw LoginError("Wrong password for offline login.");

  const std::optional<Json> storedToken = store.get(kTokenKey);
  const std::optional<Json> storedUser = store.get(kUserKey);
  const std::string token = textOf(storedToken);
  // After a logout the saved token is gone, so a fixed text takes its place in the session.
  session_.authToken = token.empty() ? std::string("offline_session") : token;
  session_.userData = storedUser && !storedUser->is_null() ? *storedUser : Json{{"name", "Offline User"}, {"email", login}};
  session_.isOfflineMode = true;

  Json result{{"message", "Offline success"}};
  // Only saved values are returned; the substitutes put into session_ above are left out of the
  // answer.
  if (storedUser && !storedUser->is_null()) result["user"] = *storedUser;
  if (!token.empty()) result["token"] = token;
  return result;
}

void AuthService::announce(const char* action, const Json& user) const { record(AuthEvent{action, user}); }

void AuthService::record(const AuthEvent& event) const {
  // The handler is optional, and it runs while mutex_ is held, so a slow one delays the other
  // calls. A standard exception from it is logged and dropped, so a sign-in does not fail because
  // its log entry did.
  if (!options_.onEvent) return;
  try {
    options_.onEvent(event);
  } catch (const std::exception& e) {
    logLine(std::string("Access log not written: ") + e.what());
  }
}

// ---- this computer's accounts ------------------------------------------------

Json AuthService::localLogin(const std::string& login, const std::string& password) {
  if (accounts_.empty()) throw LoginError("This shop is not set up yet.", 409);
  const SignInResult result = accounts_.signIn(login, password);
  if (result.account) {
    Json answer = startLocalSession(*result.account);
    announce(audit::kSignedIn, session_.userData);
    return answer;
  }
  const char* reason = "";
  std::string message;
  int status = 401;
  // Relies on signIn() filling in `failure` whenever it returns no account. `reason` goes to the
  // access log and `message` to the person signing in; the status stays 401 unless a case changes
  // it.
  switch (*result.failure) {
    case SignInFailure::UnknownLogin:
      reason = "unknown login";
      message = "No account with this login on this PC.";
      break;
    case SignInFailure::Disabled:
      reason = "account disabled";
      message = "This account is disabled.";
      status = 403;
      break;
    case SignInFailure::Waiting:
      // Worded without "wrong password": the login screen shows this text as it is.
      reason = "waiting after wrong passwords";
      message = "Too many failed sign-ins for this login. Try again in " + seconds(result.wait) + ".";
      status = 429;
      break;
    case SignInFailure::WrongPassword:
      // The start of a waiting period is told to the log only; the person learns of it from the
      // Waiting case at the next try.
      reason = result.lockedNow ? "wrong password, now waiting" : "wrong password";
      message = "Wrong password.";
      break;
  }
  // Nobody is signed in at this point, so the typed login stands in for the user's name.
  record(AuthEvent{kSignInFailed, Json{{"name", login}}, "sessions", Json{{"login", login}, {"reason", reason}}});
  throw LoginError(message, status);
}

Json AuthService::startLocalSession(const Account& account) {
  auto store = openStore();
  const std::string token = randomToken();
  const Json user = localUser(account);
  store->set(kTokenKey, token);
  store->set(kUserKey, user);
  // Saved before session_ changes, so if the write throws, the previous session stays current.
  store->save();
  session_ = Session{token, user, false};
  return Json{{"message", "Local success"}, {"user", user}, {"token", token}};
}

Json AuthService::setup(const ShopSetup& input) {
  std::lock_guard lock(mutex_);
  restoreLocked();
  if (cloudConfigured()) throw AccountError("This program signs in through the cloud: there is no shop to set up here.", 409);
  if (!accounts_.empty()) throw AccountError("This shop is already set up.", 409);
  // A mistake in how the service was built, not in the form, hence a different exception type from
  // the checks around it.
  if (!options_.databases) throw std::logic_error("no database to set the shop up in");

  // Every field is checked before anything is written.
  const std::string shopName = text::trim(input.shopName);
  if (shopName.empty()) throw AccountError("Enter the shop's name.");
  if (text::charCount(shopName) > 100) throw AccountError("The shop's name has at most 100 characters.");
  if (text::isBlankText(input.ownerName)) throw AccountError("Enter the owner's name.");
  const std::string login = checkLogin(input.email);
  const auto at = login.find('@');
  // Requires something on both sides of the '@': "@shop" fails at position 0, "ana@" fails because
  // 3 + 1 reaches its size of 4, and "a@b" passes.
  if (at == std::string::npos || at == 0 || at + 1 >= login.size()) throw AccountError("Enter the owner's e-mail.");
  checkNewPassword(input.password, input.confirm);
  const std::string branchName = text::trim(input.branchName);
  if (branchName.empty()) throw AccountError("Enter the branch's name.");
  if (text::charCount(branchName) > 100) throw AccountError("The branch's name has at most 100 characters.");
  const std::string branchCode = text::trim(input.branchCode);
  if (branchCode.empty()) throw AccountError("Enter the branch's code.");
  const bool codeOk = branchCode.size() <= 10 && std::all_of(branchCode.begin(), branchCode.end(), [](unsigned char c) {
                        return std::isalnum(c) || c == '-' || c == '_';
                      });
  // The code starts every invoice number of the branch.
  if (!codeOk) throw AccountError("A branch code has up to 10 letters, digits, '-' or '_'.");
  const auto roles = accounts_.roleNames();
  // Prefers "Admin", else takes the first role in the list; an empty list leaves this blank and is
  // refused next.
  const std::string ownerRole =
      std::find(roles.begin(), roles.end(), "Admin") != roles.end() ? "Admin" : (roles.empty() ? "" : roles.front());
  if (ownerRole.empty()) throw AccountError("The role list is empty: save at least one role first.");

  const auto db = options_.databases->get();
  db::Transaction tx(*db);
  const std::int64_t branchId = CompanyService(*db).setUpShop(shopName, branchName, branchCode);
  // The account is kept outside the database, so the transaction cannot undo it. Created after the
  // shop rows and before the commit, it needs explicit removal only if a later step fails.
  const Account owner = accounts_.create(NewAccount{input.ownerName, login, input.password, input.confirm, ownerRole, true});
  try {
    // Written directly, not through the event handler, so the row shares the transaction and a
    // failure here stops the set-up. With no user id, the access log takes the name from the
    // payload.
    audit::record(*db, kShopSetUp, "companies", 1, std::nullopt,
                  Json{{"user", owner.name}, {"role", owner.role}, {"shop", shopName}, {"branch", branchCode}});
    audit::record(*db, kAccountCreated, "accounts", 0, std::nullopt,
                  Json{{"user", owner.name}, {"role", owner.role}, {"account", owner.login}, {"owner", true}});
    tx.commit();
  } catch (...) {
    // The account would let someone in to a shop that was never written.
    accounts_.remove(owner.login);
    throw;
  }

  // The new branch is where the owner sells first; failing to remember it
  // only means choosing it once on the branch screen.
  try {
    auto settings = stores_.load(kSettingsStore);
    settings->set(kActiveBranchKey, std::to_string(branchId));
    settings->save();
  } catch (const std::exception& e) {
    logLine(std::string("Active branch not remembered: ") + e.what());
  }
  // The shop is already committed: if starting the session throws, the set-up stands and the owner
  // can sign in the ordinary way.
  Json answer = startLocalSession(owner);
  announce(audit::kSignedIn, session_.userData);
  answer["message"] = "Shop set up";
  answer["branchId"] = branchId;
  return answer;
}

// Expects mutex_ to be held, and throws unless the caller may proceed.
void AuthService::requireOwnerLocked() {
  restoreLocked();
  if (!cloudConfigured() && session_.isAuthenticated() && isLocalUser(session_.userData)) {
    // Looked up again on each call instead of trusting the session's "owner" flag, so an owner who
    // was disabled or demoted loses access at once.
    const auto account = accounts_.find(loginOf(session_.userData));
    if (account && account->owner && !account->disabled) return;
  }
  throw AccountError("Only an owner of this shop, signed in on this computer, can manage sign-in accounts.", 403);
}

std::vector<Account> AuthService::accounts() {
  std::lock_guard lock(mutex_);
  requireOwnerLocked();
  return accounts_.list();
}

std::vector<std::string> AuthService::roleNames() {
  std::lock_guard lock(mutex_);
  requireOwnerLocked();
  return accounts_.roleNames();
}

Account AuthService::addAccount(const NewAccount& input) {
  std::lock_guard lock(mutex_);
  requireOwnerLocked();
  const Account added = accounts_.create(input);
  // Recorded after the account exists, with the signed-in owner as the user and the new account in
  // the details.
  record(AuthEvent{kAccountCreated, session_.userData, "accounts",
                   Json{{"account", added.login}, {"role", added.role}, {"owner", added.owner}}});
  return added;
}

Account AuthService::updateAccount(const std::string& login, const AccountChange& change) {
  std::lock_guard lock(mutex_);
  requireOwnerLocked();
  const Account updated = accounts_.update(login, change);
  // Lists only the fields the request carried, with their values after the update: disabling "ana"
  // logs {"account": "ana", "disabled": true}.
  Json details{{"account", updated.login}};
  if (change.name) details["name"] = updated.name;
  if (change.role) details["role"] = updated.role;
  if (change.owner) details["owner"] = updated.owner;
  if (change.disabled) details["disabled"] = updated.disabled;
  record(AuthEvent{kAccountUpdated, session_.userData, "accounts", details});
  // The owner's own name or role shows at once in the session.
  if (updated.login == loginOf(session_.userData)) session_.userData = localUser(updated);
  return updated;
}

void AuthService::resetPassword(const std::string& login, const std::string& password, const std::string& confirm) {
  std::lock_guard lock(mutex_);
  requireOwnerLocked();
  accounts_.resetPassword(login, password, confirm);
  // The login is normalised as at sign-in, so the log names the account in one spelling; the
  // password is not part of the entry.
  record(AuthEvent{kPasswordReset, session_.userData, "accounts", Json{{"account", normaliseLogin(login)}}});
}

void AuthService::logout() {
  std::lock_guard lock(mutex_);
  restoreLocked();
  // Copied because session_ is cleared before the event is announced, and the event still needs
  // the user.
  const Session leaving = session_;
  if (auto store = stores_.find(kAuthStore)) {
    store->erase(kTokenKey);
    store->erase(kUserKey);
    // If this throws, session_ is not cleared and no sign-out is logged.
    store->save();
  }
  session_ = Session{};
  // Logged once the session is really gone.
  if (leaving.isAuthenticated()) announce("Signed out", leaving.userData);
}

}  // namespace tradevane::org
