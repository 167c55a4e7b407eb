#pragma once
// The pos.* commands: what the point of sale's product panel offers.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::sales {

void registerPosCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::sales
