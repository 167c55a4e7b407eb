#pragma once
// A demo shop for a benchmark program: a pos.db in a temporary folder removed
// at exit, with the core's commands registered on a router as the page calls
// them. TRADEVANE_BENCH_SHOP names a demo pos.db built earlier (`tradevane
// demo-data`): a copy of it is used instead of building one, which takes
// minutes.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "core/core_commands.h"
#include "core/demo/demo_shop.h"
#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"

namespace tradevane::bench {

// `--skus N` (or `--skus=N`) among a benchmark program's arguments: the size
// of the demo shop it builds, so a run on a shared machine can use a small
// one. Taken out of argv before Google Benchmark reads the rest.
inline int takeSkusArgument(int& argc, char** argv, int fallback) {
  int skus = fallback;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--skus" && i + 1 < argc) {
      skus = std::stoi(argv[++i]);
    } else if (arg.rfind("--skus=", 0) == 0) {
      skus = std::stoi(arg.substr(7));
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return skus;
}

class DemoBenchShop {
 public:
  DemoBenchShop(const std::string& name, const demo::ShopSize& size) {
    dir_ = std::filesystem::temp_directory_path() / ("tradevane-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const char* prebuilt = std::getenv("TRADEVANE_BENCH_SHOP");
    if (prebuilt && *prebuilt) std::filesystem::copy_file(prebuilt, dir_ / "pos.db");
    databases_ = std::make_unique<db::DatabaseService>(dir_);
    databases_->registerMigrations(db::kPosDb, db::posMigrations());
    databases_->registerIndexes(db::kPosDb, db::posIndexes());
    const auto started = std::chrono::steady_clock::now();
    if (prebuilt && *prebuilt) {
      auto& db = *databases_->get();
      summary_.skus = db.queryInt("SELECT COUNT(*) FROM product_skus").value_or(0);
      summary_.ledgerRows = db.queryInt("SELECT COUNT(*) FROM stock_transactions").value_or(0);
      summary_.invoices = db.queryInt("SELECT COUNT(*) FROM invoices").value_or(0);
      std::cerr << "demo shop copied from " << prebuilt << "\n";
    } else {
      summary_ = demo::buildShop(*databases_->get(), size);
      std::cerr << "demo shop built in "
                << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
    }
    context_ = std::make_unique<core::CoreContext>(core::CoreContext{*databases_});
    core::registerCoreCommands(router_, *context_);
  }
  ~DemoBenchShop() {
    context_.reset();
    databases_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  DemoBenchShop(const DemoBenchShop&) = delete;
  DemoBenchShop& operator=(const DemoBenchShop&) = delete;

  ipc::Router& router() { return router_; }
  db::DatabaseService& databases() { return *databases_; }
  const demo::ShopSummary& summary() const { return summary_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<db::DatabaseService> databases_;
  ipc::Router router_;
  std::unique_ptr<core::CoreContext> context_;
  demo::ShopSummary summary_;
};

}  // namespace tradevane::bench
