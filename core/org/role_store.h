#pragma once
// roles.json, the store the role editor and the permission matrix save their
// list in: {"roles": [role, ...]} with each role as the screens write it
// (ui/src/org/roles/roleRules.ts):
//   {id: whole number 1..2^53-1, unique; name, slug, description: text;
//    company_id: whole number 1..2^53-1 or null; is_active, is_system: flag;
//    scope: "global" | "company" | "branch"; permissions: [text, ...]}
// No "roles" key means no list was saved yet. The store commands refuse any
// other shape with 400 and store nothing.
#include "ipc/router.h"

namespace tradevane::platform {
class StoreService;
}

namespace tradevane::org {

inline constexpr const char* kRolesStore = "roles.json";

// Throws CommandError(400) saying what is wrong with the store's content.
void checkStoredRoles(const ipc::Json& entries);

// Makes the store service hold roles.json to that shape.
void guardRoleStore(platform::StoreService& stores);

}  // namespace tradevane::org
