#include "core/core_commands.h"

#include "core/inventory/catalog_commands.h"
#include "core/inventory/stock_commands.h"
#include "core/org/auth_commands.h"
#include "core/org/company_commands.h"
#include "core/sales/invoice_commands.h"
#include "db/database_service.h"
#include "ipc/router.h"

namespace tradevane::core {

// Each area adds its own registration function here as it is built.
void registerCoreCommands(ipc::Router& router, CoreContext& context) {
  if (context.stores && context.http) org::registerAuthCommands(router, *context.stores, *context.http);
  inventory::registerCatalogCommands(router, context.databases);
  inventory::registerStockCommands(router, context.databases);
  org::registerCompanyCommands(router, context.databases, context.stores);
  sales::registerInvoiceCommands(router, context.databases);
}

}  // namespace tradevane::core
