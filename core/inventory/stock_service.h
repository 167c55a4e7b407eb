#pragma once
// The stock ledger: every movement of a SKU at a branch is one row of
// stock_transactions, and on-hand is the sum of the signed quantities of a
// SKU's rows at a branch. Serial numbers and expiry dates are recorded beside
// the ledger when stock is received.
#include <optional>
#include <string>
#include <vector>

#include "core/inventory/catalog_service.h"
#include "db/database.h"

namespace tradevane::inventory {

struct StockRecord {
  Id sku_id = 0;
  std::optional<std::string> product_name;
  std::optional<std::string> sku;
  double current_stock = 0;  // on-hand at the branch (within the filters)
  double cost_price = 0;     // highest unit cost of the SKU's "in" rows at the branch
};

struct BranchRecord {
  Id id = 0;
  std::string name;
};

struct StockFilter {
  Id branchId = 0;
  std::optional<Id> supplierId;
  std::optional<std::string> from;  // YYYY-MM-DD; the date range applies when both are given
  std::optional<std::string> to;
};

struct SummaryRecord {
  Id sku_id = 0;
  std::optional<std::string> sku;
  std::optional<std::string> product_name;
  std::string brand_name;                 // "No Brand" when none
  std::string cat_name;                   // "General" when none
  std::optional<double> available_stock;  // none when the SKU has no rows at the branch
};

struct MasterData {
  std::vector<std::optional<std::string>> cats;
  std::vector<std::optional<std::string>> brands;
};

struct ProcureLine {
  Id skuId = 0;
  double quantity = 0;
  double unitCost = 0;
  Id branchId = 0;
  std::optional<Id> supplierId;
  std::string reference;
  std::string serials;  // serial numbers separated by ","
  std::string expiry;   // YYYY-MM-DD or empty
};

struct AdjustLine {
  Id skuId = 0;
  double quantity = 0;
  std::string kind;  // "adjustment_out" removes, any other kind adds
  Id branchId = 0;
  std::string reference;
};

struct TransferLine {
  Id skuId = 0;
  double quantity = 0;
  Id fromBranchId = 0;
  Id toBranchId = 0;
  std::string reference;  // "TRF-<milliseconds>" when blank
  std::vector<std::string> serials;
};

// Quick stock entry of the inventory master: purchase, adjustment, return.
struct QuickEntry {
  Id skuId = 0;
  double quantity = 0;
  std::string movementType;
  Id branchId = 0;
};

// What a quick entry recorded, in words and figures, for the panel to say.
struct QuickEntryResult {
  Id id = 0;  // the stock row
  Id sku_id = 0;
  std::optional<std::string> sku;
  Id branch_id = 0;
  std::string branch_name;
  std::string type;       // "in" or "adjustment"
  double quantity = 0;    // signed, as recorded
  double on_hand = 0;     // at the branch afterwards
  std::string message;    // e.g. "Recorded 5 in at Main (Purchase): on hand 12."
};

struct TransferResult {
  Id leavingId = 0;
  Id arrivingId = 0;
  std::string reference;
};

// Splits a serial text at ",", trims each entry and drops the blank ones.
std::vector<std::string> splitSerials(const std::string& text);

class StockService {
 public:
  explicit StockService(db::Database& db) : db_(db) {}

  // One record per SKU (every product type, soft-deleted products too), in
  // ascending SKU id. Computed in one pass over the branch's ledger rows.
  std::vector<StockRecord> refreshInventory(const StockFilter& filter);
  std::vector<BranchRecord> branches();

  // Each movement is one transaction ("BEGIN IMMEDIATE"); nothing of it
  // remains when it fails. Each returns the id of the stock row it wrote (the
  // arriving row for a transfer).
  Id procure(const ProcureLine& line);
  Id adjust(const AdjustLine& line);
  TransferResult transfer(const TransferLine& line);
  // Purchase and customer return book "in" (the quantity's size), an
  // adjustment its signed quantity; never 0, never a transfer.
  QuickEntryResult quickEntry(const QuickEntry& entry);
  // The "in" row of a procurement, inside a transaction the caller already
  // holds: a purchase receipt writes all of its lines and the order's status
  // as one. The caller has checked the SKU, the branch and the figures;
  // serials and expiry are not recorded here.
  Id writeProcurementRow(const ProcureLine& line);

  std::vector<SummaryRecord> getStockSummary(Id branchId);
  MasterData getMasterData();

  double onHand(Id skuId, Id branchId);
  // Serial numbers of a SKU available at a branch (the transfer picker).
  std::vector<std::string> availableSerials(Id skuId, Id branchId);

 private:
  void requireSku(Id skuId);
  void requireBranch(Id branchId);
  db::Database& db_;
};

}  // namespace tradevane::inventory
