// stock.*: the stock list and the movements of the ledger.
//
//   stock.refreshInventory {branchId, supplierId?, from?, to?}
//                          -> {stockList: [StockRecord, ...], branches: [BranchRecord, ...]}
//   stock.branches         {}  -> [BranchRecord, ...]
//   stock.procure          {skuId, quantity, unitCost?, branchId, supplierId?, reference?,
//                           tracking?: {serials?: "A1, A2", expiry?: "YYYY-MM-DD"}} -> {ok, id}
//   stock.adjust           {skuId, quantity, kind: "adjustment_in" | "adjustment_out", branchId, reference?}
//                          -> {ok, id}
//   stock.transfer         {skuId, quantity, fromBranchId, toBranchId, reference?, tracking?: {serials?: [..]}}
//                          -> {ok, reference, leavingId, arrivingId}
//   stock.availableSerials {skuId, branchId} -> [serial, ...]
//   stock.getStockSummary  {branchId} -> [SummaryRecord, ...] ([] on failure, logged)
//   stock.getMasterData    {} -> {cats: [{name}], brands: [{name}]} (empty lists on failure, logged)
#include "core/inventory/stock_commands.h"

#include "core/inventory/command_support.h"
#include "core/inventory/stock_service.h"
#include "db/database_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::inventory {

TV_RECORD(StockRecord, sku_id, product_name, sku, current_stock, cost_price)
TV_RECORD(BranchRecord, id, name)
TV_RECORD(SummaryRecord, sku_id, sku, product_name, brand_name, cat_name, available_stock)
TV_RECORD(StockFilter, branchId, supplierId, from, to)
TV_RECORD(ProcureLine, skuId, quantity, unitCost, branchId, supplierId, reference)
TV_RECORD(AdjustLine, skuId, quantity, kind, branchId, reference)
TV_RECORD(TransferLine, skuId, quantity, fromBranchId, toBranchId, reference)

namespace {

using commands::logLine;
using commands::okJson;
using commands::raise;
using ipc::CommandError;
using ipc::Json;

// The optional tracking object of a receipt or transfer.
const Json* trackingArg(const Json& args) {
  if (ipc::absent(args, "tracking")) return nullptr;
  const Json& tracking = args.at("tracking");
  ipc::field::requireObject(tracking, "argument tracking");
  return &tracking;
}

Json namesJson(const std::vector<std::optional<std::string>>& names) {
  Json out = Json::array();
  for (const auto& n : names) out.push_back({{"name", ipc::field::write(n)}});
  return out;
}

}  // namespace

void registerStockCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("stock.refreshInventory", [&databases](const Json& args) -> Json {
    StockFilter filter;
    ipc::readArgs(args, filter, {"branchId"});
    try {
      StockService stock(*databases.get());
      Json list = ipc::toJsonList(stock.refreshInventory(filter));
      return {{"stockList", std::move(list)}, {"branches", ipc::toJsonList(stock.branches())}};
    } catch (const std::exception& e) {
      logLine("Inventory Refresh Error:", e.what());
      raise();
    }
  });

  router.add("stock.branches", [&databases](const Json&) -> Json {
    return ipc::toJsonList(StockService(*databases.get()).branches());
  });

  router.add("stock.procure", [&databases](const Json& args) -> Json {
    ProcureLine line;
    ipc::readArgs(args, line, {"skuId", "quantity", "branchId"});
    if (const Json* tracking = trackingArg(args)) {
      line.serials = ipc::optionalArg<std::string>(*tracking, "serials");
      line.expiry = ipc::optionalArg<std::string>(*tracking, "expiry");
    }
    try {
      return okJson({{"id", StockService(*databases.get()).procure(line)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("stock.adjust", [&databases](const Json& args) -> Json {
    AdjustLine line;
    line.kind = "adjustment_in";
    ipc::readArgs(args, line, {"skuId", "quantity", "branchId"});
    try {
      return okJson({{"id", StockService(*databases.get()).adjust(line)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("stock.transfer", [&databases](const Json& args) -> Json {
    try {
      TransferLine line;
      ipc::readArgs(args, line, {"skuId", "quantity", "fromBranchId", "toBranchId"});
      if (const Json* tracking = trackingArg(args)) {
        line.serials = ipc::optionalArg<std::vector<std::string>>(*tracking, "serials");
      }
      const TransferResult r = StockService(*databases.get()).transfer(line);
      return okJson({{"reference", r.reference}, {"leavingId", r.leavingId}, {"arrivingId", r.arrivingId}});
    } catch (const std::exception& e) {
      logLine("DB TRANSACTION FAILED:", e.what());
      raise();
    }
  });

  router.add("stock.availableSerials", [&databases](const Json& args) -> Json {
    const Id skuId = ipc::requiredArg<Id>(args, "skuId");
    const Id branchId = ipc::requiredArg<Id>(args, "branchId");
    try {
      return StockService(*databases.get()).availableSerials(skuId, branchId);
    } catch (const std::exception& e) {
      logLine("Serial Load Error:", e.what());
      raise();
    }
  });

  router.add("stock.getStockSummary", [&databases](const Json& args) -> Json {
    try {
      const Id branchId = ipc::requiredArg<Id>(args, "branchId");
      return ipc::toJsonList(StockService(*databases.get()).getStockSummary(branchId));
    } catch (const std::exception& e) {
      logLine("DEBUG - Summary Fetch Error:", e.what());
      return Json::array();
    }
  });

  router.add("stock.getMasterData", [&databases](const Json&) -> Json {
    try {
      const MasterData data = StockService(*databases.get()).getMasterData();
      return Json{{"cats", namesJson(data.cats)}, {"brands", namesJson(data.brands)}};
    } catch (const std::exception& e) {
      logLine("DEBUG - getMasterData failed:", e.what());
      return Json{{"cats", Json::array()}, {"brands", Json::array()}};
    }
  });
}

}  // namespace tradevane::inventory
