#pragma once
// Login and session, in one of two ways chosen by the cloud address:
//
// - With a cloud address, the cloud decides when it can be reached; otherwise
//   the salted hash of the last user who logged in online on this PC decides,
//   so a shop keeps working without internet.
// - Without one (the default), this computer decides: the sign-in accounts of
//   accounts.json (local_accounts.h). A shop without any account yet is set up
//   first: its name, the owner's account and its first branch. No request
//   ever leaves the computer then.
//
// The session lives in auth.json so a restart keeps the user logged in.
// auth.json keys: "authToken" (text), "userData" (the cloud's user record as
// received, or the local account's {name, email, login, role, owner, local}),
// "offline_creds" {u, salt, hash} (Argon2id of the normalised password, both
// hex). The password itself is never stored or logged, and neither is the token.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/text.h"
#include "core/org/local_accounts.h"
#include "ipc/router.h"

namespace tradevane::platform {
class StoreService;
class HttpClient;
class KeyValueStore;
}  // namespace tradevane::platform

namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::org {

using ipc::Json;

inline constexpr const char* kAuthStore = "auth.json";
inline constexpr const char* kLoginPath = "/public/api/login";
inline constexpr std::chrono::milliseconds kLoginTimeLimit{4000};

struct Session {
  std::optional<std::string> authToken;
  Json userData;  // null when logged out
  bool isOfflineMode = false;
  // "cloud" with a cloud address, else "local" (this computer's accounts).
  std::string mode = "cloud";
  // Local, and no account yet: the shop is to be set up before anyone signs in.
  bool needsSetup = false;

  bool isAuthenticated() const { return authToken.has_value(); }
};

// The first start of a shop without a cloud.
struct ShopSetup {
  std::string shopName;
  std::string ownerName;
  std::string email;
  std::string password;
  std::string confirm;
  std::string branchName;
  std::string branchCode;
};

// Something the access log records: who (the session's user record, or
// {name: <login>} for a failed sign-in), what, and on which table.
struct AuthEvent {
  std::string action;
  Json user;
  std::string table = "sessions";
  Json details = Json::object();
};

// A login that did not succeed; the message is what the login screen maps.
// 401 when the credentials were refused or could not be checked (a wrong
// password, a refusal by the cloud, no connection and no offline record);
// 502 when the cloud said yes but its answer was unusable.
class LoginError : public ipc::CommandError {
 public:
  explicit LoginError(const std::string& message, int status = 401) : ipc::CommandError(status, message) {}
};

struct AuthOptions {
  std::chrono::milliseconds timeLimit = kLoginTimeLimit;
  // Where log lines go; stderr unless a test listens.
  std::function<void(const std::string&)> log;
  // Told of each sign-in, sign-out, failed sign-in and account change, for
  // the access log. A failure there is logged and does not undo the change.
  std::function<void(const AuthEvent&)> onEvent;
  // Where a new shop's company and branch are written; without it a shop
  // cannot be set up.
  db::DatabaseService* databases = nullptr;
  // The clock of the wait after wrong passwords (tests move it).
  LocalAccounts::Now now;
};

// Actions of the access log written by the session service.
inline constexpr const char* kSignInFailed = "Sign-in failed";
inline constexpr const char* kShopSetUp = "Shop set up";
inline constexpr const char* kAccountCreated = "Account created";
inline constexpr const char* kAccountUpdated = "Account updated";
inline constexpr const char* kPasswordReset = "Password reset";

// Trims surrounding white space (the same set as a browser's String.trim).
inline std::string trimBlanks(const std::string& value) { return text::trim(value); }
// Trims and lower-cases a login name.
std::string normaliseLogin(const std::string& login);

// The offline credential: Argon2id with a fresh random 16-byte salt.
struct OfflineCredential {
  std::string u;
  std::string salt;  // hex
  std::string hash;  // hex
};
OfflineCredential makeOfflineCredential(const std::string& normalisedLogin, const std::string& normalisedPassword);
// False for a record of another name, another password or a damaged record.
bool offlineCredentialMatches(const Json& record, const std::string& normalisedLogin,
                              const std::string& normalisedPassword);

class AuthService {
 public:
  // Reserves auth.json in `stores`: the store.* commands cannot read or
  // write the session and the offline credential.
  AuthService(platform::StoreService& stores, const platform::HttpClient& http, AuthOptions options = {});

  // The current session; the first call of a run restores it from auth.json.
  Session session();

  // Online first, offline credential when the cloud cannot be reached.
  // `deviceOffline` is the window's own reading of the network: a failed
  // attempt made while it says offline counts as no connection whatever the
  // answer was. Returns the login result ({..., "message": "Online success"}
  // or {"message": "Offline success", "user", "token"}); throws LoginError
  // with the reason, or the store's own error when saving fails.
  Json login(const std::string& login, const std::string& password, bool deviceOffline = false);

  // Drops the token and user record (the offline credential stays).
  void logout();

  // Whether a cloud address is configured (else this computer's accounts).
  bool cloudConfigured() const;

  // Sets up a shop that has no account yet (local only): one transaction
  // writes the company row and the first branch, the owner's account goes to
  // accounts.json, the branch becomes the active one and the owner is signed
  // in. Returns {message, user, branchId}.
  Json setup(const ShopSetup& input);

  // Account management, for a signed-in owner of this computer's accounts
  // only (403 otherwise).
  std::vector<Account> accounts();
  std::vector<std::string> roleNames();
  Account addAccount(const NewAccount& account);
  Account updateAccount(const std::string& login, const AccountChange& change);
  void resetPassword(const std::string& login, const std::string& password, const std::string& confirm);

 private:
  std::shared_ptr<platform::KeyValueStore> openStore();
  void restoreLocked();
  void logLine(const std::string& line) const;
  void announce(const char* action, const Json& user) const;
  void record(const AuthEvent& event) const;
  Json localLogin(const std::string& login, const std::string& password);
  Json startLocalSession(const Account& account);
  void requireOwnerLocked();
  Json onlineSuccess(platform::KeyValueStore& store, const Json& body, const std::string& login,
                     const std::string& password);
  Json offlineLogin(platform::KeyValueStore& store, const std::optional<Json>& creds, const std::string& login,
                    const std::string& password);

  platform::StoreService& stores_;
  const platform::HttpClient& http_;
  AuthOptions options_;
  LocalAccounts accounts_;
  std::mutex mutex_;
  bool restored_ = false;
  Session session_;
};

}  // namespace tradevane::org
