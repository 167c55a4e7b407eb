// Stock list and stock movements on a large ledger.
//
// Two databases are built once per run of this program, in a temporary
// folder removed at exit:
//   large: 100,000 SKUs across 5 branches, 2,000,000 ledger rows, with the
//          indexes the stock service adds after the migrations;
//   small: 10,000 SKUs, 200,000 ledger rows, with the migrations' indexes
//          only, for the per-SKU correlated sub-query form of the stock list
//          (the form a screen would send through sql.select) beside ours.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "core/core_commands.h"
#include "core/inventory/stock_commands.h"
#include "core/inventory/stock_service.h"
#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"

namespace {

using tradevane::db::Database;
using tradevane::db::DatabaseService;
using tradevane::inventory::Id;
using tradevane::inventory::StockFilter;
using tradevane::inventory::StockService;

// The branch ids are 1 to kBranches, and the transfer rows wrap around at this number. The label
// text passed in large() spells out "5 branches", so the two change together.
constexpr int kBranches = 5;
// SKUs 1 to 4 belong to product 1, 5 to 8 to product 2, so 100,000 SKUs make 25,000 products.
constexpr int kSkusPerProduct = 4;

// The folder of this run's databases, removed when the program ends.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    // The process id in the name keeps two runs at the same time out of each other's databases.
    dir = std::filesystem::temp_directory_path() / ("tradevane-stock-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~Scratch() {
    // The error-code overload is used because an exception leaving a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// build() first calls this while the static BenchDb is still being initialised, so the folder is
// complete before the database holder is. Statics are destroyed in reverse order, which releases
// the databases before their folder is removed.
Scratch& scratch() {
  static Scratch s;
  return s;
}

// A built database with the handles that keep it open. The two counts are those asked for at build
// time and are not read again, so the reported counters stay the same whatever the benchmarks
// write.
struct BenchDb {
  std::unique_ptr<DatabaseService> service;
  std::shared_ptr<Database> db;
  int skus = 0;
  int rows = 0;
  std::string description;  // the "Database" column of the README's table
};

// Expects migrated tables in which the fixed ids used here are still free. It writes exactly
// rowCount ledger rows, all in one transaction, and prints wall and CPU time to the error stream.
void populate(Database& db, int skuCount, int rowCount) {
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t cpuStarted = std::clock();
  // Bulk load without waiting on the disk; the measured operations run with
  // the connection's normal setting, restored below.
  const auto synchronous = db.queryInt("PRAGMA synchronous").value_or(2);
  // This comes before the transaction opens because SQLite refuses to change the setting inside
  // one.
  db.executeScript("PRAGMA synchronous = OFF");
  {
    // The inner scope ends the prepared statements and the transaction before the setting is
    // restored below. One transaction for the whole load avoids a commit per row.
    tradevane::db::Transaction tx(db);
    db.execute("INSERT INTO companies (id, name) VALUES (1, 'Bench Co')");
    for (int b = 1; b <= kBranches; ++b) {
      const std::string number = std::to_string(b);
      db.execute("INSERT INTO branches (id, company_id, name, code) VALUES (?1, 1, 'Branch ' || ?2, 'B' || ?2)",
                 {static_cast<std::int64_t>(b), number});
    }
    // The receipts below and the supplier filter of the stock list benchmark rely on these ids.
    db.execute("INSERT INTO users (id, name) VALUES (900, 'Supplier A'), (901, 'Supplier B')");

    auto product = db.prepare("INSERT INTO products (id, name, code, type) VALUES (?1, ?2, ?3, 'stockable')");
    auto sku = db.prepare(
        "INSERT INTO product_skus (id, product_id, sku, cost_price, sale_price) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int s = 1; s <= skuCount; ++s) {
      const int p = (s - 1) / kSkusPerProduct + 1;
      // The first SKU of each group of four inserts the product, so the product row exists before
      // any SKU points to it. For example, s = 5 gives p = 2 and a remainder of 0, while s = 6 to
      // 8 reuse that product.
      if ((s - 1) % kSkusPerProduct == 0) {
        char code[16];
        std::snprintf(code, sizeof code, "%06d", p);
        product.bindValues(static_cast<std::int64_t>(p), "Product " + std::to_string(p), std::string(code));
        product.run();
        product.reset();
      }
      // Cost runs from 10 to 99 and the sale price is always 15 above it: SKU 95 costs 15 and
      // sells at 30.
      sku.bindValues(static_cast<std::int64_t>(s), static_cast<std::int64_t>(p), "SKU-" + std::to_string(s),
                     static_cast<double>(s % 90 + 10), static_cast<double>(s % 90 + 25));
      sku.run();
      sku.reset();
    }

    // A mix of receipts, sales, adjustments and transfer pairs spread over a
    // year, on random SKUs and branches (fixed seed: every run is the same).
    std::mt19937_64 rng(20260301);
    // Both bounds are inclusive. The standard fixes the generator's sequence but not how a
    // distribution maps it, so another standard library may build different data from the same
    // seed.
    std::uniform_int_distribution<int> pickSku(1, skuCount);
    std::uniform_int_distribution<int> pickBranch(1, kBranches);
    std::uniform_int_distribution<int> pickKind(0, 99);
    std::uniform_int_distribution<int> pickQty(1, 20);
    std::uniform_int_distribution<int> pickDay(0, 364);
    std::vector<std::string> days;
    for (int d = 0; d < 365; ++d) {
      char text[32];
      // Days stop at 28 so that the date is valid in every month. For example, d = 100 gives
      // "2025-04-17 10:40:00".
      std::snprintf(text, sizeof text, "2025-%02d-%02d 10:%02d:00", d / 31 % 12 + 1, d % 28 + 1, d % 60);
      days.emplace_back(text);
    }
    auto row = db.prepare(
        "INSERT INTO stock_transactions (sku_id, user_id, branch_id, supplier_id, type, quantity, cost_price, "
        "reference, is_synced, created_at) VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)");
    // The sign of qty carries the direction, since stock on hand is the sum of the quantities.
    auto add = [&](int skuId, int branch, const char* type, double qty, double cost, std::optional<Id> supplier,
                   const std::string& reference, const std::string& when) {
      row.bindValues(static_cast<std::int64_t>(skuId), static_cast<std::int64_t>(branch), supplier, std::string(type),
                     qty, cost, reference, when);
      row.run();
      row.reset();
    };
    int written = 0;
    while (written < rowCount) {
      // Every pass makes the same five draws in the same order, whichever kind comes out. Moving
      // or adding a draw changes all the data after it.
      const int s = pickSku(rng);
      const int b = pickBranch(rng);
      const int kind = pickKind(rng);
      const std::string& when = days[pickDay(rng)];
      const double qty = pickQty(rng);
      if (kind < 40) {
        // The cost is the SKU's own plus 0 to 6, so receipts of one SKU differ in price. Even
        // kinds go to supplier 900, odd ones to 901.
        add(s, b, "in", qty, static_cast<double>(s % 90 + 10 + kind % 7), 900 + kind % 2,
            "BILL-" + std::to_string(written), when);
      } else if (kind < 80) {
        // Sales take 1.25 to 6 units against 1 to 20 for a receipt, and both kinds are equally
        // frequent, so stock tends to grow.
        add(s, b, "out", -qty / 4 - 1, 0, std::nullopt, "Invoice: B" + std::to_string(written), when);
      } else if (kind < 90 || written + 2 > rowCount) {
        // Also takes over from a transfer when only one row is left to write, as a pair would
        // overshoot: with 199,999 of 200,000 written, 199,999 + 2 is too many. Odd kinds add
        // stock, even ones remove it.
        add(s, b, "adjustment", kind % 2 ? qty / 5 : -qty / 5, 0, std::nullopt, "ADJ-" + std::to_string(written), when);
      } else {
        // The next branch, with the last wrapping to the first (5 gives 1), so source and
        // destination always differ.
        const int to = b % kBranches + 1;
        const std::string ref = "TRF-" + std::to_string(written);
        // The two halves share a reference and cancel out, leaving the SKU's total over all
        // branches unchanged.
        add(s, b, "transfer", -qty / 2, 0, std::nullopt, ref, when);
        add(s, to, "transfer", qty / 2, 0, std::nullopt, ref, when);
        // Counts the second row of the pair; the increment below counts the first.
        ++written;
      }
      ++written;
    }
    tx.commit();
  }
  db.executeScript("PRAGMA synchronous = " + std::to_string(synchronous));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // std::clock counts processor time, so the gap between it and the wall time shows how long the
  // load waited.
  const double cpu = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
  std::cerr << "built " << skuCount << " SKUs and " << rowCount << " ledger rows in " << seconds << " s (" << cpu
            << " s CPU)\n";
}

BenchDb build(const std::string& name, int skuCount, int rowCount, bool withIndexes, std::string description) {
  BenchDb out;
  out.service = std::make_unique<DatabaseService>(scratch().dir / name);
  // Registered before the database is fetched, because populate() needs the tables at once.
  out.service->registerMigrations(tradevane::db::kPosDb, tradevane::db::posMigrations());
  out.db = out.service->get(tradevane::db::kPosDb);
  populate(*out.db, skuCount, rowCount);
  // Creating the indexes after the load spares two million inserts from maintaining them, and
  // their cost is printed separately.
  if (withIndexes) {
    const auto started = std::chrono::steady_clock::now();
    out.db->executeScript(tradevane::db::posIndexes());
    std::cerr << "indexed in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
              << " s\n";
  }
  out.skus = skuCount;
  out.rows = rowCount;
  out.description = std::move(description);
  return out;
}

// Built on first use, so a filtered run pays only for the databases it touches. The benchmark
// library may call a function several times to settle the iteration count; the static keeps one
// build for all calls, and whatever one benchmark writes stays for the next.
BenchDb& large() {
  static BenchDb db = build("large", 100'000, 2'000'000, true, "100,000 SKUs, 5 branches, 2,000,000 ledger rows");
  return db;
}

BenchDb& small() {
  static BenchDb db = build("small", 10'000, 200'000, false, "10,000 SKUs, 200,000 ledger rows");
  return db;
}

// The label is "<what is measured> | <database>": scripts/bench turns it into
// a row of the README's table.
void label(benchmark::State& state, const BenchDb& db, const std::string& what) {
  state.SetLabel(what + " | " + db.description);
  state.counters["skus"] = db.skus;
  state.counters["ledger_rows"] = db.rows;
}

void BM_RefreshInventory_Large(benchmark::State& state) {
  BenchDb& db = large();
  StockService stock(*db.db);
  std::size_t listed = 0;
  for (auto _ : state) {
    // The list is also destroyed inside the loop, so freeing it is part of the measured time.
    auto list = stock.refreshInventory(StockFilter{1, std::nullopt, std::nullopt, std::nullopt});
    listed = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  label(state, db, "Stock list (`refreshInventory`), one branch");
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_RefreshInventory_Large)->Unit(benchmark::kMillisecond);

void BM_RefreshInventory_Large_SupplierAndDates(benchmark::State& state) {
  BenchDb& db = large();
  StockService stock(*db.db);
  for (auto _ : state) {
    // Supplier 900 has about half of the receipts, or a fifth of the ledger passes, before the
    // dates narrow them.
    auto list = stock.refreshInventory(StockFilter{1, 900, "2025-03-01", "2025-06-30"});
    benchmark::DoNotOptimize(list.data());
  }
  label(state, db, "Stock list with supplier and date filters");
}
BENCHMARK(BM_RefreshInventory_Large_SupplierAndDates)->Unit(benchmark::kMillisecond);

// The whole command as a screen calls it: stock list and branches as JSON text.
void BM_RefreshInventoryCommand_Large(benchmark::State& state) {
  BenchDb& db = large();
  tradevane::ipc::Router router;
  tradevane::inventory::registerStockCommands(router, *db.service);
  const tradevane::ipc::Json args = {{"branchId", 1}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    // dump() is inside the timing, so the figure covers the query, building the JSON and writing
    // it as text.
    std::string text = router.call("stock.refreshInventory", args).dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
  label(state, db, std::string("`stock.refreshInventory` command, JSON answer included (") + size + ")");
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RefreshInventoryCommand_Large)->Unit(benchmark::kMillisecond);

void BM_Procure_Large(benchmark::State& state) {
  BenchDb& db = large();
  StockService stock(*db.db);
  int n = 0;
  for (auto _ : state) {
    ++n;
    // The stride spreads successive calls over the catalogue instead of hitting neighbouring SKUs:
    // in the large database n = 1 gives SKU 7920 and n = 2 gives 15839.
    stock.procure({1 + (n * 7919) % db.skus, 3, 12.5, 2, 900, "BENCH-" + std::to_string(n), {}, ""});
  }
  label(state, db, "`procure`, one line");
}
BENCHMARK(BM_Procure_Large)->Unit(benchmark::kMicrosecond);

void BM_Transfer_Large(benchmark::State& state) {
  BenchDb& db = large();
  // Created once outside the loop, so only the transfers themselves are timed.
  StockService stock(*db.db);
  int n = 0;
  for (auto _ : state) {
    ++n;
    stock.transfer({1 + (n * 104729) % db.skus, 1, 3, 4, "TRF-BENCH-" + std::to_string(n), {}});
  }
  label(state, db, "`transfer`, one line");
}
BENCHMARK(BM_Transfer_Large)->Unit(benchmark::kMicrosecond);

// Two correlated sub-queries per SKU over a ledger with no index on its keys.
constexpr const char* kPerSkuSubqueries =
    "SELECT ps.id AS sku_id, p.name AS product_name, ps.sku, "
    "COALESCE((SELECT SUM(st.quantity) FROM stock_transactions st "
    "          WHERE st.sku_id = ps.id AND st.branch_id = $1), 0) AS current_stock, "
    "COALESCE((SELECT MAX(st.cost_price) FROM stock_transactions st "
    "          WHERE st.sku_id = ps.id AND st.branch_id = $1 AND st.type = 'in'), 0) AS cost_price "
    "FROM product_skus ps JOIN products p ON ps.product_id = p.id ORDER BY ps.id";

void BM_PerSkuSubqueries_Small(benchmark::State& state) {
  BenchDb& db = small();
  std::size_t listed = 0;
  for (auto _ : state) {
    // Prepared inside the loop, so compiling the statement counts too.
    auto st = db.db->prepare(kPerSkuSubqueries);
    // Both sub-queries name the same parameter, $1, so one bind serves them both.
    st.bind(1, std::int64_t{1});
    listed = 0;
    while (st.step()) {
      // Column 3, counted from zero, is current_stock. Rows are read one at a time and not
      // collected into a list.
      benchmark::DoNotOptimize(st.getDouble(3));
      ++listed;
    }
  }
  label(state, db, "Stock list by the reference query (two correlated sub-queries per SKU, no ledger indexes)");
  state.counters["listed"] = static_cast<double>(listed);
}
// Minutes per run: measured once.
BENCHMARK(BM_PerSkuSubqueries_Small)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ours on the same small database, also without the added indexes.
void BM_RefreshInventory_Small(benchmark::State& state) {
  BenchDb& db = small();
  StockService stock(*db.db);
  for (auto _ : state) {
    // The same filter as on the large database, and the same branch as the sub-query form above,
    // so the figures can be set side by side.
    auto list = stock.refreshInventory(StockFilter{1, std::nullopt, std::nullopt, std::nullopt});
    benchmark::DoNotOptimize(list.data());
  }
  label(state, db, "Our stock list on that same small database, without the added indexes");
}
BENCHMARK(BM_RefreshInventory_Small)->Unit(benchmark::kMillisecond);

}  // namespace

// The databases are built inside the first benchmark that needs them, not here; the folder goes
// when the statics are destroyed after main returns.
BENCHMARK_MAIN();
