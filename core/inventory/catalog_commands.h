#pragma once
// The catalog.* commands: products with their SKUs, the lookups and the SKU
// segment table, for the three families of catalogue screens.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::inventory {

void registerCatalogCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::inventory
