#pragma once
// Purchase orders: raised to a supplier from the SKU catalogue for the branch
// that is active, listed a page at a time, and received into that branch's
// stock exactly once.
//
// Suppliers are parties (`users` rows with a "supplier" type). An order's
// `supplier_id` references `suppliers`, so the save keeps a `suppliers` row
// with the party's own id and name: the foreign key holds, and every screen
// names the supplier by the party.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace tradevane::purchasing {

using Id = std::int64_t;

// A figure to the cent, halves away from zero, as whole cents: 20.625 -> 2063.
std::int64_t toCents(double amount);

// One line's quantity and unit cost as typed (decimal numbers).
struct LineFigures {
  double qty = 0;
  double cost = 0;
};

struct OrderFigures {
  std::vector<std::int64_t> lineCents;  // quantity x unit cost of each line, to the cent
  std::int64_t totalCents = 0;          // the sum of the rounded lines
  double totalQty = 0;
};

// The subtotals and total of an order: each line rounded to the cent, the
// total their exact sum (3 x 10.50 + 5 x 4.125 is 31.50 + 20.63 = 52.13).
OrderFigures orderFigures(const std::vector<LineFigures>& lines);

struct SupplierChoice {
  Id id = 0;
  std::string name;
};

// A SKU as the order entry offers it.
struct SkuChoice {
  Id sku_id = 0;
  std::string sku;           // trimmed; "N/A" when none
  std::string product_name;  // "Unnamed Product" when none
  double base_price = 0;     // the SKU's cost price, 0 when none
};

struct SkuMatches {
  std::vector<SkuChoice> rows;
  bool more = false;  // more SKUs match than were answered
};

// What the entry screen needs when it opens.
struct EntrySetup {
  std::vector<SupplierChoice> suppliers;  // active supplier parties by name, at most kSupplierChoices
  std::int64_t skuCount = 0;              // SKUs in the catalogue
  std::string reference;                  // a reference no order carries yet
};

struct OrderLineInput {
  Id skuId = 0;
  double qty = 0;
  double cost = 0;
};

struct OrderInput {
  std::optional<Id> supplierId;
  Id branchId = 0;          // the branch active when the order is raised
  std::string orderDate;    // YYYY-MM-DD
  std::string reference;    // the one the screen showed; drawn anew when it is taken
  std::string notes;
  std::vector<OrderLineInput> lines;
};

struct SavedOrder {
  Id id = 0;
  std::string reference;
  double total = 0;
  std::string status;
  std::string nextReference;  // for the next order of the screen
};

// A row of the history with its display fields.
struct OrderRow {
  Id id = 0;
  std::string reference;
  std::optional<Id> supplier_id;
  std::string supplier_name;  // "Unknown Supplier" when none
  std::string date;           // order date, else the date it was stored, else "No Date"
  double total = 0;
  std::string status;         // lower case; "pending" when empty
  std::optional<Id> branch_id;
  std::optional<std::string> branch_name;
};

struct OrderPage {
  std::vector<OrderRow> rows;
  std::int64_t total = 0;
};

struct OrderLineRow {
  Id id = 0;
  std::optional<Id> sku_id;
  std::string product_name;  // "Unknown Product" when the SKU or product is gone
  std::string sku;           // "N/A" when none
  double quantity = 0;
  double cost = 0;
};

struct OrderDetail {
  OrderRow order;
  std::optional<std::string> notes;
  std::vector<OrderLineRow> lines;
};

struct OnHand {
  Id skuId = 0;
  Id branchId = 0;
  double onHand = 0;
};

struct ReceiptResult {
  Id id = 0;
  std::string status;
  Id branchId = 0;
  std::vector<OnHand> onHand;  // the new on-hand of every SKU received
};

inline constexpr int kSupplierChoices = 200;
inline constexpr int kMaxSkuMatches = 50;

// Who acts, for the access log.
struct Actor {
  std::string name;
};

class PurchaseService {
 public:
  explicit PurchaseService(db::Database& db, Actor actor = {}) : db_(db), actor_(std::move(actor)) {}

  EntrySetup setup();
  // The SKUs whose product name or code contains `search` ignoring case, in
  // catalogue order; none for a blank search. 1 <= limit <= kMaxSkuMatches.
  SkuMatches skus(const std::string& search, int limit);
  // "PO-" and the last six digits of the millisecond clock, the next free
  // number when an order already carries it.
  std::string newReference();

  // One transaction: the order, its lines, its first status-history row (the
  // notes) and the supplier's row. Refusals come before any write.
  SavedOrder save(const OrderInput& input);

  // Newest first; `search` keeps the orders whose reference contains it,
  // ignoring case.
  OrderPage list(const std::string& search, int page, int pageSize);
  OrderDetail open(Id id);

  // One transaction: an "in" row per line into the order's branch (with the
  // order's reference, the line's cost and the supplier) and the order
  // marked received. Only an ordered order is received: a second receipt
  // writes nothing.
  ReceiptResult receive(Id id);

 private:
  bool referenceTaken(const std::string& reference);
  std::string drawReference();
  void keepSupplierRow(Id partyId);

  db::Database& db_;
  Actor actor_;
};

}  // namespace tradevane::purchasing
