#pragma once
// The invoice.* commands: saving, opening and listing invoices, the
// customers of the point of sale, and packages.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::sales {

void registerInvoiceCommands(ipc::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::sales
