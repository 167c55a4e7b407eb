#pragma once
// A realistic shop of a chosen size for trying the program and for the
// benchmarks: branches, a catalogue with variants, customers, stock in every
// branch and a history of invoices with their ledger rows, written the way
// the program's own services write them.
#include <cstdint>
#include <string>

#include "db/database.h"

namespace tradevane::demo {

struct ShopSize {
  int branches = 5;
  int skus = 100'000;        // four variants (sizes) per product
  int customers = 20'000;
  int invoices = 100'000;
  int restocks = 1'200'000;  // receipts after the opening stock, so the ledger reaches about two million rows
  int daysOfHistory = 730;   // invoices spread over this many days before today
  int suppliers = 25;          // supplier parties
  int purchaseOrders = 2'000;  // most received into stock, the newest still ordered
  std::uint64_t seed = 20261215;
};

struct ShopSummary {
  std::int64_t products = 0, skus = 0, customers = 0, invoices = 0, invoiceLines = 0, ledgerRows = 0;
  std::int64_t purchaseOrders = 0, purchaseLines = 0, receivedOrders = 0;
};

// Fills a freshly migrated pos.db in one transaction. Refuses a database that
// already holds products, so a real shop is never mixed with made-up data.
ShopSummary buildShop(db::Database& db, const ShopSize& size);

}  // namespace tradevane::demo
