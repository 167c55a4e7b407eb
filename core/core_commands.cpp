#include "core/core_commands.h"

#include <memory>
#include <mutex>

#include "core/accounting/accounting_commands.h"
#include "core/admin/backup_commands.h"
#include "core/admin/dbtool_commands.h"
#include "core/devices/receipt_printer.h"
#include "core/devices/receipt_printer_commands.h"
#include "core/inventory/catalog_commands.h"
#include "core/inventory/stock_commands.h"
#include "core/org/audit_log.h"
#include "core/org/auth_commands.h"
#include "core/org/auth_service.h"
#include "core/org/company_commands.h"
#include "core/org/party_commands.h"
#include "core/org/role_store.h"
#include "core/purchasing/purchase_commands.h"
#include "core/rentals/rental_commands.h"
#include "core/sales/invoice_commands.h"
#include "core/sales/package_commands.h"
#include "core/sales/pos_commands.h"
#include "core/shell/dashboard_commands.h"
#include "core/sync/sync_commands.h"
#include "db/database_service.h"
#include "common/build_info.h"
#include "ipc/router.h"
#include "platform/store.h"

namespace tradevane::core {
namespace {

// The signed-in user as the access log names it, kept from the last
// sign-in of this run (the session restored at start-up has none yet).
struct SignedIn {
  std::mutex mutex;
  org::Actor actor;
};

org::Actor actorOf(const ipc::Json& user) {
  org::Actor actor;
  if (!user.is_object()) return actor;
  if (auto id = user.find("id"); id != user.end() && id->is_number_integer()) actor.userId = id->get<std::int64_t>();
  for (const char* key : {"name", "username", "email"}) {
    if (auto value = user.find(key); value != user.end() && value->is_string() && !value->get<std::string>().empty()) {
      actor.name = value->get<std::string>();
      break;
    }
  }
  return actor;
}

}  // namespace

// Each area adds its own registration function here as it is built.
void registerCoreCommands(ipc::Router& router, CoreContext& context) {
  if (context.stores) {
    // The store commands keep off the program's databases (a store opened on
    // pos.db-wal would read or clobber SQLite's own file) and hold roles.json
    // to the shape the role screens read.
    for (const std::string& file : context.databases.knownFiles()) context.stores->reserveDatabase(file);
    org::guardRoleStore(*context.stores);
  }
  auto signedIn = std::make_shared<SignedIn>();
  if (context.stores && context.http) {
    org::AuthOptions options;
    db::DatabaseService& databases = context.databases;
    options.databases = &databases;
    options.onEvent = [signedIn, &databases](const org::AuthEvent& event) {
      const org::Actor actor = actorOf(event.user);
      if (event.action == audit::kSignedIn || event.action == audit::kSignedOut) {
        std::lock_guard lock(signedIn->mutex);
        signedIn->actor = event.action == audit::kSignedIn ? actor : org::Actor{};
      }
      ipc::Json payload = ipc::Json::object();
      payload["user"] = actor.name.empty() ? "Unknown" : actor.name;
      if (event.user.is_object()) {
        if (auto role = event.user.find("role"); role != event.user.end() && role->is_string()) payload["role"] = *role;
      }
      // The cloud's user id is not a local party id: it stays in the payload.
      if (actor.userId) payload["cloud_user_id"] = *actor.userId;
      for (const auto& [key, value] : event.details.items()) payload[key] = value;
      const auto db = databases.get();
      db::Transaction tx(*db);
      audit::record(*db, event.action, event.table, 0, std::nullopt, payload);
      tx.commit();
    };
    org::registerAuthCommands(router, *context.stores, *context.http, options);
  }
  inventory::registerCatalogCommands(router, context.databases);
  inventory::registerStockCommands(router, context.databases);
  org::registerCompanyCommands(router, context.databases, context.stores);
  org::registerPartyCommands(router, context.databases, context.stores, [signedIn] {
    std::lock_guard lock(signedIn->mutex);
    org::Actor actor = signedIn->actor;
    actor.userId.reset();  // a cloud id names no local party
    return actor;
  });
  org::registerAuditCommands(router, context.databases);
  sales::registerInvoiceCommands(router, context.databases);
  sales::registerPosCommands(router, context.databases);
  sales::registerPackageCommands(router, context.databases);
  purchasing::registerPurchaseCommands(router, context.databases, [signedIn] {
    std::lock_guard lock(signedIn->mutex);
    return purchasing::Actor{signedIn->actor.name};
  });
  accounting::registerAccountingCommands(router, context.databases);
  shell::registerDashboardCommands(router, context.databases);
  rentals::registerRentalCommands(router, context.databases);
  admin::registerDbToolCommands(router, context.databases);
  if (context.backups) admin::registerBackupCommands(router, *context.backups);
  if (context.sync) sync::registerSyncCommands(router, *context.sync);
  if (context.stores) {
    devices::registerReceiptPrinterCommands(
        router, std::make_shared<devices::ReceiptPrinterService>(
                    context.databases, *context.stores, context.systemPrinters,
                    sales::Maker{build::kVendorCredit, build::kMakerWeb, build::kSupportPhone}));
  }
}

}  // namespace tradevane::core
