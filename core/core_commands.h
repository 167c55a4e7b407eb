#pragma once
// Registers the commands of every business area on the router.
namespace tradevane::host {
class Router;
class StoreService;
class HttpClient;
}  // namespace tradevane::host
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::core {

struct CoreContext {
  db::DatabaseService& databases;
  // The session commands need both; without them they are not registered.
  host::StoreService* stores = nullptr;
  const host::HttpClient* http = nullptr;
};

void registerCoreCommands(host::Router& router, CoreContext& context);

}  // namespace tradevane::core
