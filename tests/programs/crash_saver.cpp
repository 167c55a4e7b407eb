// A counter that never stops: saves invoices through the real InvoiceService
// on the pos.db of the folder it is given, and takes money for some of them,
// until it is killed. The crash-safety test kills it at random moments.
//
//   tradevane_crash_saver DIR SEED
//
// Prints "ready" once its first invoice is saved, so a kill lands among saves.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/inventory/stock_service.h"
#include "core/sales/invoice_history.h"
#include "core/sales/invoice_service.h"
#include "db/database_service.h"
#include "db/migrations.h"

using namespace tradevane;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tradevane_crash_saver DIR SEED\n");
    return 2;
  }
  db::DatabaseService databases(argv[1]);
  databases.registerMigrations(db::kPosDb, db::posMigrations());
  databases.registerIndexes(db::kPosDb, db::posIndexes());
  auto db = databases.get();
  std::vector<std::int64_t> skus;
  {
    auto st = db->prepare("SELECT id FROM product_skus ORDER BY id");
    while (st.step()) skus.push_back(st.getInt(0));
  }
  const std::int64_t branch = db->queryInt("SELECT min(id) FROM branches").value_or(1);
  if (skus.empty()) {
    std::fprintf(stderr, "no SKUs to sell\n");
    return 2;
  }
  std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
  sales::InvoiceService invoices(*db);
  sales::InvoiceHistory history(*db);
  bool announced = false;
  while (true) {
    sales::SaveRequest request;
    request.branchId = branch;
    request.label = "UNPAID";
    const int lines = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < lines; ++i) {
      sales::CartLine line;
      line.skuId = skus[rng() % skus.size()];
      line.qty = static_cast<double>(1 + rng() % 3);
      line.price = static_cast<double>(10 + rng() % 490);
      request.cart.push_back(line);
    }
    sales::SaveResult saved;
    try {
      saved = invoices.saveInvoice(request);
    } catch (const ipc::CommandError&) {
      // Sold out: the save refused and wrote nothing. A delivery restocks the
      // lines (a stock write of its own, killed like any other) and the
      // counter goes on.
      inventory::StockService stock(*db);
      for (const sales::CartLine& line : request.cart) {
        inventory::ProcureLine delivery;
        delivery.skuId = *line.skuId;
        delivery.quantity = 500;
        delivery.unitCost = 5;
        delivery.branchId = branch;
        delivery.reference = "RESTOCK";
        stock.procure(delivery);
      }
      continue;
    }
    if (rng() % 2 == 0) {
      const double total = saved.figures.netTotal;
      const bool whole = rng() % 2 == 0;
      history.settle({saved.id, whole ? "paid" : "partial", whole ? total : total / 2});
    }
    if (!announced) {
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
  }
}
