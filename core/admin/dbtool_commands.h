#pragma once
// The dbtool.* commands: the read-only database explorer.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::admin {

void registerDbToolCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::admin
