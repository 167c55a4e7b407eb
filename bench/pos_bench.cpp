// The point of sale's product panel on a shop of demo size (100,000 SKUs,
// about two million ledger rows), built once per run in a temporary folder
// removed at exit. Every figure goes through the pos.* commands as the page
// calls them on a keystroke.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/demo_bench_shop.h"

namespace {

using tradevane::ipc::Json;

struct Shop {
  tradevane::bench::DemoBenchShop demo{"pos-bench", [] {
    tradevane::demo::ShopSize size;
    size.invoices = 1000;  // the panel reads the catalogue and the ledger, not the invoices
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

// The first search after a product was edited rebuilds the index.
void BM_PosSearchAfterCatalogueEdit(benchmark::State& state) {
  Shop& s = shop();
  state.SetLabel("`pos.search` right after a product edit (index rebuilt) | " + s.description);
  auto db = s.demo.databases().get();
  for (auto _ : state) {
    db->execute("UPDATE products SET name = name WHERE id = 1");
    benchmark::DoNotOptimize(s.search("qzqx"));
  }
}
BENCHMARK(BM_PosSearchAfterCatalogueEdit)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
