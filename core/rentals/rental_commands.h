#pragma once
// The rentals.* commands: the fleet, hire deals, returns and the rental report.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::rentals {

void registerRentalCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::rentals
