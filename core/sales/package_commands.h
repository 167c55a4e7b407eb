#pragma once
// The packages.* commands: the deals manager over saved carts.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::sales {

void registerPackageCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::sales
