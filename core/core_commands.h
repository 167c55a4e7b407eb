#pragma once
// Registers the commands of every business area on the router.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::platform {
class StoreService;
class HttpClient;
}  // namespace tradevane::platform
namespace tradevane::db {
class DatabaseService;
}
namespace tradevane::admin {
class BackupService;
}
namespace tradevane::sync {
class SyncService;
}
namespace tradevane::devices {
class SystemPrinters;
}

namespace tradevane::core {

struct CoreContext {
  db::DatabaseService& databases;
  // The session commands need both; without them they are not registered.
  platform::StoreService* stores = nullptr;
  const platform::HttpClient* http = nullptr;
  // The backup.* commands; without it they are not registered.
  admin::BackupService* backups = nullptr;
  // The head office's passes; without it the sync commands are not registered.
  sync::SyncService* sync = nullptr;
  // The desktop's printers while the program's window runs; none when serving.
  const devices::SystemPrinters* systemPrinters = nullptr;
};

void registerCoreCommands(ipc::Router& router, CoreContext& context);

}  // namespace tradevane::core
