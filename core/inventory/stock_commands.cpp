// stock.*: the stock list, the movements of the ledger and the stock screens' reports.
//
//   stock.refreshInventory {branchId, supplierId?, from?, to?, fields?: [column, ...]}
//                          -> {stockList: [StockRecord, ...], branches: [BranchRecord, ...]}
//                          (every SKU, written straight into the answer; fields names the
//                           columns a screen shows, of sku_id, product_name, sku, current_stock,
//                           cost_price: all when absent)
//   stock.branches         {}  -> [BranchRecord, ...]
//   stock.procure          {skuId, quantity, unitCost?, branchId, supplierId?, reference?,
//                           tracking?: {serials?: ["A1", "A,2"] (or the old text "A1, A2"),
//                           expiry?: "YYYY-MM-DD"}} -> {ok, id}
//   stock.procureBatch     {branchId, supplierId, reference?, lines: [{skuId, quantity, unitCost?,
//                           serials?: [..], expiry?}, ...] (at most 1000)}
//                          -> {ok, ids: [row id per line], stock: [OnHand, ...]}
//                          (one transaction, every line checked first; 400 with the first fault:
//                           'Item "<name>" requires <qty> serial numbers.', 'Item "<name>" is missing
//                           an expiry date.', "Serial <serial> already exists.", "Serial <serial> is
//                           repeated in the batch.", "Please select a Branch, Supplier, and add Items.")
//   stock.adjust           {skuId, quantity, kind: "adjustment_in" | "adjustment_out", branchId, reference?,
//                           reason?, note?, refuseShortfall?}
//                          -> {ok, id, reference, quantity, on_hand}
//                          (a blank reference becomes "ADJ-<ms> <reason>: <note>"; with refuseShortfall a
//                           decrease past the on-hand read in the write is refused: "Insufficient stock!
//                           Branch only has <n> units.")
//   stock.audit            {skuId, branchId, count, notes?}
//                          -> {ok, id, reference, previous, count, variance}
//                          (the on-hand and the variance are read in the write; the row's reference
//                           is "AUDIT-<ms> <notes>", notes "Manual Stock Audit" when blank)
//   stock.transfer         {skuId, quantity, fromBranchId, toBranchId, reference? (the memo),
//                           tracking?: {serials?: [..]}}
//                          -> {ok, reference, leavingId, arrivingId, stock: [OnHand, OnHand]}
//                          (reference "TRF-<ms>" followed by the memo; "Insufficient stock. Available: <n>"
//                           when the source holds less, read in the write)
//   stock.availableSerials {skuId, branchId} -> [serial, ...]
//   stock.offers           {text, branchId?, limit? (1..50, 8), stockableOnly?} -> [StockOffer, ...]
//                          (the catalogue's SKU type-ahead with the category's tracking flags)
//   stock.ledger           {search?, branchId?, type? (all, in, out, transfer, adjustment), reference?
//                           (exactly), from?, to? (local days), tzOffset? (minutes east of UTC, 0),
//                           before?: {time, id}, limit? (1..1000, 100)}
//                          -> {rows: [LedgerRow, ...] (newest first), next: {time, id} | null}
//   stock.rows             {search?, before?, limit?} -> {rows: [StockRow, ...], next}
//   stock.updateRow        {row: StockRow} -> StockRow   (every column but the id and the time)
//   stock.deleteRow        {id} -> {ok}
//   stock.summary          {branchId, search?, categoryId?, brandId?, after? (SKU id), limit?, withTotal?}
//                          -> {rows: [SummaryRecord, ...], next: SKU id | null, total: n | null}
//   stock.summaryLookups   {} -> {categories: [{id, name}], brands: [{id, name}]}
//   stock.inventoryReport  {branchId, from, to (local days), tzOffset?, after?, limit?}
//                          -> {rows: [InventoryRow, ...], next}   (SKUs with a figure, in id order)
//   stock.auditLog         {before?, limit? (1..100)} -> {rows: [AuditLogRow, ...], next}
//   stock.getStockSummary  {branchId} -> [SummaryRecord, ...] ([] on failure, logged)
//   stock.getMasterData    {} -> {cats: [{name}], brands: [{name}]} (empty lists on failure, logged)
//
// Bad input answers 400 with its text; the lists are the screen's to log when they fail.
#include "core/inventory/stock_commands.h"

#include "core/inventory/command_support.h"
#include "core/inventory/stock_reports.h"
#include "core/inventory/stock_service.h"
#include "db/database_service.h"
#include "ipc/json_text.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::inventory {

TV_RECORD(StockRecord, sku_id, product_name, sku, current_stock, cost_price)
TV_RECORD(BranchRecord, id, name)
TV_RECORD(SummaryRecord, sku_id, sku, product_name, brand_name, cat_name, available_stock)
TV_RECORD(StockFilter, branchId, supplierId, from, to)
TV_RECORD(ProcureLine, skuId, quantity, unitCost, branchId, supplierId, reference)
TV_RECORD(BatchLine, skuId, quantity, unitCost, serials, expiry)
TV_RECORD(Batch, branchId, supplierId, reference, lines)
TV_RECORD(OnHand, sku_id, branch_id, on_hand)
TV_RECORD(AdjustLine, skuId, quantity, kind, branchId, reference, reason, note, refuseShortfall)
TV_RECORD(AdjustResult, id, reference, quantity, on_hand)
TV_RECORD(AuditCount, skuId, branchId, count, notes)
TV_RECORD(AuditResult, id, reference, previous, count, variance)
TV_RECORD(TransferLine, skuId, quantity, fromBranchId, toBranchId, reference)
TV_RECORD(StockRow, id, sku_id, user_id, branch_id, supplier_id, type, quantity, cost_price, reference, created_at)
TV_RECORD(LedgerCursor, time, id)
TV_RECORD(LedgerFilter, search, branchId, type, reference, from, to, tzOffset, before, limit)
TV_RECORD(LedgerRow, id, created_at, branch_id, bname, sku_id, sku, product_name, type, quantity, reference)
TV_RECORD(LedgerPage, rows, next)
TV_RECORD(RowFilter, search, before, limit)
TV_RECORD(RowPage, rows, next)
TV_RECORD(SummaryFilter, branchId, search, categoryId, brandId, after, limit, withTotal)
TV_RECORD(SummaryPage, rows, next, total)
TV_RECORD(Lookup, id, name)
TV_RECORD(SummaryLookups, categories, brands)
TV_RECORD(InventoryFilter, branchId, from, to, tzOffset, after, limit)
TV_RECORD(InventoryRow, sku_id, product_name, sku, opening, received, issued, closing, unit_price, total_value)
TV_RECORD(InventoryPage, rows, next)
TV_RECORD(AuditLogFilter, before, limit)
TV_RECORD(AuditLogRow, id, created_at, sku_id, sku, product_name, branch_id, branch_name, actual, variance, reference)
TV_RECORD(AuditLogPage, rows, next)
TV_RECORD(StockOffer, sku_id, product_name, sku, cost_price, current_stock, serial, expiry, cat_name, product_type)
TV_RECORD(OfferSearch, text, branchId, limit, stockableOnly)

namespace {

using commands::logLine;
using commands::okJson;
using commands::raise;
using ipc::CommandError;
using ipc::Json;
namespace jsontext = ipc::jsontext;

// The columns of the stock list a screen asked for (all when it names none).
enum StockField : std::uint8_t {
  kSkuId = 1,
  kProductName = 2,
  kSku = 4,
  kCurrentStock = 8,
  kCostPrice = 16,
};

std::uint8_t stockFields(const Json& args) {
  if (ipc::absent(args, "fields")) return 31;
  std::uint8_t out = 0;
  for (const std::string& name : ipc::optionalArg<std::vector<std::string>>(args, "fields")) {
    if (name == "sku_id") out |= kSkuId;
    else if (name == "product_name") out |= kProductName;
    else if (name == "sku") out |= kSku;
    else if (name == "current_stock") out |= kCurrentStock;
    else if (name == "cost_price") out |= kCostPrice;
    else throw CommandError(400, "fields: unknown column " + name);
  }
  return out;
}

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

// Runs a read or write whose bad input is a 400 with its text.
template <class F>
Json reported(F&& run) {
  try {
    return run();
  } catch (const std::exception&) {
    raise();
  }
}

}  // namespace

void registerStockCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.addText("stock.refreshInventory", [&databases](const Json& args) -> std::string {
    StockFilter filter;
    ipc::readArgs(args, filter, {"branchId"});
    const std::uint8_t fields = stockFields(args);
    try {
      StockService stock(*databases.get());
      // 100,000 records: written as they are read, never built as a tree.
      std::string out;
      out.reserve(1 << 20);
      out += "{\"stockList\":[";
      bool first = true;
      stock.scanInventory(filter, [&](const StockRecordView& r) {
        out += first ? "{" : ",{";
        first = false;
        bool firstField = true;
        auto key = [&](std::uint8_t bit, std::string_view name) {
          if (!(fields & bit)) return false;
          if (!firstField) out += ',';
          firstField = false;
          jsontext::appendKey(out, name);
          return true;
        };
        if (key(kSkuId, "sku_id")) jsontext::appendInt(out, r.sku_id);
        if (key(kProductName, "product_name")) jsontext::appendString(out, r.product_name);
        if (key(kSku, "sku")) jsontext::appendString(out, r.sku);
        if (key(kCurrentStock, "current_stock")) jsontext::appendNumber(out, r.current_stock);
        if (key(kCostPrice, "cost_price")) jsontext::appendNumber(out, r.cost_price);
        out += '}';
      });
      out += "],\"branches\":";
      out += ipc::toJsonList(stock.branches()).dump(-1, ' ', false, Json::error_handler_t::replace);
      out += '}';
      return out;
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
      // A list keeps a serial that holds a comma whole; the old comma-joined
      // text is still read as before.
      if (tracking->contains("serials") && tracking->at("serials").is_string()) {
        line.serials = splitSerials(ipc::optionalArg<std::string>(*tracking, "serials"));
      } else {
        line.serials = ipc::optionalArg<std::vector<std::string>>(*tracking, "serials");
      }
      line.expiry = ipc::optionalArg<std::string>(*tracking, "expiry");
    }
    try {
      return okJson({{"id", StockService(*databases.get()).procure(line)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("stock.procureBatch", [&databases](const Json& args) -> Json {
    Batch batch;
    ipc::readArgs(args, batch, {"lines"});
    try {
      const BatchResult r = StockService(*databases.get()).procureBatch(batch);
      return okJson({{"ids", r.ids}, {"stock", ipc::toJsonList(r.stock)}});
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("stock.adjust", [&databases](const Json& args) -> Json {
    AdjustLine line;
    line.kind = "adjustment_in";
    ipc::readArgs(args, line, {"skuId", "quantity", "branchId"});
    try {
      return okJson(ipc::field::write(StockService(*databases.get()).adjust(line)));
    } catch (const std::exception&) {
      raise();
    }
  });

  router.add("stock.audit", [&databases](const Json& args) -> Json {
    AuditCount count;
    ipc::readArgs(args, count, {"skuId", "branchId"});
    try {
      return okJson(ipc::field::write(StockService(*databases.get()).audit(count)));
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
      return okJson({{"reference", r.reference},
                     {"leavingId", r.leavingId},
                     {"arrivingId", r.arrivingId},
                     {"stock", ipc::toJsonList(r.stock)}});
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

  router.add("stock.offers", [&databases](const Json& args) -> Json {
    OfferSearch search;
    ipc::readArgs(args, search, {"text"});
    return reported([&] { return ipc::toJsonList(StockReports(*databases.get()).offers(search)); });
  });

  router.add("stock.ledger", [&databases](const Json& args) -> Json {
    LedgerFilter filter;
    ipc::readArgs(args, filter);
    return reported([&] { return ipc::field::write(StockReports(*databases.get()).ledger(filter)); });
  });

  router.add("stock.rows", [&databases](const Json& args) -> Json {
    RowFilter filter;
    ipc::readArgs(args, filter);
    return reported([&] { return ipc::field::write(StockReports(*databases.get()).rows(filter)); });
  });

  router.add("stock.updateRow", [&databases](const Json& args) -> Json {
    const StockRow row = ipc::recordArg<StockRow>(args, "row");
    return reported([&] { return ipc::field::write(StockService(*databases.get()).updateRow(row)); });
  });

  router.add("stock.deleteRow", [&databases](const Json& args) -> Json {
    const Id id = ipc::requiredArg<Id>(args, "id");
    return reported([&] {
      StockService(*databases.get()).deleteRow(id);
      return okJson();
    });
  });

  router.add("stock.summary", [&databases](const Json& args) -> Json {
    SummaryFilter filter;
    ipc::readArgs(args, filter, {"branchId"});
    return reported([&] { return ipc::field::write(StockReports(*databases.get()).summary(filter)); });
  });

  router.add("stock.summaryLookups", [&databases](const Json&) -> Json {
    return reported([&] { return ipc::field::write(StockReports(*databases.get()).summaryLookups()); });
  });

  router.add("stock.inventoryReport", [&databases](const Json& args) -> Json {
    InventoryFilter filter;
    ipc::readArgs(args, filter, {"branchId", "from", "to"});
    return reported([&] { return ipc::field::write(StockReports(*databases.get()).inventory(filter)); });
  });

  router.add("stock.auditLog", [&databases](const Json& args) -> Json {
    AuditLogFilter filter;
    ipc::readArgs(args, filter);
    if (filter.limit > 100) throw CommandError(400, "limit must be between 1 and 100.");
    return reported([&] { return ipc::field::write(StockReports(*databases.get()).auditLog(filter)); });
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
