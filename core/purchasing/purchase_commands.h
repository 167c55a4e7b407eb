#pragma once
// The purchasing.* commands: purchase orders raised, listed and received.
#include <functional>

#include "core/purchasing/purchase_service.h"

namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::purchasing {

// Who is signed in, for the access-log rows of orders saved and received.
using ActorSource = std::function<Actor()>;

void registerPurchaseCommands(ipc::Router& router, db::DatabaseService& databases, ActorSource actor = {});

}  // namespace tradevane::purchasing
