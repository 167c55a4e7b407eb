// Purchase orders on a shop of demo size (100,000 SKUs, about two million
// ledger rows, 2,000 purchase orders), through the purchasing.* commands as
// the page calls them: the order entry's SKU type-ahead, saving and receiving
// a 50-line order, and a page of the history.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/demo_bench_shop.h"

namespace {

using tradevane::ipc::Json;

struct Shop {
  tradevane::bench::DemoBenchShop demo{"purchase-bench", [] {
    tradevane::demo::ShopSize size;
    size.invoices = 1000;  // the orders read the catalogue and write the ledger, not the invoices
    return size;
  }()};
  tradevane::ipc::Router& router = demo.router();
  std::vector<std::int64_t> skuIds;
  std::vector<std::string> codes;
  std::vector<std::string> words;  // three letters out of product names
  std::int64_t supplierId = 0;
  std::int64_t branchId = 0;
  std::string description;

  Shop() {
    auto& db = *demo.databases().get();
    const auto skus = db.queryInt("SELECT COUNT(*) FROM product_skus").value_or(0);
    const auto ledger = db.queryInt("SELECT COUNT(*) FROM stock_transactions").value_or(0);
    const auto orders = db.queryInt("SELECT COUNT(*) FROM purchase_orders").value_or(0);
    description = std::to_string(skus / 1000) + "k SKUs, " + std::to_string(ledger / 1000) + "k ledger rows, " +
                  std::to_string(orders) + " purchase orders";
    supplierId = db.queryInt("SELECT user_id FROM user_companies WHERE role_type = 'supplier' ORDER BY user_id LIMIT 1")
                     .value_or(0);
    branchId = db.queryInt("SELECT id FROM branches ORDER BY id LIMIT 1").value_or(0);
    std::mt19937_64 rng(7);
    auto st = db.prepare("SELECT s.id, s.sku, p.name FROM product_skus s JOIN products p ON p.id = s.product_id");
    while (st.step()) {
      skuIds.push_back(st.getInt(0));
      codes.push_back(st.getText(1));
      if (rng() % 1000 == 0) {
        const std::string name = st.getText(2);
        const auto blank = name.find(' ');
        if (blank != std::string::npos && blank + 4 < name.size()) words.push_back(name.substr(blank + 1, 3));
      }
    }
  }

  Json skus(const std::string& text) { return router.call("purchasing.skus", {{"search", text}, {"limit", 50}}); }

  // A new order of `lines` random SKUs, saved as the entry screen saves it.
  std::int64_t saveOrder(std::mt19937_64& rng, int lines) {
    Json items = Json::array();
    for (int i = 0; i < lines; ++i) {
      items.push_back({{"skuId", skuIds[rng() % skuIds.size()]}, {"qty", std::to_string(1 + rng() % 40)},
                       {"cost", "12.375"}});
    }
    const Json saved = router.call("purchasing.save", {{"supplierId", supplierId},
                                                       {"branchId", branchId},
                                                       {"orderDate", "2026-03-02"},
                                                       {"notes", "bench"},
                                                       {"lines", items}});
    return saved["id"].get<std::int64_t>();
  }
};

Shop& shop() {
  static Shop s;
  return s;
}

// Three letters of a product name: the first 50 matches in catalogue order.
void BM_PurchaseSkuSearchThreeLetters(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`purchasing.skus`, a three-letter text: the first 50 matches (goal: ≤ 50 ms) | " + s.description);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.skus(s.words[i++ % s.words.size()]));
}
BENCHMARK(BM_PurchaseSkuSearchThreeLetters)->Unit(benchmark::kMillisecond);

// A whole SKU code, as a scanner types it.
void BM_PurchaseSkuSearchCode(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`purchasing.skus`, a scanned SKU code (goal: ≤ 50 ms) | " + s.description);
  std::mt19937_64 rng(11);
  for (auto _ : state) benchmark::DoNotOptimize(s.skus(s.codes[rng() % s.codes.size()]));
}
BENCHMARK(BM_PurchaseSkuSearchCode)->Unit(benchmark::kMillisecond);

// The worst case: a text found nowhere, so every SKU and product is looked at.
void BM_PurchaseSkuSearchNoMatch(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`purchasing.skus`, a text found nowhere (every SKU looked at; goal: ≤ 50 ms) | " + s.description);
  for (auto _ : state) benchmark::DoNotOptimize(s.skus("qzqx"));
}
BENCHMARK(BM_PurchaseSkuSearchNoMatch)->Unit(benchmark::kMillisecond);

// Saving a 50-line order: one transaction with its lines, status and supplier row.
void BM_PurchaseSaveFiftyLines(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`purchasing.save`, a new order of 50 lines | " + s.description);
  std::mt19937_64 rng(13);
  for (auto _ : state) benchmark::DoNotOptimize(s.saveOrder(rng, 50));
}
BENCHMARK(BM_PurchaseSaveFiftyLines)->Unit(benchmark::kMillisecond);

// Receiving a 50-line order into its branch: 50 ledger rows, the status and
// the new on-hand of each SKU, in one transaction. The order is saved
// outside the timing.
void BM_PurchaseReceiveFiftyLines(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`purchasing.receive`, an order of 50 lines into its branch (goal: ≤ 10 ms) | " + s.description);
  std::mt19937_64 rng(17);
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t id = s.saveOrder(rng, 50);
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.router.call("purchasing.receive", {{"id", id}}));
  }
}
BENCHMARK(BM_PurchaseReceiveFiftyLines)->Unit(benchmark::kMillisecond);

// A page of the history searched by part of a reference.
void BM_PurchaseHistoryPage(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`purchasing.list`, a page of 50 with the text \"PO-00\" | " + s.description);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.router.call("purchasing.list", {{"search", "PO-00"}, {"page", 0}, {"pageSize", 50}}));
  }
}
BENCHMARK(BM_PurchaseHistoryPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
