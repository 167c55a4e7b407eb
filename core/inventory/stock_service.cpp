#include "core/inventory/stock_service.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "common/text.h"
#include "core/inventory/catalog_rules.h"
#include "core/org/audit_log.h"

namespace tradevane::inventory {
namespace {

std::string nowMillis() {
  using namespace std::chrono;
  return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void requireNumber(double value, const char* what) {
  if (!std::isfinite(value)) throw InvalidInput(std::string(what) + " must be a number.");
}

void requireQuantity(double value, bool positive) {
  requireNumber(value, "Quantity");
  if (positive && value <= 0) throw InvalidInput("Quantity must be greater than 0.");
  if (std::fabs(value) > kMaxQuantity) throw InvalidInput("Quantity must be at most 1000000000.");
}

void requireAmount(double value, const char* what) {
  requireNumber(value, what);
  if (value < 0) throw InvalidInput(std::string(what) + " cannot be negative.");
  if (value > kMaxAmount) throw InvalidInput(std::string(what) + " must be at most 1000000000000.");
}

bool isIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The date a calendar really has (no 2026-02-30).
bool isRealDate(db::Database& db, const std::string& text) {
  return isIsoDate(text) && db.queryInt("SELECT date(?1, '+0 days') = ?1", {text}).value_or(0) == 1;
}

Id insertMovement(db::Database& db, Id skuId, Id branchId, const char* type, double quantity,
                  const std::string& reference) {
  return db
      .execute(
          "INSERT INTO stock_transactions (sku_id, user_id, branch_id, type, quantity, reference, is_synced) "
          "VALUES (?1, 1, ?2, ?3, ?4, ?5, 0)",
          {skuId, branchId, std::string(type), quantity, reference})
      .lastInsertId;
}

}  // namespace

std::vector<std::string> splitSerials(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string entry = text::trim(text.substr(start, comma - start));
    if (!entry.empty()) out.push_back(std::move(entry));
    start = comma + 1;
  }
  return out;
}

void StockService::requireSku(Id skuId) {
  if (!db_.queryInt("SELECT 1 FROM product_skus WHERE id = ?1", {skuId})) {
    throw InvalidInput("Unknown SKU id " + std::to_string(skuId) + ".");
  }
}

void StockService::requireBranch(Id branchId) {
  if (!db_.queryInt("SELECT 1 FROM branches WHERE id = ?1", {branchId})) {
    throw InvalidInput("Unknown branch id " + std::to_string(branchId) + ".");
  }
}

std::vector<StockRecord> StockService::refreshInventory(const StockFilter& filter) {
  const bool dated = filter.from && filter.to && !filter.from->empty() && !filter.to->empty();
  // A date the calendar lacks (2026-02-30) would silently empty the range.
  if (dated && (!isRealDate(db_, *filter.from) || !isRealDate(db_, *filter.to))) {
    throw InvalidInput("Dates must be written YYYY-MM-DD.");
  }
  // The branch's rows are read once, grouped by SKU in index order, and
  // merged with the SKUs walked in id order: the cost grows with the rows of
  // one branch, never with SKUs x rows. The ledger index covers every column
  // read here, so the table itself is not touched.
  // The range runs from the first moment of <from> to the last of <to>,
  // whatever the precision or form of the stored time ("YYYY-MM-DD
  // HH:MM:SS", with milliseconds, or a bare date).
  auto moved = db_.prepare(
      "SELECT sku_id,"
      "       SUM(CASE WHEN (?2 IS NULL OR supplier_id = ?2)"
      "                 AND (?3 IS NULL OR (created_at >= ?3 AND created_at < date(?4, '+1 day')))"
      "           THEN quantity END),"
      "       MAX(CASE WHEN type = 'in' THEN cost_price END)"
      " FROM stock_transactions WHERE branch_id = ?1 GROUP BY sku_id ORDER BY sku_id");
  moved.bind(1, filter.branchId);
  moved.bind(2, filter.supplierId);
  if (dated) {
    moved.bind(3, *filter.from);  // a bare date sorts before every time of that day
    moved.bind(4, *filter.to);
  } else {
    moved.bind(3, nullptr);
    moved.bind(4, nullptr);
  }
  auto skus = db_.prepare(
      "SELECT s.id, p.name, s.sku FROM product_skus s JOIN products p ON p.id = s.product_id ORDER BY s.id");

  std::vector<StockRecord> out;
  bool more = moved.step();
  while (skus.step()) {
    StockRecord record{skus.getInt(0), skus.getOptText(1), skus.getOptText(2), 0, 0};
    while (more && moved.getInt(0) < record.sku_id) more = moved.step();
    if (more && moved.getInt(0) == record.sku_id) {
      record.current_stock = cleanDecimal(moved.getOptDouble(1).value_or(0));
      record.cost_price = moved.getOptDouble(2).value_or(0);
    }
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<BranchRecord> StockService::branches() {
  std::vector<BranchRecord> out;
  auto st = db_.prepare("SELECT id, name FROM branches ORDER BY id");
  while (st.step()) out.push_back({st.getInt(0), st.getOptText(1).value_or("")});
  return out;
}

double StockService::onHand(Id skuId, Id branchId) {
  auto st =
      db_.prepare("SELECT COALESCE(SUM(quantity), 0) FROM stock_transactions WHERE sku_id = ?1 AND branch_id = ?2");
  st.bindValues(skuId, branchId);
  st.step();
  return cleanDecimal(st.getDouble(0));
}

std::vector<std::string> StockService::availableSerials(Id skuId, Id branchId) {
  std::vector<std::string> out;
  auto st = db_.prepare(
      "SELECT serial_number FROM serial_registry WHERE sku_id = ?1 AND branch_id = ?2 AND status = 'available' "
      "ORDER BY id");
  st.bindValues(skuId, branchId);
  while (st.step()) out.push_back(st.getText(0));
  return out;
}

Id StockService::procure(const ProcureLine& line) {
  requireQuantity(line.quantity, true);
  requireAmount(line.unitCost, "Unit cost");
  const std::vector<std::string> serials = splitSerials(line.serials);
  const std::string expiry = text::trim(line.expiry);

  db::Transaction tx(db_);
  requireSku(line.skuId);
  requireBranch(line.branchId);
  if (!expiry.empty() && !isRealDate(db_, expiry)) {
    throw InvalidInput("Expiry date must be a date (YYYY-MM-DD).");
  }
  const double quantity = line.quantity;
  const Id rowId = writeProcurementRow(line);
  if (!serials.empty()) {
    auto exists = db_.prepare("SELECT 1 FROM serial_registry WHERE serial_number = ?1");
    auto insert = db_.prepare(
        "INSERT INTO serial_registry (sku_id, branch_id, transaction_id, serial_number, reference, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'available', CURRENT_TIMESTAMP)");
    for (const auto& serial : serials) {
      exists.bindValues(serial);
      if (exists.step()) throw InvalidInput("Serial " + serial + " already exists.");
      exists.reset();
      insert.bindValues(line.skuId, line.branchId, rowId, serial, line.reference);
      insert.run();
      insert.reset();
    }
  }
  if (!expiry.empty()) {
    db_.execute(
        "INSERT INTO stock_expiry_log (sku_id, branch_id, transaction_id, batch_reference, expiry_date, "
        "initial_quantity, remaining_quantity) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        {line.skuId, line.branchId, rowId, line.reference, expiry, quantity});
  }
  audit::record(db_, audit::kStockMoved, "stock_transactions", rowId, std::nullopt,
                ipc::Json{{"type", "in"}, {"sku_id", line.skuId}, {"branch_id", line.branchId}, {"quantity", quantity}});
  tx.commit();
  return rowId;
}

Id StockService::writeProcurementRow(const ProcureLine& line) {
  return db_
      .execute(
          "INSERT INTO stock_transactions (sku_id, user_id, branch_id, supplier_id, type, quantity, "
          "cost_price, reference, is_synced, created_at) "
          "VALUES (?1, 1, ?2, ?3, 'in', ?4, ?5, ?6, 0, CURRENT_TIMESTAMP)",
          {line.skuId, line.branchId, line.supplierId ? db::Value(*line.supplierId) : db::Value(nullptr),
           line.quantity, line.unitCost, line.reference})
      .lastInsertId;
}

Id StockService::adjust(const AdjustLine& line) {
  requireQuantity(line.quantity, false);
  if (line.kind != "adjustment_in" && line.kind != "adjustment_out") {
    throw InvalidInput("Unknown adjustment kind " + line.kind + ": use adjustment_in or adjustment_out.");
  }
  const double magnitude = std::fabs(line.quantity);
  const double signedQuantity = line.kind == "adjustment_out" ? -magnitude : magnitude;
  db::Transaction tx(db_);
  requireSku(line.skuId);
  requireBranch(line.branchId);
  const Id rowId = insertMovement(db_, line.skuId, line.branchId, "adjustment", signedQuantity, line.reference);
  audit::record(db_, audit::kStockMoved, "stock_transactions", rowId, std::nullopt,
                ipc::Json{{"type", "adjustment"}, {"sku_id", line.skuId}, {"branch_id", line.branchId},
                          {"quantity", signedQuantity}});
  tx.commit();
  return rowId;
}

TransferResult StockService::transfer(const TransferLine& line) {
  // The direction is the branches': a negative count moves its magnitude.
  requireQuantity(std::fabs(line.quantity), true);
  if (line.fromBranchId == line.toBranchId) {
    throw InvalidInput("Invalid destination branch. You must select a different branch to receive stock.");
  }
  TransferResult result;
  result.reference = text::trim(line.reference).empty() ? "TRF-" + nowMillis() : line.reference;
  const double q = std::fabs(line.quantity);

  db::Transaction tx(db_);
  requireSku(line.skuId);
  requireBranch(line.fromBranchId);
  requireBranch(line.toBranchId);
  // Stock that is not there cannot leave: the source would go negative.
  const double available = onHand(line.skuId, line.fromBranchId);
  if (q > available) {
    throw InvalidInput("Not enough stock at the source branch: " + decimalText(available) + " on hand.");
  }
  result.leavingId = insertMovement(db_, line.skuId, line.fromBranchId, "transfer", -q, result.reference);
  result.arrivingId = insertMovement(db_, line.skuId, line.toBranchId, "transfer", q, result.reference);
  // Only a unit that is at the source branch can leave it.
  auto move = db_.prepare(
      "UPDATE serial_registry SET branch_id = ?1, transaction_id = ?2 "
      "WHERE serial_number = ?3 AND sku_id = ?4 AND branch_id = ?5");
  for (const auto& serial : line.serials) {
    move.bindValues(line.toBranchId, result.arrivingId, serial, line.skuId, line.fromBranchId);
    move.run();
    if (db_.changes() == 0) throw InvalidInput("Serial " + serial + " not found.");
    move.reset();
  }
  audit::record(db_, audit::kStockMoved, "stock_transactions", result.arrivingId, std::nullopt,
                ipc::Json{{"type", "transfer"}, {"sku_id", line.skuId}, {"from_branch_id", line.fromBranchId},
                          {"to_branch_id", line.toBranchId}, {"quantity", q}});
  tx.commit();
  return result;
}

QuickEntryResult StockService::quickEntry(const QuickEntry& entry) {
  requireQuantity(entry.quantity, false);
  if (entry.quantity == 0) throw InvalidInput("Quantity must not be 0.");
  const char* type = nullptr;
  const char* kind = nullptr;
  double quantity = entry.quantity;
  if (entry.movementType == "purchase" || entry.movementType == "return") {
    type = "in";
    kind = entry.movementType == "purchase" ? "Purchase" : "Customer return";
    quantity = std::fabs(quantity);
  } else if (entry.movementType == "adjustment") {
    type = "adjustment";
    kind = "Adjustment";
  } else if (entry.movementType == "transfer") {
    throw InvalidInput("A transfer needs a destination branch: use Stock Transfers.");
  } else {
    throw InvalidInput("Unknown movement type " + entry.movementType + ".");
  }
  db::Transaction tx(db_);
  requireSku(entry.skuId);
  requireBranch(entry.branchId);
  QuickEntryResult out;
  out.id = insertMovement(db_, entry.skuId, entry.branchId, type, quantity, "ADJ-" + nowMillis());
  audit::record(db_, audit::kStockMoved, "stock_transactions", out.id, std::nullopt,
                ipc::Json{{"type", type}, {"sku_id", entry.skuId}, {"branch_id", entry.branchId}, {"quantity", quantity}});
  out.sku_id = entry.skuId;
  {
    auto st = db_.prepare("SELECT sku FROM product_skus WHERE id = ?1");
    st.bindValues(entry.skuId);
    if (st.step()) out.sku = st.getOptText(0);
  }
  out.branch_id = entry.branchId;
  {
    auto st = db_.prepare("SELECT COALESCE(name, '') FROM branches WHERE id = ?1");
    st.bindValues(entry.branchId);
    if (st.step()) out.branch_name = st.getText(0);
  }
  out.type = type;
  out.quantity = quantity;
  out.on_hand = onHand(entry.skuId, entry.branchId);
  out.message = std::string("Recorded ") + decimalText(quantity) + " " + (out.type == "in" ? "in" : "as adjustment") +
                " for " + out.sku.value_or("#" + std::to_string(entry.skuId)) + " at " + out.branch_name + " (" +
                kind + "): on hand " + decimalText(out.on_hand) + ".";
  tx.commit();
  return out;
}

std::vector<SummaryRecord> StockService::getStockSummary(Id branchId) {
  // Same shape as the stock list: one grouped pass merged with the SKUs.
  auto moved = db_.prepare(
      "SELECT sku_id, SUM(quantity) FROM stock_transactions WHERE branch_id = ?1 GROUP BY sku_id ORDER BY sku_id");
  moved.bindValues(branchId);
  auto skus = db_.prepare(
      "SELECT s.id, s.sku, p.name, COALESCE(b.name, 'No Brand'), COALESCE(c.name, 'General')"
      " FROM product_skus s JOIN products p ON p.id = s.product_id"
      " LEFT JOIN brands b ON b.id = p.brand_id"
      " LEFT JOIN categories c ON c.id = p.category_id"
      " ORDER BY s.id");
  std::vector<SummaryRecord> out;
  bool more = moved.step();
  while (skus.step()) {
    SummaryRecord record{skus.getInt(0),  skus.getOptText(1), skus.getOptText(2),
                         skus.getText(3), skus.getText(4),    std::nullopt};
    while (more && moved.getInt(0) < record.sku_id) more = moved.step();
    if (more && moved.getInt(0) == record.sku_id) {
      if (auto sum = moved.getOptDouble(1)) record.available_stock = cleanDecimal(*sum);
    }
    out.push_back(std::move(record));
  }
  return out;
}

MasterData StockService::getMasterData() {
  MasterData out;
  auto hold = db_.hold();
  {
    auto st = db_.prepare("SELECT name FROM categories ORDER BY id");
    while (st.step()) out.cats.push_back(st.getOptText(0));
  }
  {
    auto st = db_.prepare("SELECT name FROM brands ORDER BY id");
    while (st.step()) out.brands.push_back(st.getOptText(0));
  }
  return out;
}

}  // namespace tradevane::inventory
