#pragma once
// The dashboard.* command: the home screen's figures.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::shell {

void registerDashboardCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::shell
