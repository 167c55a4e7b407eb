// pos.*: the product panel of the point of sale. The panel never holds the
// catalogue; it asks on every change of its search text.
//
//   PosEntry = {id, product_id: id | null, sku, variant_label, displayName, sale_price, cost_price,
//               purchase_price, tax_percent, discount_percent, unit_name, stock_qty, cleanSku,
//               isPackage, parentProduct: {id, name, type, unit_name} | null}
//              (a package: id is the package's, sku its short code, cleanSku "pkg-<id>")
//
//   pos.search {tab: "product" | "service" | "package", text, branchId: id | null, limit? (1..50, 30)}
//              -> {entries: [PosEntry], more, exact: PosEntry | null, exactIsPrefix, serviceCode: text | null}
//              entries: the tab's entries whose search text (name, code, variant label; a package's
//              name and customer) holds the trimmed text, ignoring ASCII case, in the panel's order
//              (products newest first, their SKUs oldest first; packages newest first); none for a
//              blank text. exact: the entry whose trimmed lower-case code is the text;
//              exactIsPrefix: another code of the tab starts with the text, so a scanner's
//              code is not complete yet. stock_qty is the on-hand at branchId (stockable SKUs).
//              serviceCode: on the product tab with no exact entry, the code of the service whose
//              code is the text (a service scanned on the wrong tab), else null.
//   pos.counts {} -> {product, service, package}   (entries of each tab)
#include "core/sales/pos_commands.h"

#include <memory>

#include "core/sales/pos_catalog.h"
#include "db/database_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::sales {

TV_RECORD(PosProduct, id, name, type, unit_name)
TV_RECORD(PosEntry, id, product_id, sku, variant_label, displayName, sale_price, cost_price, purchase_price,
          tax_percent, discount_percent, unit_name, stock_qty, cleanSku, isPackage, parentProduct)
TV_RECORD(PosSearchResult, entries, more, exact, exactIsPrefix, serviceCode)
TV_RECORD(PosCounts, product, service, package)

namespace {

using ipc::Json;

PosTab tabOf(const std::string& name) {
  if (name == "product") return PosTab::Product;
  if (name == "service") return PosTab::Service;
  if (name == "package") return PosTab::Package;
  throw ipc::CommandError(400, "tab must be \"product\", \"service\" or \"package\".");
}

}  // namespace

void registerPosCommands(ipc::Router& router, db::DatabaseService& databases) {
  auto catalog = std::make_shared<PosCatalog>();
  router.add("pos.search", [&databases, catalog](const Json& args) -> Json {
    PosSearch request;
    request.tab = tabOf(ipc::requiredArg<std::string>(args, "tab"));
    request.text = ipc::optionalArg<std::string>(args, "text");
    request.branchId = ipc::optionalArg<std::optional<std::int64_t>>(args, "branchId");
    request.limit = ipc::optionalArg<int>(args, "limit", 30);
    if (request.limit < 1 || request.limit > PosCatalog::kMaxLimit) {
      throw ipc::CommandError(400, "limit must be between 1 and 50.");
    }
    return Json(catalog->search(databases.get(), request));
  });
  router.add("pos.counts", [&databases, catalog](const Json&) -> Json {
    return Json(catalog->counts(databases.get()));
  });
}

}  // namespace tradevane::sales
