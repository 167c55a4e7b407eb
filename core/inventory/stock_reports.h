#pragma once
// What the stock screens read from the ledger: the movement history, the
// row editor's rows, the stock summary, the inventory report and the audit
// log. Every list is filtered and paged in SQL: a screen gets one page and a
// cursor for the next, never the whole ledger or every SKU.
//
// Dates: created_at is stored as UTC "YYYY-MM-DD HH:MM:SS". A screen filters
// by local days: it sends the days and its offset from UTC in minutes
// (tzOffset, east positive: Karachi is 300), and the bounds are turned into
// UTC here.
#include <optional>
#include <string>
#include <vector>

#include "core/inventory/catalog_service.h"
#include "core/inventory/stock_service.h"
#include "db/database.h"

namespace tradevane::inventory {

inline constexpr int kMaxReportPage = 1000;

// Where the next page of a newest-first list starts: after this row.
struct LedgerCursor {
  std::string time;  // created_at of the last row shown
  Id id = 0;
};

struct LedgerFilter {
  std::string search;           // SKU code, product name or reference containing it, ignoring case
  std::optional<Id> branchId;   // none: every branch
  std::string type = "all";     // all, in, out, transfer, adjustment
  std::optional<std::string> reference;  // exactly this reference (following a document)
  std::optional<std::string> from;       // local days YYYY-MM-DD, each bound optional
  std::optional<std::string> to;
  int tzOffset = 0;  // minutes east of UTC
  std::optional<LedgerCursor> before;
  int limit = 100;
};

struct LedgerRow {
  Id id = 0;
  std::optional<std::string> created_at;
  Id branch_id = 0;
  std::optional<std::string> bname;
  Id sku_id = 0;
  std::optional<std::string> sku;           // none for a SKU since deleted
  std::optional<std::string> product_name;  // "deleted SKU <id>" when the SKU is gone
  std::string type;
  double quantity = 0;
  std::optional<std::string> reference;
};

struct LedgerPage {
  std::vector<LedgerRow> rows;
  std::optional<LedgerCursor> next;  // none on the last page
};

// The row editor: a row is listed when its reference or type contains the
// text (ignoring case) or its SKU id written in decimal does.
struct RowFilter {
  std::string search;
  std::optional<LedgerCursor> before;
  int limit = 100;
};

struct RowPage {
  std::vector<StockRow> rows;
  std::optional<LedgerCursor> next;
};

struct SummaryFilter {
  Id branchId = 0;
  std::string search;  // product name or SKU code containing it, ignoring case
  std::optional<Id> categoryId;
  std::optional<Id> brandId;
  std::optional<Id> after;  // the last SKU id of the page before
  int limit = 100;
  bool withTotal = false;  // count every match too (the print asks, to warn of its size)
};

struct SummaryPage {
  std::vector<SummaryRecord> rows;  // in SKU id order
  std::optional<Id> next;
  std::optional<std::int64_t> total;
};

struct Lookup {
  Id id = 0;
  std::string name;
};

struct SummaryLookups {
  std::vector<Lookup> categories;
  std::vector<Lookup> brands;
};

struct InventoryFilter {
  Id branchId = 0;
  std::string from;  // local days YYYY-MM-DD, both required
  std::string to;
  int tzOffset = 0;
  std::optional<Id> after;
  int limit = 100;
};

// One SKU over the range: opening before it, what came in and went out in
// it, and the closing figure; valued at the SKU's cost.
struct InventoryRow {
  Id sku_id = 0;
  std::optional<std::string> product_name;
  std::optional<std::string> sku;
  double opening = 0;
  double received = 0;  // positive rows in the range
  double issued = 0;    // negative rows in the range, as a positive figure
  double closing = 0;
  double unit_price = 0;
  double total_value = 0;  // closing x unit price, to the cent
};

struct InventoryPage {
  std::vector<InventoryRow> rows;
  std::optional<Id> next;
};

struct AuditLogFilter {
  std::optional<LedgerCursor> before;
  int limit = 100;
};

struct AuditLogRow {
  Id id = 0;
  std::optional<std::string> created_at;
  Id sku_id = 0;
  std::optional<std::string> sku;
  std::optional<std::string> product_name;
  Id branch_id = 0;
  std::optional<std::string> branch_name;
  double actual = 0;    // the physical count: the on-hand right after the audit row
  double variance = 0;  // the row's quantity
  std::optional<std::string> reference;
};

struct AuditLogPage {
  std::vector<AuditLogRow> rows;
  std::optional<LedgerCursor> next;
};

// A SKU offered to a stock screen, with what receiving it asks for.
struct StockOffer {
  Id sku_id = 0;
  std::optional<std::string> product_name;
  std::optional<std::string> sku;
  double cost_price = 0;
  std::optional<double> current_stock;  // at the asked branch
  bool serial = false;  // the category tracks serial numbers
  bool expiry = false;  // the category tracks expiry dates
  std::string cat_name;  // "General" when none
  std::optional<std::string> product_type;
};

struct OfferSearch {
  std::string text;
  std::optional<Id> branchId;
  int limit = 8;
  bool stockableOnly = false;
};

class StockReports {
 public:
  explicit StockReports(db::Database& db) : db_(db) {}

  LedgerPage ledger(const LedgerFilter& filter);
  RowPage rows(const RowFilter& filter);
  SummaryPage summary(const SummaryFilter& filter);
  SummaryLookups summaryLookups();
  InventoryPage inventory(const InventoryFilter& filter);
  AuditLogPage auditLog(const AuditLogFilter& filter);
  std::vector<StockOffer> offers(const OfferSearch& search);

 private:
  db::Database& db_;
};

}  // namespace tradevane::inventory
