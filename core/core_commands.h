#pragma once
// Registers the commands of every business area on the router.
namespace tradevane::host {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::core {

struct CoreContext {
  db::DatabaseService& databases;
};

void registerCoreCommands(host::Router& router, CoreContext& context);

}  // namespace tradevane::core
