// The point of sale's product panel on a shop of demo size (100,000 SKUs,
// about two million ledger rows), built once per run in a temporary folder
// removed at exit. Every figure goes through the pos.* commands as the page
// calls them on a keystroke.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/demo_bench_shop.h"

namespace {

using tradevane::ipc::Json;

int shopSkus = tradevane::demo::ShopSize{}.skus;  // --skus N

struct Shop {
  tradevane::bench::DemoBenchShop demo{"pos-bench", [] {
    tradevane::demo::ShopSize size;
    size.skus = shopSkus;
    size.invoices = 1000;  // the panel reads the catalogue and the ledger, not the invoices
    size.restocks = shopSkus * 12;
    return size;
  }()};
  tradevane::ipc::Router& router = demo.router();
  std::vector<std::string> codes;
  std::vector<std::string> words;  // three letters out of product names
  std::string description;

  Shop() {
    const auto& built = demo.summary();
    description = std::to_string(built.skus / 1000) + "k SKUs, " + std::to_string(built.ledgerRows / 1000) +
                  "k ledger rows";
    std::mt19937_64 rng(7);
    auto st =
        demo.databases().get()->prepare("SELECT s.sku, p.name FROM product_skus s JOIN products p ON p.id = s.product_id");
    while (st.step()) {
      codes.push_back(st.getText(0));
      if (rng() % 1000 == 0) {
        const std::string name = st.getText(1);
        const auto blank = name.find(' ');
        if (blank != std::string::npos && blank + 4 < name.size()) words.push_back(name.substr(blank + 1, 3));
      }
    }
  }

  Json search(const std::string& text) {
    return router.call("pos.search", {{"tab", "product"}, {"text", text}, {"branchId", 1}});
  }
};

Shop& shop() {
  static Shop s;
  return s;
}

// A three-letter text: the first page of matches, with the stock of each row.
void BM_PosSearchThreeLetters(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`pos.search`, a three-letter text: first 30 rows with their stock (goal: ≤ 50 ms in the page) | " + s.description);
  s.search("warm-up");
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.search(s.words[i++ % s.words.size()]));
}
BENCHMARK(BM_PosSearchThreeLetters)->Unit(benchmark::kMillisecond);

// A text found nowhere: every offered SKU is looked at.
void BM_PosSearchNoMatch(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`pos.search`, a text found nowhere (every SKU looked at) | " + s.description);
  for (auto _ : state) benchmark::DoNotOptimize(s.search("qzqx"));
}
BENCHMARK(BM_PosSearchNoMatch)->Unit(benchmark::kMillisecond);

// A scanner's whole code: the exact entry, whether the code is complete, and
// the matching rows.
void BM_PosScanCode(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`pos.search`, a scanned code: exact entry and prefix check (goal: ≤ 30 ms to the cart) | " + s.description);
  std::mt19937_64 rng(11);
  for (auto _ : state) benchmark::DoNotOptimize(s.search(s.codes[rng() % s.codes.size()]));
}
BENCHMARK(BM_PosScanCode)->Unit(benchmark::kMillisecond);

// The first search after a product was edited: the triggers noted the
// product, and the search re-reads it alone.
void BM_PosSearchAfterCatalogueEdit(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`pos.search` right after a product edit written in SQL (that product re-read) | " + s.description);
  auto db = s.demo.databases().get();
  for (auto _ : state) {
    db->execute("UPDATE products SET name = name WHERE id = 1");
    benchmark::DoNotOptimize(s.search("qzqx"));
  }
}
BENCHMARK(BM_PosSearchAfterCatalogueEdit)->Unit(benchmark::kMillisecond)->Iterations(10);

// The counter's first search after the owner saved one product of four SKUs
// through the designer's command (a price change): only the search is timed.
void BM_PosSearchAfterProductSave(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`pos.search` right after `catalog.saveProduct` of one product (goal: ≤ 5 ms) | " + s.description);
  using Json = tradevane::ipc::Json;
  const Json product = s.router.call("catalog.product", {{"id", 2}});
  s.search(s.words.empty() ? "warm" : s.words[0]);
  int round = 0;
  for (auto _ : state) {
    Json skus = Json::array();
    for (const Json& sku : product["skus"]) {
      skus.push_back({{"id", sku["id"]}, {"sale_price", 100 + (round % 50)}});
    }
    ++round;
    s.router.call("catalog.saveProduct", {{"form",
                                           {{"name", product["name"]},
                                            {"product_code", product["code"]},
                                            {"category_id", product["category_id"]},
                                            {"brand_id", product["brand_id"]},
                                            {"unit_id", product["unit_id"]},
                                            {"type", product["type"]}}},
                                          {"skus", skus},
                                          {"editId", 2}});
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.search(product["skus"][0]["sku"].get<std::string>()));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
}
BENCHMARK(BM_PosSearchAfterProductSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A write that may touch any product (a unit renamed) still rebuilds the index.
void BM_PosSearchAfterUnitRename(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`pos.search` right after a unit was renamed (index rebuilt) | " + s.description);
  auto db = s.demo.databases().get();
  for (auto _ : state) {
    db->execute("UPDATE units SET name = name WHERE id = 1");
    benchmark::DoNotOptimize(s.search("qzqx"));
  }
}
BENCHMARK(BM_PosSearchAfterUnitRename)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  shopSkus = tradevane::bench::takeSkusArgument(argc, argv, shopSkus);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
