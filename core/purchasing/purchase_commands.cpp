// purchasing.*: purchase orders raised to suppliers, listed, and received into stock.
//
//   OrderRow  = {id, reference, supplier_id: id | null, supplier_name, date, total, status,
//                branch_id: id | null, branch_name: text | null}
//               (supplier_name: the supplier party's name, "Unknown Supplier" when none; date: the
//                order date, else the day it was stored, else "No Date"; status in lower case,
//                "pending" when empty)
//   OrderLine = {id, sku_id: id | null, product_name, sku, quantity, cost}
//               ("Unknown Product" and "N/A" when the SKU or its product is gone)
//
//   purchasing.setup   {} -> {suppliers: [{id, name}], skuCount, reference}
//                      (active supplier parties by name, at most 200; reference: one no order carries)
//   purchasing.skus    {search, limit? (1..50, 50)}
//                      -> {rows: [{sku_id, sku, product_name, base_price}], more}
//                      (SKUs whose code or product name contains the trimmed text, ignoring ASCII
//                       case, in catalogue order; none for a blank text; base_price: the cost price)
//   purchasing.save    {supplierId: id | null, branchId, orderDate: "YYYY-MM-DD", reference?, notes?,
//                       lines: [{skuId, qty, cost}]}   (qty and cost: numbers or decimal text as typed)
//                      -> {id, reference, total, status: "ordered", nextReference}
//                      (one transaction; total: the lines' quantity x cost each rounded to the cent,
//                       halves away from zero, then summed; the reference given is kept unless an
//                       order carries it; 400 with nothing written: "Please select a supplier and add
//                       items.", a quantity <= 0, a negative cost, an unknown SKU, branch or supplier)
//   purchasing.list    {search?, page? (0), pageSize? (1..100, 50)} -> {rows: [OrderRow], total}
//                      (newest first; search: the reference contains it, ignoring case)
//   purchasing.open    {id} -> {order: OrderRow, notes: text | null, lines: [OrderLine]}   (404 unknown id)
//   purchasing.receive {id} -> {id, status: "received", branchId, onHand: [{skuId, branchId, onHand}]}
//                      (one transaction: an "in" stock row per line into the order's branch with the
//                       order's reference, the line's cost and the supplier; 409 "Order already
//                       received" with nothing written unless the order is "ordered"; 404 unknown id)
#include "core/purchasing/purchase_commands.h"

#include "core/purchasing/purchase_service.h"
#include "db/database_service.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::purchasing {

TV_RECORD(SupplierChoice, id, name)
TV_RECORD(SkuChoice, sku_id, sku, product_name, base_price)
TV_RECORD(SkuMatches, rows, more)
TV_RECORD(EntrySetup, suppliers, skuCount, reference)
TV_RECORD(OrderLineInput, skuId, qty, cost)
TV_RECORD(OrderInput, supplierId, branchId, orderDate, reference, notes, lines)
TV_RECORD(SavedOrder, id, reference, total, status, nextReference)
TV_RECORD(OrderRow, id, reference, supplier_id, supplier_name, date, total, status, branch_id, branch_name)
TV_RECORD(OrderPage, rows, total)
TV_RECORD(OrderLineRow, id, sku_id, product_name, sku, quantity, cost)
TV_RECORD(OrderDetail, order, notes, lines)
TV_RECORD(OnHand, skuId, branchId, onHand)
TV_RECORD(ReceiptResult, id, status, branchId, onHand)

namespace {

using ipc::Json;
using ipc::logged;

}  // namespace

void registerPurchaseCommands(ipc::Router& router, db::DatabaseService& databases, ActorSource actor) {
  // The connection is held for the whole call.
  auto with = [&databases, actor](auto&& operation) {
    const auto db = databases.get();
    PurchaseService service(*db, actor ? actor() : Actor{});
    return operation(service);
  };

  router.add("purchasing.setup", [with](const Json&) -> Json {
    return logged("Load Error:", [&] { return with([](PurchaseService& s) { return Json(s.setup()); }); });
  });

  router.add("purchasing.skus", [with](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const int limit = ipc::optionalArg<int>(args, "limit", kMaxSkuMatches);
    return logged("Load Error:", [&] { return with([&](PurchaseService& s) { return Json(s.skus(search, limit)); }); });
  });

  router.add("purchasing.save", [with](const Json& args) -> Json {
    OrderInput input;
    ipc::readArgs(args, input, {"branchId", "lines"});
    return logged("Save Error:", [&] { return with([&](PurchaseService& s) { return Json(s.save(input)); }); });
  });

  router.add("purchasing.list", [with](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const int page = ipc::optionalArg<int>(args, "page", 0);
    const int pageSize = ipc::optionalArg<int>(args, "pageSize", 50);
    return logged("Fetch Error:",
                  [&] { return with([&](PurchaseService& s) { return Json(s.list(search, page, pageSize)); }); });
  });

  router.add("purchasing.open", [with](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return logged("Error loading details:", [&] { return with([&](PurchaseService& s) { return Json(s.open(id)); }); });
  });

  router.add("purchasing.receive", [with](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return logged("Receive Error:", [&] { return with([&](PurchaseService& s) { return Json(s.receive(id)); }); });
  });
}

}  // namespace tradevane::purchasing
