// A backup of the demo shop while the counter works: the copy itself (the
// online copy and its integrity check), and a counter search and a save with
// no copy running beside the same two while copies run back to back on
// another thread. Goal: during a copy, each stays within twice its usual time.
//
// The shop is the default demo size (or a copy of TRADEVANE_BENCH_SHOP); the
// copies go to a folder beside it, removed at exit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/demo_bench_shop.h"
#include "db/backup.h"

namespace {

using tradevane::ipc::Json;
namespace db = tradevane::db;
namespace fs = std::filesystem;

struct Shop {
  tradevane::bench::DemoBenchShop demo{"backup-bench", tradevane::demo::ShopSize{}};
  tradevane::ipc::Router& router = demo.router();
  fs::path file = demo.databases().fileOf(db::kPosDb);
  fs::path copies = file.parent_path() / "bench-backups";
  std::vector<std::int64_t> skuIds;
  std::vector<std::string> words;
  std::string description;

  Shop() {
    const auto& shop = demo.summary();
    std::mt19937_64 rng(5);
    auto st = demo.databases().get()->prepare(
        "SELECT s.id, p.name FROM product_skus s JOIN products p ON p.id = s.product_id ORDER BY s.id");
    while (st.step()) {
      skuIds.push_back(st.getInt(0));
      if (rng() % 1000 == 0) {
        const std::string name = st.getText(1);
        const auto blank = name.find(' ');
        if (blank != std::string::npos && blank + 4 < name.size()) words.push_back(name.substr(blank + 1, 3));
      }
    }
    std::error_code ec;
    description = std::to_string(fs::file_size(file, ec) / (1000 * 1000)) + " MB pos.db: " +
                  std::to_string(shop.skus / 1000) + "k SKUs, " + std::to_string(shop.ledgerRows / 1000) +
                  "k ledger rows, " + std::to_string(shop.invoices / 1000) + "k invoices";
  }

  Json search(std::size_t i) { return router.call("pos.search", {{"tab", "product"}, {"text", words[i % words.size()]}, {"branchId", 1}}); }

  Json save(std::mt19937_64& rng) {
    Json cart = Json::array();
    for (int i = 0; i < 20; ++i) {
      cart.push_back({{"productId", nullptr}, {"skuId", skuIds[rng() % skuIds.size()]}, {"name", "Line"}, {"qty", 1},
                      {"price", 100 + static_cast<int>(rng() % 900)}, {"tax", 0}, {"discount", 0},
                      {"isReturn", false}, {"isReplace", false}});
    }
    return router.call("invoice.save", {{"cart", cart}, {"customerId", nullptr}, {"branchId", 1},
                                        {"editingInvoiceId", nullptr}, {"returnStage", "normal"}, {"label", "PAID"},
                                        {"payment", 0}, {"discount", 0}, {"discountType", "%"}, {"finalTax", 0},
                                        {"billDate", ""}, {"isDelivery", false}, {"deliveryDate", ""}});
  }
};

Shop& shop() {
  static Shop s;
  return s;
}

// Copies run one after another on their own thread for as long as this lives.
class CopiesRunning {
 public:
  explicit CopiesRunning(Shop& s) : thread_([this, &s] {
      db::CopyOptions options;
      options.stop = [this] { return stop_.load(); };
      while (!stop_) {
        try {
          db::backupDatabase(s.file, s.copies, std::chrono::system_clock::now(), options);
          ++copies_;
        } catch (const db::BackupError&) {
          // Stopped: the benchmark is over.
        }
      }
    }) {
    // Into the copy proper before the first timed call.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ~CopiesRunning() {
    stop_ = true;
    thread_.join();
  }
  int finished() const { return copies_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> copies_{0};
  std::thread thread_;
};

double median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

template <class Call>
void timed(benchmark::State& state, Call&& call) {
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    call();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  state.counters["median_ms"] = median(times);
}

void BM_Backup(benchmark::State& state) {
  Shop& s = shop();
  for (auto _ : state) {
    const auto copy = db::backupDatabase(s.file, s.copies, std::chrono::system_clock::now());
    state.counters["copy_mb"] = static_cast<double>(copy.size) / 1e6;
  }
  state.SetLabel("Backup: online copy of pos.db (256 pages a step, 5 ms pauses) and its integrity check | " + s.description);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SearchQuiet(benchmark::State& state) {
  Shop& s = shop();
  s.search(0);  // the index is built once
  std::size_t i = 0;
  timed(state, [&] { benchmark::DoNotOptimize(s.search(i++)); });
  state.SetLabel("`pos.search`, a three-letter text, no backup running | " + s.description);
}
BENCHMARK(BM_SearchQuiet)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_SearchDuringBackup(benchmark::State& state) {
  Shop& s = shop();
  s.search(0);
  std::size_t i = 0;
  CopiesRunning copies(s);
  timed(state, [&] { benchmark::DoNotOptimize(s.search(i++)); });
  state.SetLabel("`pos.search`, the same, while a backup runs (goal: within twice) | " + s.description);
}
BENCHMARK(BM_SearchDuringBackup)->Unit(benchmark::kMillisecond)->MinTime(20.0)->UseRealTime();

void BM_SaveQuiet(benchmark::State& state) {
  Shop& s = shop();
  std::mt19937_64 rng(7);
  timed(state, [&] { benchmark::DoNotOptimize(s.save(rng)); });
  state.SetLabel("`invoice.save`, a paid invoice of 20 lines, no backup running | " + s.description);
}
BENCHMARK(BM_SaveQuiet)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

void BM_SaveDuringBackup(benchmark::State& state) {
  Shop& s = shop();
  std::mt19937_64 rng(8);
  CopiesRunning copies(s);
  timed(state, [&] { benchmark::DoNotOptimize(s.save(rng)); });
  state.SetLabel("`invoice.save`, the same, while a backup runs (goal: within twice) | " + s.description);
}
BENCHMARK(BM_SaveDuringBackup)->Unit(benchmark::kMillisecond)->MinTime(20.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
