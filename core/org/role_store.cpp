/*
 * Decides whether the content of roles.json may be stored. guardRoleStore registers
 * checkStoredRoles with the store service; that check looks at the top-level keys, then passes
 * each role to checkRole with one shared set of ids, so uniqueness is judged across the whole
 * list. The first broken rule ends the check: refuse throws a CommandError with status 400, and
 * the text names a faulty role by its place, counted from 1.
 */
#include "core/org/role_store.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "platform/store.h"

namespace tradevane::org {
namespace {

using ipc::CommandError;
using ipc::Json;

constexpr std::int64_t kMaxSafeInteger = 9007199254740991;  // what a page's number holds exactly
constexpr std::array kFields{"id",        "name",      "slug",  "description", "company_id",
                             "is_active", "is_system", "scope", "permissions"};

[[noreturn]] void refuse(const std::string& what) { throw CommandError(400, std::string(kRolesStore) + ": " + what); }

// Unsigned values are tested first because the JSON library counts them as integers too; this way
// one beyond the int64 range meets the limit unconverted. A number held as floating point, such as
// 1.0, matches neither branch and is refused.
bool isSafeId(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() >= 1 && value.get<std::uint64_t>() <= kMaxSafeInteger;
  if (value.is_number_integer()) return value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= kMaxSafeInteger;
  return false;
}

void checkRole(const Json& role, std::size_t position, std::set<std::int64_t>& ids) {
  const std::string which = "role #" + std::to_string(position);
  if (!role.is_object()) refuse(which + " must be a record");
  // Presence comes first because the later checks read role[...] on a const value, where the key
  // has to exist. Together with the loop after it, this leaves exactly the keys in kFields.
  for (const char* field : kFields) {
    if (!role.contains(field)) refuse(which + " has no " + field);
  }
  for (auto it = role.begin(); it != role.end(); ++it) {
    bool known = false;
    for (const char* field : kFields) known = known || it.key() == field;
    if (!known) refuse(which + " has an unknown field " + it.key());
  }
  if (!isSafeId(role["id"])) refuse(which + ": id must be a whole number from 1");
  // insert gives false for an id an earlier role put in the set. The check above has already
  // bounded the id, so it fits int64.
  if (!ids.insert(role["id"].get<std::int64_t>()).second) {
    refuse(which + ": id " + std::to_string(role["id"].get<std::int64_t>()) + " is used by another role");
  }
  for (const char* field : {"name", "slug", "description"}) {
    if (!role[field].is_string()) refuse(which + ": " + field + " must be a text");
  }
  if (!role["company_id"].is_null() && !isSafeId(role["company_id"])) {
    refuse(which + ": company_id must be a whole number from 1, or null");
  }
  for (const char* field : {"is_active", "is_system"}) {
    if (!role[field].is_boolean()) refuse(which + ": " + field + " must be true or false");
  }
  const Json& scope = role["scope"];
  if (!scope.is_string() || (scope != "global" && scope != "company" && scope != "branch")) {
    refuse(which + ": scope must be \"global\", \"company\" or \"branch\"");
  }
  const Json& permissions = role["permissions"];
  if (!permissions.is_array()) refuse(which + ": permissions must be a list of texts");
  for (const Json& key : permissions) {
    if (!key.is_string()) refuse(which + ": permissions must be a list of texts");
  }
}

}  // namespace

void checkStoredRoles(const Json& entries) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it.key() != "roles") refuse("keeps only the list \"roles\", not " + it.key());
  }
  if (!entries.contains("roles")) return;  // nothing saved yet
  const Json& roles = entries["roles"];
  if (!roles.is_array()) refuse("roles must be a list of role records");
  std::set<std::int64_t> ids;
  for (std::size_t i = 0; i < roles.size(); ++i) checkRole(roles[i], i + 1, ids);
}

void guardRoleStore(platform::StoreService& stores) { stores.setCheck(kRolesStore, checkStoredRoles); }

}  // namespace tradevane::org
