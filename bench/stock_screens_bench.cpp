// The stock screens on the demo shop (100,000 SKUs, about two million ledger
// rows): the commands as the pages call them, through the router, answers
// written as the server sends them. TRADEVANE_BENCH_SHOP names a demo pos.db
// to copy instead of building one (minutes).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/demo_bench_shop.h"
#include "core/inventory/stock_service.h"
#include "ipc/record.h"

// The records as the record layer wrote them before the stock list became
// text (only the comparison below uses these).
namespace tradevane::inventory {
TV_RECORD(StockRecord, sku_id, product_name, sku, current_stock, cost_price)
TV_RECORD(BranchRecord, id, name)
}  // namespace tradevane::inventory

namespace {

using tradevane::ipc::Json;

// One fixture serves the whole program: the shop database, its router and the ids that the
// benchmarks put into their requests. The ids are looked up once, in the constructor, so no timed
// loop pays for those queries.
struct Shop {
  tradevane::bench::DemoBenchShop demo{"stock-screens-bench", tradevane::demo::ShopSize{}};
  // Bound from demo, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  tradevane::ipc::Router& router = demo.router();
  std::vector<std::int64_t> skuIds;
  std::int64_t branchId = 0;
  std::int64_t otherBranchId = 0;
  std::int64_t supplierId = 0;
  std::string description;

  // On an empty table value_or(0) leaves the id or count at 0 instead of failing, and the
  // benchmarks would then send 0 as the branch or supplier.
  Shop() {
    auto& db = *demo.databases().get();
    // The counts only feed the label. They are divided as integers, so 1,999,999 ledger rows are
    // shown as "1999k".
    const auto skus = db.queryInt("SELECT COUNT(*) FROM product_skus").value_or(0);
    const auto ledger = db.queryInt("SELECT COUNT(*) FROM stock_transactions").value_or(0);
    description = "demo shop: " + std::to_string(skus / 1000) + "k SKUs, " + std::to_string(ledger / 1000) +
                  "k ledger rows";
    branchId = db.queryInt("SELECT id FROM branches ORDER BY id LIMIT 1").value_or(0);
    otherBranchId = db.queryInt("SELECT id FROM branches ORDER BY id LIMIT 1 OFFSET 1").value_or(0);
    supplierId = db.queryInt("SELECT user_id FROM user_companies WHERE role_type = 'supplier' ORDER BY user_id LIMIT 1")
                     .value_or(0);
    // Read in id order, so that the fixed random seeds below choose the same SKUs from the same
    // shop on every run.
    auto st = db.prepare("SELECT id FROM product_skus ORDER BY id");
    while (st.step()) skuIds.push_back(st.getInt(0));
  }

  std::string call(const std::string& name, const Json& args) { return router.callText(name, args); }
};

// Built on the first call and shared from then on. What the audit and batch benchmarks write
// therefore stays in the database for whatever runs after them.
Shop& shop() {
  static Shop s;
  return s;
}

void label(benchmark::State& state, const std::string& what) { state.SetLabel(what + " | " + shop().description); }

// Sends one unchanging request per iteration. Both the shop and args exist before the loop starts,
// so neither is part of the time; the answer string is created and freed inside it, so that cost
// is.
void run(benchmark::State& state, const std::string& command, const Json& args, const std::string& what) {
  Shop& s = shop();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string answer = s.call(command, args);
    bytes = answer.size();
    // Marks the answer as used, so the optimiser cannot drop the work that made it.
    benchmark::DoNotOptimize(answer.data());
  }
  // The size of the last answer, as each iteration overwrites it.
  state.counters["bytes"] = static_cast<double>(bytes);
  label(state, what);
}

void BM_SummaryFirstPage(benchmark::State& state) {
  run(state, "stock.summary", {{"branchId", shop().branchId}, {"limit", 100}},
      "Stock summary, first page of 100 for one branch (goal: ≤ 50 ms)");
}
BENCHMARK(BM_SummaryFirstPage)->Unit(benchmark::kMillisecond);

void BM_SummarySearchWithTotal(benchmark::State& state) {
  run(state, "stock.summary", {{"branchId", shop().branchId}, {"search", "towel"}, {"limit", 100}, {"withTotal", true}},
      "Stock summary, the text \"towel\", first page and the count of every match");
}
BENCHMARK(BM_SummarySearchWithTotal)->Unit(benchmark::kMillisecond);

// Has its own loop instead of run() because the label quotes the answer's size, which is known
// only after the loop.
void BM_StockListCommand(benchmark::State& state) {
  Shop& s = shop();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string answer = s.call("stock.refreshInventory", {{"branchId", s.branchId}});
    bytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  char size[32];
  // Megabytes of 1,000,000 bytes: 12,345,678 bytes print as "12.3 MB".
  std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
  label(state, std::string("`stock.refreshInventory` command, every SKU, JSON answer included (") + size +
                   "; goal: ≤ 200 ms)");
}
BENCHMARK(BM_StockListCommand)->Unit(benchmark::kMillisecond);

void BM_StockListCommandTwoColumns(benchmark::State& state) {
  Shop& s = shop();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The inner braces become a Json array of two strings, while the outer pairs, each starting
    // with a string key, become an object. Set against BM_StockListCommand, the difference is the
    // cost of the other columns.
    const std::string answer =
        s.call("stock.refreshInventory", {{"branchId", s.branchId}, {"fields", {"sku_id", "current_stock"}}});
    bytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
  label(state, std::string("`stock.refreshInventory`, only the SKU id and the stock (") + size + ")");
}
BENCHMARK(BM_StockListCommandTwoColumns)->Unit(benchmark::kMillisecond);

// The route the answer took before it was written as text: the records as a
// Json tree through the record layer, then dumped.
void BM_StockListAsJsonTree(benchmark::State& state) {
  Shop& s = shop();
  // Calls the service directly, so the router has no part in this time.
  tradevane::inventory::StockService stock(*s.demo.databases().get());
  for (auto _ : state) {
    const auto list = stock.refreshInventory({s.branchId, std::nullopt, std::nullopt, std::nullopt});
    Json answer = {{"stockList", tradevane::ipc::toJsonList(list)}, {"branches", tradevane::ipc::toJsonList(stock.branches())}};
    // An indent of -1 writes compact text. With the replace handler, invalid UTF-8 in a name
    // becomes the replacement character; the default handler would throw and end the benchmark.
    const std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    benchmark::DoNotOptimize(text.data());
  }
  label(state, "The same answer built as a Json tree by the record layer, then dumped (the route before)");
}
BENCHMARK(BM_StockListAsJsonTree)->Unit(benchmark::kMillisecond);

// The same service call as in BM_StockListAsJsonTree without the answer. The gap between the two
// is the price of the branches, the tree and the dump.
void BM_StockListRecordsOnly(benchmark::State& state) {
  Shop& s = shop();
  tradevane::inventory::StockService stock(*s.demo.databases().get());
  for (auto _ : state) {
    const auto list = stock.refreshInventory({s.branchId, std::nullopt, std::nullopt, std::nullopt});
    benchmark::DoNotOptimize(list.data());
  }
  label(state, "The stock list's records alone (no answer)");
}
BENCHMARK(BM_StockListRecordsOnly)->Unit(benchmark::kMillisecond);

// The captured text goes out as the search argument, with no branchId, so the cases below differ
// only in the text and in how often they repeat.
void BM_HistoryText(benchmark::State& state, const char* text, const char* what) {
  run(state, "stock.ledger", {{"search", text}, {"limit", 100}}, what);
}
BENCHMARK_CAPTURE(BM_HistoryText, name, "jacket",
                  "Movement history, a page of 100 with the text \"jacket\" (goal: ≤ 100 ms)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryText, reference, "GRN-1",
                  "Movement history, a page of 100 with the text \"GRN-1\" (a reference)")
    ->Unit(benchmark::kMillisecond);
// A fixed count of three replaces the library's own repetition until enough time has passed, which
// keeps a slow search from stretching the run.
BENCHMARK_CAPTURE(BM_HistoryText, purchase_order, "PO-0004",
                  "Movement history, a page of 100 with the text \"PO-0004\" (a purchase-order reference, few rows)")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HistoryText, nowhere, "SN-48213",
                  "Movement history, a serial-like text that no row holds (the whole ledger walked)")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HistoryText, rare, "Falcon Compact Jacket 1",
                  "Movement history, a page with one product's whole name (its rows are few)")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_HistoryFirstPage(benchmark::State& state) {
  run(state, "stock.ledger", {{"branchId", shop().branchId}, {"limit", 100}},
      "Movement history, first page of 100 of one branch, no text");
}
BENCHMARK(BM_HistoryFirstPage)->Unit(benchmark::kMillisecond);

void BM_HistoryFollowReference(benchmark::State& state) {
  // Sends the value as reference and not as search, which sets it apart from the text cases above.
  run(state, "stock.ledger", {{"reference", "PO-000401"}, {"limit", 100}},
      "Movement history, following a reference (exact, from its index)");
}
BENCHMARK(BM_HistoryFollowReference)->Unit(benchmark::kMillisecond);

// Uses the same text and page size as the "GRN-1" case of BM_HistoryText, so the two screens can
// be compared.
void BM_RowEditorText(benchmark::State& state) {
  run(state, "stock.rows", {{"search", "GRN-1"}, {"limit", 100}}, "Row editor, a page of 100 with the text \"GRN-1\"");
}
BENCHMARK(BM_RowEditorText)->Unit(benchmark::kMillisecond);

void BM_InventoryReport(benchmark::State& state) {
  run(state, "stock.inventoryReport",
      {{"branchId", shop().branchId}, {"from", "2026-01-01"}, {"to", "2026-03-31"}, {"tzOffset", 300}, {"limit", 100}},
      "Inventory report, first page of 100 SKUs over three months of one branch");
}
BENCHMARK(BM_InventoryReport)->Unit(benchmark::kMillisecond);

// Each iteration sends a finalised count for a random SKU. The seed is fixed, so every call of
// this function repeats the same sequence, and a SKU may come up more than once.
void BM_AuditFinalised(benchmark::State& state) {
  Shop& s = shop();
  std::mt19937_64 rng(11);
  for (auto _ : state) {
    // Needs at least one SKU in the shop, since the remainder is taken by the size of the list.
    const std::int64_t sku = s.skuIds[rng() % s.skuIds.size()];
    const std::string answer =
        s.call("stock.audit", {{"skuId", sku}, {"branchId", s.branchId}, {"count", static_cast<int>(rng() % 50)}});
    benchmark::DoNotOptimize(answer.data());
  }
  label(state, "`stock.audit`, a count finalised (goal: ≤ 5 ms)");
}
BENCHMARK(BM_AuditFinalised)->Unit(benchmark::kMillisecond);

void BM_AuditLog(benchmark::State& state) {
  run(state, "stock.auditLog", {{"limit", 100}}, "Audit log, the newest 100 with their counts");
}
BENCHMARK(BM_AuditLog)->Unit(benchmark::kMillisecond);

void BM_Batch20(benchmark::State& state) {
  Shop& s = shop();
  std::mt19937_64 rng(5);
  // Restarts with each call of the function. Within one call it keeps the references apart:
  // BENCH-1, BENCH-2 and so on.
  int n = 0;
  for (auto _ : state) {
    Json lines = Json::array();
    for (int i = 0; i < 20; ++i) {
      // The quantity is 1 to 20, never zero. Elements of a braced list are evaluated left to
      // right, so the SKU always takes the first random number and the quantity the second. One
      // batch may name the same SKU twice.
      lines.push_back({{"skuId", s.skuIds[rng() % s.skuIds.size()]}, {"quantity", 1 + rng() % 20}, {"unitCost", 12.5}});
    }
    const std::string answer = s.call(
        "stock.procureBatch",
        {{"branchId", s.branchId}, {"supplierId", s.supplierId}, {"reference", "BENCH-" + std::to_string(++n)},
         {"lines", lines}});
    benchmark::DoNotOptimize(answer.data());
  }
  label(state, "`stock.procureBatch`, a batch of 20 lines in one transaction");
}
BENCHMARK(BM_Batch20)->Unit(benchmark::kMillisecond);

}  // namespace

// Benchmarks are registered before main, but the shop is built only when one of them first asks
// for it, so listing the names builds nothing.
BENCHMARK_MAIN();
