#pragma once
// The company.* commands: the company record, its branches and the active branch.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}
namespace tradevane::platform {
class StoreService;
}

namespace tradevane::org {

// The active-branch commands need the per-user store; without it they are
// not registered.
void registerCompanyCommands(ipc::Router& router, db::DatabaseService& databases,
                             platform::StoreService* stores = nullptr);

}  // namespace tradevane::org
