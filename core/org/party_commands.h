#pragma once
// The parties.* commands (party directory, groups, quick customer) and audit.list.
#include <functional>

#include "core/org/party_service.h"

namespace tradevane::ipc {
class Router;
}
namespace tradevane::platform {
class StoreService;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::org {

// Who is signed in, for the access-log rows of party changes.
using ActorSource = std::function<Actor()>;

void registerPartyCommands(ipc::Router& router, db::DatabaseService& databases, platform::StoreService* stores,
                           ActorSource actor = {});
void registerAuditCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::org
