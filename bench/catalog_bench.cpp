// The catalogue screens on a demo shop (100,000 SKUs by default; `--skus N`
// for a smaller one), through the catalog.* commands as the pages call them:
// the product list's first page, opening the designer, and saving a product
// of 50 SKUs.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/demo_bench_shop.h"

namespace {

using tradevane::ipc::Json;

// main sets this before the first call of shop(), which is when it is read.
int shopSkus = tradevane::demo::ShopSize{}.skus;  // --skus N

struct Shop {
  // The size is worked out while the shop is constructed, so it follows --skus. Restocks grow with
  // it at 12 per SKU: 2,000 SKUs get 24,000.
  tradevane::bench::DemoBenchShop demo{"catalog-bench", [] {
    tradevane::demo::ShopSize size;
    size.skus = shopSkus;
    size.invoices = 1000;  // the catalogue screens read products, not invoices
    size.customers = 100;
    size.restocks = shopSkus * 12;
    return size;
  }()};
  tradevane::ipc::Router& router = demo.router();
  std::string description;
  Json bigForm;   // a product of 50 SKUs, made once
  Json bigSkus;   // its rows with their ids
  std::int64_t bigId = 0;

  Shop() {
    const auto& built = demo.summary();
    description = std::to_string(built.skus / 1000) + "k SKUs, " + std::to_string(built.ledgerRows / 1000) +
                  "k ledger rows";
    bigForm = {{"name", "Bench Rack of 50"}, {"product_code", "B0001"}, {"type", "stockable"}};
    Json rows = Json::array();
    for (int i = 0; i < 50; ++i) {
      rows.push_back({{"sku", "BENCH-" + std::to_string(i)}, {"sale_price", "10.50"}, {"cost_price", "7"}});
    }
    const Json saved = router.call("catalog.saveProduct", {{"form", bigForm}, {"skus", rows}});
    bigId = saved["id"].get<std::int64_t>();
    bigSkus = Json::array();
    // The ids tie the rows of a later save to the SKUs made here; the price is filled in at that
    // point.
    for (const Json& sku : saved["skus"]) bigSkus.push_back({{"id", sku["id"]}, {"sku", sku["sku"]}});
  }
};

// Built on first use and not as a plain global, because a global would be constructed before main
// has read --skus.
Shop& shop() {
  static Shop s;
  return s;
}

void BM_ProductListFirstPage(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`catalog.products`, the first page of 50 with SKUs and stock | " + s.description);
  for (auto _ : state) benchmark::DoNotOptimize(s.router.call("catalog.products", {{"branchId", 1}}));
}
BENCHMARK(BM_ProductListFirstPage)->Unit(benchmark::kMillisecond);

void BM_ProductListSearch(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`catalog.products`, the first page of a text search (\"kettle\") | " + s.description);
  for (auto _ : state) benchmark::DoNotOptimize(s.router.call("catalog.products", {{"text", "kettle"}}));
}
BENCHMARK(BM_ProductListSearch)->Unit(benchmark::kMillisecond);

void BM_DesignerOpen(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("designer open: `catalog.product` (50 SKUs) and `catalog.lookups` | " + s.description);
  // The two commands are timed together, so the figure is their sum.
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.router.call("catalog.product", {{"id", s.bigId}}));
    benchmark::DoNotOptimize(s.router.call("catalog.lookups", Json::object()));
  }
}
BENCHMARK(BM_DesignerOpen)->Unit(benchmark::kMillisecond);

void BM_SaveProductOf50Skus(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`catalog.saveProduct` of a product with 50 SKUs, every price changed (goal: ≤ 20 ms) | " +
                 s.description);
  int round = 0;
  for (auto _ : state) {
    Json rows = s.bigSkus;
    // The prices step through 10 to 16 and start again, and the first 10 replaces the 10.50 the
    // product was made with, so each save changes all 50 prices.
    for (Json& row : rows) row["sale_price"] = 10 + (round % 7);
    ++round;
    // editId makes this an edit of the one product made in the constructor, not a new product in
    // each pass.
    benchmark::DoNotOptimize(
        s.router.call("catalog.saveProduct", {{"form", s.bigForm}, {"skus", rows}, {"editId", s.bigId}}));
  }
}
BENCHMARK(BM_SaveProductOf50Skus)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  // main is written out in place of BENCHMARK_MAIN because --skus has to be taken out first:
  // ReportUnrecognizedArguments would otherwise count it as unknown and end the run with 1 before
  // a benchmark starts.
  shopSkus = tradevane::bench::takeSkusArgument(argc, argv, shopSkus);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
