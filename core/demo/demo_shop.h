#pragma once
// A realistic shop of a chosen size for trying the program and for the
// benchmarks: branches, a catalogue with variants, customers, stock in every
// branch, a history of invoices with their ledger rows, and a rental fleet
// with its hire deals, written the way the program's own services write them.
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
  int suppliers = 25;          // supplier parties
  int purchaseOrders = 2'000;  // most received into stock, the newest still ordered
  int daysOfHistory = 730;   // invoices, vouchers and deals spread over this many days before today
  int accounts = 5'000;      // the chart of accounts (0: no book; else at least kMinAccounts)
  int voucherLines = 1'000'000;  // two-line vouchers, every one with a line on the cash account
  int assets = 1'000;        // the rental fleet
  int deals = 100'000;       // hire deals over the history, among the customers (none without customers)
  std::uint64_t seed = 20261215;
};

inline constexpr int kMinAccounts = 40;

struct ShopSummary {
  std::int64_t products = 0, skus = 0, customers = 0, invoices = 0, invoiceLines = 0, ledgerRows = 0;
  std::int64_t purchaseOrders = 0, purchaseLines = 0, receivedOrders = 0;
  std::int64_t accounts = 0, vouchers = 0, voucherLines = 0;
  std::int64_t assets = 0, deals = 0, dealItems = 0, openDeals = 0;
};

// Fills a freshly migrated pos.db in one transaction. Refuses a database that
// already holds products, so a real shop is never mixed with made-up data.
ShopSummary buildShop(db::Database& db, const ShopSize& size);

}  // namespace tradevane::demo
