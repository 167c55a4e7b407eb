#pragma once
// The stock ledger: every movement of a SKU at a branch is one row of
// stock_transactions, and on-hand is the sum of the signed quantities of a
// SKU's rows at a branch. Serial numbers and expiry dates are recorded beside
// the ledger when stock is received.
#include <functional>
#include <optional>
#include <string_view>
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

// A stock record as read, its texts pointing into the statement's row: valid
// only inside the visit (the answer's writer copies them straight out).
struct StockRecordView {
  Id sku_id = 0;
  std::optional<std::string_view> product_name;
  std::optional<std::string_view> sku;
  double current_stock = 0;
  double cost_price = 0;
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
  std::vector<std::string> serials;  // one entry per unit; blank entries are dropped
  std::string expiry;                // YYYY-MM-DD or empty
};

// One line of a received batch; the batch names the branch, supplier and bill.
struct BatchLine {
  Id skuId = 0;
  double quantity = 0;
  double unitCost = 0;
  std::vector<std::string> serials;
  std::string expiry;
};

struct Batch {
  std::optional<Id> branchId;
  std::optional<Id> supplierId;
  std::string reference;  // the bill number, may be empty
  std::vector<BatchLine> lines;
};

// The new on-hand of a SKU at a branch after a write, for a screen to patch.
struct OnHand {
  Id sku_id = 0;
  Id branch_id = 0;
  double on_hand = 0;
};

struct BatchResult {
  std::vector<Id> ids;  // the stock rows, one per line in order
  std::vector<OnHand> stock;
};

struct AdjustLine {
  Id skuId = 0;
  double quantity = 0;
  std::string kind;  // "adjustment_out" removes, any other kind adds
  Id branchId = 0;
  std::string reference;  // kept as given; when blank, made from the reason and note
  std::string reason;     // damage, found, theft, return, promo (free text is kept as is)
  std::string note;
  bool refuseShortfall = false;  // refuse a decrease larger than the on-hand read in the write
};

struct AdjustResult {
  Id id = 0;
  std::string reference;
  double quantity = 0;  // signed, as recorded
  double on_hand = 0;   // afterwards
};

// A physical count: the core reads the on-hand inside the write, so a sale
// between the count's screen and the write cannot skew the variance.
struct AuditCount {
  Id skuId = 0;
  Id branchId = 0;
  std::optional<double> count;
  std::string notes;  // "Manual Stock Audit" when blank
};

struct AuditResult {
  Id id = 0;
  std::string reference;
  double previous = 0;  // on-hand before
  double count = 0;
  double variance = 0;
};

// A stock row as the row editor shows and writes it (the id is never changed).
struct StockRow {
  Id id = 0;
  Id sku_id = 0;
  std::optional<Id> user_id;
  Id branch_id = 0;
  std::optional<Id> supplier_id;
  std::string type;
  double quantity = 0;
  std::optional<double> cost_price;
  std::optional<std::string> reference;
  std::optional<std::string> created_at;
};

struct TransferLine {
  Id skuId = 0;
  double quantity = 0;
  Id fromBranchId = 0;
  Id toBranchId = 0;
  std::string reference;  // the memo: the row's reference is "TRF-<milliseconds>" followed by it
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
  std::vector<OnHand> stock;  // source and destination afterwards
};

// Splits a serial text at ",", trims each entry and drops the blank ones.
std::vector<std::string> splitSerials(const std::string& text);
// Trims each entry and drops the blank ones; commas inside an entry stay.
std::vector<std::string> cleanSerials(const std::vector<std::string>& serials);

// A generated reference, "<prefix><milliseconds>", that no stock row has yet:
// two writes in one millisecond would otherwise share one document number.
std::string freshReference(db::Database& db, const std::string& prefix, const std::string& suffix = "");

class StockService {
 public:
  explicit StockService(db::Database& db) : db_(db) {}

  // One record per SKU (every product type, soft-deleted products too), in
  // ascending SKU id. Computed in one pass over the branch's ledger rows.
  std::vector<StockRecord> refreshInventory(const StockFilter& filter);
  // The same records, each handed to `visit` as it is read, nothing kept.
  void scanInventory(const StockFilter& filter, const std::function<void(const StockRecordView&)>& visit);
  std::vector<BranchRecord> branches();

  // Each movement is one transaction ("BEGIN IMMEDIATE"); nothing of it
  // remains when it fails. Each returns the id of the stock row it wrote (the
  // arriving row for a transfer).
  Id procure(const ProcureLine& line);
  // A received batch is one transaction, every line checked before anything
  // is written; the first fault is named ("Item \"<name>\" ...") and nothing
  // is posted, so a retry cannot post a line twice.
  BatchResult procureBatch(const Batch& batch);
  AdjustResult adjust(const AdjustLine& line);
  AuditResult audit(const AuditCount& count);
  // The row editor's writes, each with its access-log row.
  StockRow updateRow(const StockRow& row);
  void deleteRow(Id id);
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
