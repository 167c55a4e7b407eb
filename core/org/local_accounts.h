#pragma once
// Sign-in accounts kept on this computer, for a shop that runs without a
// cloud. They live in accounts.json in the per-user data folder (mode 0600,
// reserved from the store.* commands), never in pos.db: a copy of the shop's
// database handed to an accountant carries no password hashes.
//
// accounts.json maps each normalised login to
//   {name, role, owner, disabled, salt, hash, failures, lockedUntil, createdAt}
// where salt and hash are the Argon2id of the trimmed password (hex), as the
// offline credential has them, and lockedUntil is milliseconds since 1970.
//
// Rules: a password has at least 8 characters; a login is unique; the last
// enabled owner can be neither disabled nor made a plain account; five wrong
// passwords in a row for one login make it wait 30 s before the next try.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/org/role_store.h"
#include "ipc/router.h"

namespace tradevane::platform {
class StoreService;
class KeyValueStore;
}  // namespace tradevane::platform

namespace tradevane::org {

using ipc::Json;

inline constexpr const char* kAccountsStore = "accounts.json";
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 256;
inline constexpr int kMaxFailures = 5;
inline constexpr std::chrono::seconds kLockout{30};

// An account as screens see it: never its hash.
struct Account {
  std::string login;
  std::string name;
  std::string role;
  bool owner = false;
  bool disabled = false;
  std::string createdAt;  // "YYYY-MM-DD HH:MM:SS" UTC
};

struct NewAccount {
  std::string name;
  std::string login;
  std::string password;
  std::string confirm;
  std::string role;
  bool owner = false;
};

struct AccountChange {
  std::optional<std::string> name;
  std::optional<std::string> role;
  std::optional<bool> owner;
  std::optional<bool> disabled;
};

// Input the form should have caught: the text is the form's own message.
class AccountError : public ipc::CommandError {
 public:
  explicit AccountError(const std::string& message, int status = 400) : ipc::CommandError(status, message) {}
};

// Why a local sign-in did not succeed. The texts feed the login screen's
// mapping: "Wrong password." shows as "Invalid password. Please try again."
enum class SignInFailure { UnknownLogin, Disabled, WrongPassword, Waiting };

struct SignInResult {
  std::optional<Account> account;        // set on success
  std::optional<SignInFailure> failure;  // set otherwise
  std::chrono::seconds wait{0};          // for Waiting: what is left of it
  bool lockedNow = false;                // this wrong password started the wait
};

// A password of 12 letters and digits that cannot be mistaken for one
// another (no 0/O, 1/l/I), for an account made by a program.
std::string generatePassword();

// The checks of a new password, in the order the form shows them.
void checkNewPassword(const std::string& password, const std::string& confirm);
// A login: trimmed and lower-cased; no blanks or control characters inside.
std::string checkLogin(const std::string& login);

class LocalAccounts {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;

  // Reserves accounts.json in `stores`.
  explicit LocalAccounts(platform::StoreService& stores, Now now = {});

  bool empty();
  std::vector<Account> list();
  std::optional<Account> find(const std::string& login);

  // The role names an account may take: those of the role list the roles
  // screen keeps (active ones), or the built-in ones until a list is saved.
  std::vector<std::string> roleNames();

  Account create(const NewAccount& account);
  Account update(const std::string& login, const AccountChange& change);
  void resetPassword(const std::string& login, const std::string& password, const std::string& confirm);
  // Takes an account back out (setting up a shop whose database write failed).
  void remove(const std::string& login);

  // Checks a password and keeps the count of wrong ones in a row.
  SignInResult signIn(const std::string& login, const std::string& password);

 private:
  std::shared_ptr<platform::KeyValueStore> open();
  std::chrono::system_clock::time_point now() const;
  std::string checkRole(const std::string& role);
  std::size_t enabledOwners(platform::KeyValueStore& store);

  platform::StoreService& stores_;
  Now now_;
};

}  // namespace tradevane::org
