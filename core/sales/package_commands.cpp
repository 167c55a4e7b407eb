// packages.*: the deals manager over saved carts (packages and their lines).
//
//   packages.list    {search?, page? (0), pageSize? (1..100, 50)}
//                    -> {rows: [{id, package_name, customer_name, total_amount, created_at}], total}
//                    (search matches package_name only, ignoring case; newest first)
//   packages.items   {packageId} -> [{id, product_id, product_name, quantity, unit_price, discount_val, tax_val,
//                                     total}]
//                    (product_id as stored: an id or a custom entry's text; product_name the product's current
//                     name, "" when none; the deal's bill discount and tax are no lines here; 404 "Package
//                     not found.")
//   packages.save    {id, name, lines: [{id, quantity, discount, tax}]}
//                    -> {id, totalAmount, lines: [{id, total}]}
//                    (blank name: 400 "Deal name is required."; quantity > 0, discount and tax 0..100; a line
//                     of another package: 400; every line's total (quantity x unit price) and the package
//                     total (the lines' net total: line discount and tax, then the deal's bill discount and
//                     tax) are computed again, in the same transaction; a fixed bill discount above the
//                     lines: 400 "The discount is more than the bill."; lines answers every line of the
//                     package)
//   packages.delete  {id} -> {deleted: id}   (lines first, then the package, one transaction; 404 unknown)
#include "core/sales/package_commands.h"

#include <iostream>

#include "core/sales/package_service.h"
#include "db/database_service.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::sales {

TV_RECORD(PackageListRow, id, package_name, customer_name, total_amount, created_at)
TV_RECORD(PackageListPage, rows, total)
TV_RECORD(PackageLineEdit, id, quantity, discount, tax)
TV_RECORD(PackageEdit, id, name, lines)
TV_RECORD(PackageLineTotal, id, total)
TV_RECORD(PackageSaveResult, id, totalAmount, lines)

namespace {

using ipc::Json;

using ipc::logged;

}  // namespace

void registerPackageCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("packages.list", [&databases](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto page = ipc::optionalArg<int>(args, "page", 0);
    const auto pageSize = ipc::optionalArg<int>(args, "pageSize", 50);
    return logged("Load packages error:",
                  [&] { return Json(PackageService(*databases.get()).list(search, page, pageSize)); });
  });

  router.add("packages.items", [&databases](const Json& args) -> Json {
    const auto packageId = ipc::requiredArg<Id>(args, "packageId");
    return logged("PACKAGE LOAD ERROR:", [&] {
      Json out = Json::array();
      for (const PackageLine& line : PackageService(*databases.get()).items(packageId)) {
        out.push_back(Json{{"id", line.id},
                           {"product_id", line.product_id},
                           {"product_name", line.product_name},
                           {"quantity", line.quantity},
                           {"unit_price", line.unit_price},
                           {"discount_val", line.discount_val},
                           {"tax_val", line.tax_val},
                           {"total", line.total}});
      }
      return out;
    });
  });

  router.add("packages.save", [&databases](const Json& args) -> Json {
    PackageEdit edit;
    ipc::readArgs(args, edit, {"id", "name", "lines"});
    return logged("Save error:", [&] { return Json(PackageService(*databases.get()).save(edit)); });
  });

  router.add("packages.delete", [&databases](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return logged("Delete error:", [&] {
      PackageService(*databases.get()).remove(id);
      return Json{{"deleted", id}};
    });
  });
}

}  // namespace tradevane::sales
