/*
 * Keeps this computer's sign-in accounts in a reserved store, one record per normalised login, and
 * decides sign-ins from them. Creating, updating and resetting a password check the input first,
 * then take the process-wide lock, load the store, set the new record and save; if saving fails
 * they put the old state back in memory. Passwords are trimmed and stored only as salt and hash.
 * Signing in writes too, because wrong passwords and the wait that follows them are kept in the
 * same record. Role names come from a separate store, read without the lock.
 */
#include "core/org/local_accounts.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include <sodium.h>

#include "common/text.h"
#include "core/org/auth_service.h"
#include "platform/store.h"

namespace tradevane::org {

namespace {

constexpr const char* kRolesKey = "roles";
// What the roles screen offers until the shop saves a list of its own.
const std::vector<std::string> kBuiltInRoles{"Admin", "Manager", "Cashier"};

// One lock for every read-modify-write of the file in this process.
std::mutex& fileMutex() {
  // Shared by all LocalAccounts objects of the process, which a member mutex would not be. It is
  // not recursive: code that holds it must not call list, find or another method that locks.
  // enabledOwners takes the open store and does not lock, so update can call it.
  static std::mutex mutex;
  return mutex;
}

// A missing field or one of another type reads as empty text, so a damaged record does not throw.
// The two readers below do the same with false and 0.
std::string textField(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagField(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::int64_t intField(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Leaves out salt, hash and the failure counters, so they do not reach callers through an Account.
// The values are positional and must keep the order of the struct's fields.
Account accountOf(const std::string& login, const Json& record) {
  return {login, textField(record, "name"), textField(record, "role"), flagField(record, "owner"),
          flagField(record, "disabled"), textField(record, "createdAt")};
}

// Wall-clock time, because lockedUntil is written to the file and compared again after a restart,
// when a steady clock may have started over.
std::int64_t millis(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

std::string utcText(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // The text takes 19 characters, as in "2024-01-05 09:03:07", plus the terminator.
  char out[24];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
  return out;
}

std::string checkName(const std::string& name) {
  const std::string trimmed = text::trim(name);
  if (trimmed.empty()) throw AccountError("Enter the person's name.");
  if (text::charCount(trimmed) > 100) throw AccountError("A name has at most 100 characters.");
  return trimmed;
}

}  // namespace

std::string generatePassword() {
  // Leaves out l, o, I, O, 0 and 1, which are easily confused when a password is read out or
  // copied by hand.
  static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  if (sodium_init() < 0) throw std::runtime_error("the random number library could not start");
  std::string out;
  // The size minus one skips the string's terminator, giving indexes 0 to 55. randombytes_uniform
  // picks each with equal chance, which a plain remainder would not.
  for (int i = 0; i < 12; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

// Lengths and the comparison use the trimmed text, and signIn trims as well, so blanks around a
// password never matter: "  abc  " counts as 3 characters, and "secret " matches "secret".
void checkNewPassword(const std::string& password, const std::string& confirm) {
  const std::string trimmed = text::trim(password);
  if (text::charCount(trimmed) < kMinPasswordLength) {
    throw AccountError("The password must have at least " + std::to_string(kMinPasswordLength) + " characters.");
  }
  if (text::charCount(trimmed) > kMaxPasswordLength) {
    throw AccountError("The password may have at most " + std::to_string(kMaxPasswordLength) + " characters.");
  }
  if (trimmed != text::trim(confirm)) throw AccountError("The two passwords do not match.");
}

std::string checkLogin(const std::string& login) {
  const std::string normalised = normaliseLogin(login);
  if (normalised.empty()) throw AccountError("Enter a login.");
  if (text::charCount(normalised) > 100) throw AccountError("A login has at most 100 characters.");
  for (std::size_t pos = 0; pos < normalised.size();) {
    const auto [cp, length] = text::decodeAt(normalised, pos);
    // normaliseLogin has already trimmed the ends, so " Ali " passes as "ali" while "ali khan" is
    // refused for its inner blank. The test for length 0 also keeps the loop from standing still.
    if (length == 0 || cp < 0x20 || cp == 0x7f || text::isBlank(cp)) {
      throw AccountError("A login cannot contain blanks or control characters.");
    }
    pos += length;
  }
  return normalised;
}

LocalAccounts::LocalAccounts(platform::StoreService& stores, Now now) : stores_(stores), now_(std::move(now)) {
  stores_.reserve(kAccountsStore);
}

std::shared_ptr<platform::KeyValueStore> LocalAccounts::open() {
  try {
    return stores_.load(kAccountsStore);
  } catch (const std::exception&) {
    // Never started over: an empty store would offer to set the shop up again.
    throw AccountError("The accounts file accounts.json cannot be read.", 500);
  }
}

std::chrono::system_clock::time_point LocalAccounts::now() const {
  return now_ ? now_() : std::chrono::system_clock::now();
}

bool LocalAccounts::empty() {
  std::lock_guard lock(fileMutex());
  // Counts entries of any kind, even damaged ones that list skips, so a file with a broken record
  // does not pass for a new shop.
  return open()->length() == 0;
}

std::vector<Account> LocalAccounts::list() {
  std::lock_guard lock(fileMutex());
  std::vector<Account> out;
  for (const auto& [login, record] : open()->entries()) {
    if (record.is_object()) out.push_back(accountOf(login, record));
  }
  std::sort(out.begin(), out.end(), [](const Account& a, const Account& b) { return a.login < b.login; });
  return out;
}

std::optional<Account> LocalAccounts::find(const std::string& login) {
  std::lock_guard lock(fileMutex());
  const auto record = open()->get(normaliseLogin(login));
  if (!record || !record->is_object()) return std::nullopt;
  return accountOf(normaliseLogin(login), *record);
}

std::vector<std::string> LocalAccounts::roleNames() {
  std::optional<Json> stored;
  try {
    stored = stores_.load(kRolesStore)->get(kRolesKey);
  } catch (const std::exception&) {
    // An unreadable role list offers the built-in roles, as the roles screen does.
  }
  // Only a missing or malformed list falls back to the built-in roles. A list whose roles are all
  // inactive or unnamed gives an empty result, and checkRole then refuses every role.
  if (!stored || !stored->is_array()) return kBuiltInRoles;
  std::vector<std::string> names;
  for (const Json& role : *stored) {
    if (!role.is_object()) continue;
    // A role without a boolean is_active counts as active.
    if (auto active = role.find("is_active"); active != role.end() && active->is_boolean() && !active->get<bool>()) {
      continue;
    }
    const std::string name = text::trim(textField(role, "name"));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string LocalAccounts::checkRole(const std::string& role) {
  const std::string trimmed = text::trim(role);
  if (trimmed.empty()) throw AccountError("Choose a role.");
  for (const std::string& name : roleNames()) {
    if (name == trimmed) return name;
  }
  throw AccountError("Unknown role " + trimmed + ".");
}

std::size_t LocalAccounts::enabledOwners(platform::KeyValueStore& store) {
  std::size_t count = 0;
  for (const auto& [login, record] : store.entries()) {
    if (record.is_object() && flagField(record, "owner") && !flagField(record, "disabled")) ++count;
  }
  return count;
}

Account LocalAccounts::create(const NewAccount& input) {
  const std::string name = checkName(input.name);
  const std::string login = checkLogin(input.login);
  checkNewPassword(input.password, input.confirm);
  const std::string role = checkRole(input.role);

  std::lock_guard lock(fileMutex());
  auto store = open();
  // Checked under the same lock as the write below, so two requests for one login cannot both
  // pass.
  if (store->has(login)) throw AccountError("The login " + login + " is already taken.", 409);
  // Argon2id is slow by design and runs under the lock, so other account calls wait meanwhile.
  const OfflineCredential credential = makeOfflineCredential(login, text::trim(input.password));
  const std::string created = utcText(now());
  store->set(login, Json{{"u", credential.u},
                         {"name", name},
                         {"role", role},
                         {"owner", input.owner},
                         {"disabled", false},
                         {"salt", credential.salt},
                         {"hash", credential.hash},
                         {"failures", 0},
                         {"lockedUntil", 0},
                         {"createdAt", created}});
  try {
    store->save();
  } catch (...) {
    // Otherwise the account would live on in memory without being in the file, and a second try
    // would be told that the login is taken.
    store->erase(login);
    throw;
  }
  return {login, name, role, input.owner, false, created};
}

Account LocalAccounts::update(const std::string& rawLogin, const AccountChange& change) {
  const std::string login = normaliseLogin(rawLogin);
  const std::optional<std::string> name = change.name ? std::optional(checkName(*change.name)) : std::nullopt;
  const std::optional<std::string> role = change.role ? std::optional(checkRole(*change.role)) : std::nullopt;

  std::lock_guard lock(fileMutex());
  auto store = open();
  const auto found = store->get(login);
  if (!found || !found->is_object()) throw AccountError("No account " + login + ".", 404);
  // Changes go into a copy; `found` keeps the old record for the undo below.
  Json record = *found;
  const bool wasActiveOwner = flagField(record, "owner") && !flagField(record, "disabled");
  if (name) record["name"] = *name;
  if (role) record["role"] = *role;
  if (change.owner) record["owner"] = *change.owner;
  if (change.disabled) {
    record["disabled"] = *change.disabled;
    // Enabling again starts the count of wrong passwords afresh.
    if (!*change.disabled) {
      record["failures"] = 0;
      record["lockedUntil"] = 0;
    }
  }
  const bool isActiveOwner = flagField(record, "owner") && !flagField(record, "disabled");
  // The store still holds the old record here, so the count includes this account: 1 means no
  // other enabled owner is left and the change is refused, 2 lets it through. Changes to a
  // disabled owner or a non-owner skip the test.
  if (wasActiveOwner && !isActiveOwner && enabledOwners(*store) <= 1) {
    throw AccountError(change.disabled && *change.disabled ? "The last owner cannot be disabled."
                                                           : "The last owner must stay an owner.",
                       409);
  }
  store->set(login, record);
  try {
    store->save();
  } catch (...) {
    store->set(login, *found);
    throw;
  }
  return accountOf(login, record);
}

// Clears the failure count and any running wait, so the new password works at once. The disabled
// flag is untouched: a disabled account stays shut out.
void LocalAccounts::resetPassword(const std::string& rawLogin, const std::string& password,
                                  const std::string& confirm) {
  const std::string login = normaliseLogin(rawLogin);
  checkNewPassword(password, confirm);
  std::lock_guard lock(fileMutex());
  auto store = open();
  const auto found = store->get(login);
  if (!found || !found->is_object()) throw AccountError("No account " + login + ".", 404);
  const OfflineCredential credential = makeOfflineCredential(login, text::trim(password));
  Json record = *found;
  record["u"] = credential.u;
  record["salt"] = credential.salt;
  record["hash"] = credential.hash;
  record["failures"] = 0;
  record["lockedUntil"] = 0;
  store->set(login, record);
  try {
    store->save();
  } catch (...) {
    store->set(login, *found);
    throw;
  }
}

void LocalAccounts::remove(const std::string& rawLogin) {
  std::lock_guard lock(fileMutex());
  auto store = open();
  if (store->erase(normaliseLogin(rawLogin))) store->save();
}

// The order of the checks matters. During a wait the password is not looked at, so even the right
// one is refused, and such attempts neither count as failures nor lengthen the wait.
SignInResult LocalAccounts::signIn(const std::string& rawLogin, const std::string& rawPassword) {
  const std::string login = normaliseLogin(rawLogin);
  const std::string password = text::trim(rawPassword);
  std::lock_guard lock(fileMutex());
  auto store = open();
  const auto found = store->get(login);
  SignInResult result;
  if (!found || !found->is_object()) {
    result.failure = SignInFailure::UnknownLogin;
    return result;
  }
  Json record = *found;
  if (flagField(record, "disabled")) {
    result.failure = SignInFailure::Disabled;
    return result;
  }
  const std::int64_t nowMs = millis(now());
  const std::int64_t lockedUntil = intField(record, "lockedUntil");
  if (lockedUntil > nowMs) {
    result.failure = SignInFailure::Waiting;
    // Rounds up to whole seconds, so a wait still running never shows as 0: 1 ms left gives 1 s,
    // 1500 ms gives 2 s.
    result.wait = std::chrono::seconds((lockedUntil - nowMs + 999) / 1000);
    return result;
  }
  if (offlineCredentialMatches(record, login, password)) {
    // Writes the file only when there is something to clear; a wait that has run out is still
    // non-zero and is removed here.
    if (intField(record, "failures") != 0 || lockedUntil != 0) {
      record["failures"] = 0;
      record["lockedUntil"] = 0;
      store->set(login, record);
      store->save();
    }
    result.account = accountOf(login, record);
    return result;
  }
  const std::int64_t failures = intField(record, "failures") + 1;
  result.failure = SignInFailure::WrongPassword;
  // The failure that reaches kMaxFailures starts the wait and sets the count back to 0, so after
  // the wait the user has the full number of tries again.
  if (failures >= kMaxFailures) {
    record["failures"] = 0;
    record["lockedUntil"] = nowMs + std::chrono::duration_cast<std::chrono::milliseconds>(kLockout).count();
    result.lockedNow = true;
    result.wait = kLockout;
  } else {
    record["failures"] = failures;
  }
  store->set(login, record);
  // Saved on each wrong password, so restarting the program neither resets the count nor ends a
  // wait.
  store->save();
  return result;
}

}  // namespace tradevane::org
