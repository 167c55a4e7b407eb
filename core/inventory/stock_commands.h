#pragma once
// The stock.* commands: the stock list and the ledger's movements.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::inventory {

void registerStockCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::inventory
