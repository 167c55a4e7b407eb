#pragma once
// The accounting.* commands: the chart of accounts, posting vouchers, the
// cash desk, ledgers and the book's reports.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::accounting {

void registerAccountingCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::accounting
