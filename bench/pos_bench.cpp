// The point of sale's product panel on a shop of demo size (100,000 SKUs,
// about two million ledger rows), built once per run in a temporary folder
// removed at exit. Every figure goes through the pos.* commands as the page
// calls them on a keystroke.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/core_commands.h"
#include "core/demo/demo_shop.h"
#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"

namespace {

using tradevane::ipc::Json;

struct Shop {
  std::filesystem::path dir;
  std::unique_ptr<tradevane::db::DatabaseService> databases;
  tradevane::ipc::Router router;
  std::unique_ptr<tradevane::core::CoreContext> context;
  std::vector<std::string> codes;
  std::vector<std::string> words;  // three letters out of product names
  std::string description;

  Shop() {
    dir = std::filesystem::temp_directory_path() / ("tradevane-pos-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // TRADEVANE_BENCH_SHOP names a demo pos.db built earlier: a copy of it is
    // used instead of building one, which takes minutes.
    const char* prebuilt = std::getenv("TRADEVANE_BENCH_SHOP");
    if (prebuilt && *prebuilt) std::filesystem::copy_file(prebuilt, dir / "pos.db");
    databases = std::make_unique<tradevane::db::DatabaseService>(dir);
    databases->registerMigrations(tradevane::db::kPosDb, tradevane::db::posMigrations());
    databases->registerIndexes(tradevane::db::kPosDb, tradevane::db::posIndexes());
    tradevane::demo::ShopSummary built;
    if (prebuilt && *prebuilt) {
      auto& db = *databases->get();
      built.skus = db.queryInt("SELECT COUNT(*) FROM product_skus").value_or(0);
      built.ledgerRows = db.queryInt("SELECT COUNT(*) FROM stock_transactions").value_or(0);
    } else {
      tradevane::demo::ShopSize size;
      size.invoices = 1000;  // the panel reads the catalogue and the ledger, not the invoices
      built = tradevane::demo::buildShop(*databases->get(), size);
    }
    description = std::to_string(built.skus / 1000) + "k SKUs, " + std::to_string(built.ledgerRows / 1000) +
                  "k ledger rows";
    context = std::make_unique<tradevane::core::CoreContext>(tradevane::core::CoreContext{*databases});
    tradevane::core::registerCoreCommands(router, *context);
    std::mt19937_64 rng(7);
    auto st = databases->get()->prepare("SELECT s.sku, p.name FROM product_skus s JOIN products p ON p.id = s.product_id");
    while (st.step()) {
      codes.push_back(st.getText(0));
      if (rng() % 1000 == 0) {
        const std::string name = st.getText(1);
        const auto blank = name.find(' ');
        if (blank != std::string::npos && blank + 4 < name.size()) words.push_back(name.substr(blank + 1, 3));
      }
    }
  }
  ~Shop() {
    context.reset();
    databases.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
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
  auto db = s.databases->get();
  for (auto _ : state) {
    db->execute("UPDATE products SET name = name WHERE id = 1");
    benchmark::DoNotOptimize(s.search("qzqx"));
  }
}
BENCHMARK(BM_PosSearchAfterCatalogueEdit)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
