/*
 * Keeps stock as a ledger of signed quantities, so nothing here stores a running total: a balance
 * is summed from the rows each time it is needed. The writing methods test figures first, open a
 * transaction, check the ids or the row concerned, write, add an audit record and then commit, so
 * a throw on the way leaves the ledger as it was. Generated references and balances are read
 * inside that same transaction, which makes the order of those steps matter. The two stock lists
 * instead merge one grouped pass over a branch's rows with the SKUs, which works only while both
 * queries are sorted by SKU id.
 */
#include "core/inventory/stock_service.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>

#include "common/text.h"
#include "core/inventory/catalog_rules.h"
#include "core/org/audit_log.h"

namespace tradevane::inventory {
namespace {

constexpr const char* kRowEdited = "Stock row edited";
constexpr const char* kRowDeleted = "Stock row deleted";
// Tested before the transaction opens, so an oversized batch is refused without taking the write
// lock. Exactly 1000 lines still pass.
constexpr std::size_t kMaxBatchLines = 1000;

// Must run before any range test: NaN compares false with everything, so "value < 0" and "value >
// max" would both let it through.
void requireNumber(double value, const char* what) {
  if (!std::isfinite(value)) throw InvalidInput(std::string(what) + " must be a number.");
}

// The limit is on the magnitude, so a decrease is bounded just as an increase is. With positive
// false, 0 and negative values pass and the caller decides what they mean.
void requireQuantity(double value, bool positive) {
  requireNumber(value, "Quantity");
  if (positive && value <= 0) throw InvalidInput("Quantity must be greater than 0.");
  if (std::fabs(value) > kMaxQuantity) throw InvalidInput("Quantity must be at most 1000000000.");
}

// Zero is accepted, so goods can be booked at no cost. The text in what opens the message, as in
// "Unit cost cannot be negative."
void requireAmount(double value, const char* what) {
  requireNumber(value, what);
  if (value < 0) throw InvalidInput(std::string(what) + " cannot be negative.");
  if (value > kMaxAmount) throw InvalidInput(std::string(what) + " must be at most 1000000000000.");
}

// Tests the shape only: 2026-13-45 passes here and is left to isRealDate. The length is compared
// first so that the fixed indexes stay inside the text.
bool isIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The date a calendar really has (no 2026-02-30).
bool isRealDate(db::Database& db, const std::string& text) {
  // With a modifier, SQLite's date() rolls an overflowing day forward: 2026-02-30 comes back as
  // 2026-03-02, which differs from the input and gives 0. A month such as 13 gives NULL, which
  // value_or(0) also turns into a refusal.
  return isIsoDate(text) && db.queryInt("SELECT date(?1, '+0 days') = ?1", {text}).value_or(0) == 1;
}

// Writes the quantity exactly as passed, so the caller must already have given it its sign.
// Supplier, cost and creation time are not named in the insert and take the columns' defaults. It
// neither checks ids nor commits: the caller holds the transaction.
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
  // The test is <= so that the piece after the last comma is read too, with the end of the text
  // standing in for a comma. For "A1, ,B2" start takes the values 0, 3 and 5, then 8, which ends
  // the loop; the blank middle piece is dropped and A1 and B2 remain.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string entry = text::trim(text.substr(start, comma - start));
    if (!entry.empty()) out.push_back(std::move(entry));
    start = comma + 1;
  }
  return out;
}

// Order and duplicates are kept, and a list of blanks comes back empty. Finding repeats is left to
// the procurement methods, which refuse them.
std::vector<std::string> cleanSerials(const std::vector<std::string>& serials) {
  std::vector<std::string> out;
  out.reserve(serials.size());
  for (const auto& serial : serials) {
    std::string entry = text::trim(serial);
    if (!entry.empty()) out.push_back(std::move(entry));
  }
  return out;
}

// Starts at the current millisecond and counts up until the whole reference, suffix included, is
// unused. Call it inside the transaction that will insert the row; otherwise another writer could
// take the reference between this check and the insert.
std::string freshReference(db::Database& db, const std::string& prefix, const std::string& suffix) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // A suffix of spaces only counts as none, so the reference does not end in a stray space. With
  // prefix "ADJ-" and suffix " damage " the result reads "ADJ-<milliseconds> damage".
  const std::string tail = text::trim(suffix).empty() ? "" : " " + text::trim(suffix);
  auto taken = db.prepare("SELECT 1 FROM stock_transactions WHERE reference = ?1 LIMIT 1");
  for (;;) {
    std::string reference = prefix + std::to_string(ms) + tail;
    taken.bindValues(reference);
    if (!taken.step()) return reference;
    // SQLite refuses new bindings on a statement that has returned a row and has not been reset,
    // so this must come before the next try.
    taken.reset();
    ++ms;
  }
}

// Called after the transaction has begun, so the SKU found here cannot be deleted by another
// writer before the row that names it is inserted. The same holds for requireBranch.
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

void StockService::scanInventory(const StockFilter& filter,
                                 const std::function<void(const StockRecordView&)>& visit) {
  // An empty text counts as not given, and a range with only one end is ignored rather than
  // treated as open.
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
  // Without a supplier or dates the sum is a plain SUM: the per-row tests of
  // the filtered form are not paid on every one of the branch's rows.
  const bool filtered = dated || filter.supplierId;
  // The filters sit inside the CASE, not in the WHERE, so a SKU whose rows all fall outside them
  // keeps its group and its cost. The cost is deliberately unfiltered: it covers all "in" rows at
  // the branch even when dates or a supplier narrow the quantity. For a range ending 2026-01-31
  // the upper test is created_at < 2026-02-01.
  auto moved = db_.prepare(
      filtered ? "SELECT sku_id,"
                 "       SUM(CASE WHEN (?2 IS NULL OR supplier_id = ?2)"
                 "                 AND (?3 IS NULL OR (created_at >= ?3 AND created_at < date(?4, '+1 day')))"
                 "           THEN quantity END),"
                 "       MAX(CASE WHEN type = 'in' THEN cost_price END)"
                 " FROM stock_transactions WHERE branch_id = ?1 GROUP BY sku_id ORDER BY sku_id"
               : "SELECT sku_id, SUM(quantity), MAX(CASE WHEN type = 'in' THEN cost_price END)"
                 " FROM stock_transactions WHERE branch_id = ?1 GROUP BY sku_id ORDER BY sku_id");
  moved.bind(1, filter.branchId);
  if (filtered) {
    // Without a supplier this parameter is NULL, which the query reads as "any supplier".
    moved.bind(2, filter.supplierId);
    if (dated) {
      moved.bind(3, *filter.from);  // a bare date sorts before every time of that day
      moved.bind(4, *filter.to);
    } else {
      // A NULL ?3 switches the date test off for a search by supplier alone; ?4 is then never
      // decisive.
      moved.bind(3, nullptr);
      moved.bind(4, nullptr);
    }
  }
  auto skus = db_.prepare(
      "SELECT s.id, p.name, s.sku FROM product_skus s JOIN products p ON p.id = s.product_id ORDER BY s.id");

  // Returns a view into SQLite's own buffer, which the next step of skus invalidates. The text is
  // fetched before its byte count, the order SQLite asks for, because fetching the text may
  // convert the value and change its length.
  auto textOf = [&skus](int column) -> std::optional<std::string_view> {
    sqlite3_stmt* st = skus.handle();
    if (sqlite3_column_type(st, column) == SQLITE_NULL) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
  };
  // more is true while moved stands on a group not yet passed. With groups for SKUs 2 and 5 and
  // SKUs 1, 2, 3 and 5 in the catalogue: 1 finds no match, 2 matches, 3 moves the cursor on to 5
  // and finds no match, and 5 matches. SKUs without a match keep the zeros set here.
  bool more = moved.step();
  while (skus.step()) {
    StockRecordView record{skus.getInt(0), textOf(1), textOf(2), 0, 0};
    while (more && moved.getInt(0) < record.sku_id) more = moved.step();
    if (more && moved.getInt(0) == record.sku_id) {
      // The sum is NULL when the filters reject all of the SKU's rows, and that is reported as 0.
      // The cost is likewise 0 when no "in" row carries one.
      record.current_stock = cleanDecimal(moved.getOptDouble(1).value_or(0));
      record.cost_price = moved.getOptDouble(2).value_or(0);
    }
    visit(record);
  }
}

// Copies the texts into strings of its own, because the views handed over by scanInventory die
// when the next SKU is read.
std::vector<StockRecord> StockService::refreshInventory(const StockFilter& filter) {
  std::vector<StockRecord> out;
  scanInventory(filter, [&out](const StockRecordView& r) {
    out.push_back({r.sku_id, r.product_name ? std::optional<std::string>(*r.product_name) : std::nullopt,
                   r.sku ? std::optional<std::string>(*r.sku) : std::nullopt, r.current_stock, r.cost_price});
  });
  return out;
}

std::vector<BranchRecord> StockService::branches() {
  std::vector<BranchRecord> out;
  auto st = db_.prepare("SELECT id, name FROM branches ORDER BY id");
  while (st.step()) out.push_back({st.getInt(0), st.getOptText(1).value_or("")});
  return out;
}

// The aggregate with COALESCE yields exactly one row even when nothing matches, so the step needs
// no test and an unknown SKU or branch gives 0. Called inside a write, it already counts the rows
// that write has inserted, which is how the methods below report the balance afterwards.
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
  const std::vector<std::string> serials = cleanSerials(line.serials);
  const std::string expiry = text::trim(line.expiry);

  db::Transaction tx(db_);
  requireSku(line.skuId);
  requireBranch(line.branchId);
  // A blank expiry means none was given and is skipped; anything else has to be a date the
  // calendar has.
  if (!expiry.empty() && !isRealDate(db_, expiry)) {
    throw InvalidInput("Expiry date must be a date (YYYY-MM-DD).");
  }
  const double quantity = line.quantity;
  // Written before the serials and the expiry because both store its id.
  const Id rowId = writeProcurementRow(line);
  if (!serials.empty()) {
    auto exists = db_.prepare("SELECT 1 FROM serial_registry WHERE serial_number = ?1");
    auto insert = db_.prepare(
        "INSERT INTO serial_registry (sku_id, branch_id, transaction_id, serial_number, reference, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'available', CURRENT_TIMESTAMP)");
    // Each serial is looked up after the one before it was inserted, so a serial listed twice is
    // caught by the row its first copy just wrote. The throw then takes the stock row down with
    // it.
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
    // ?6 is used twice: the remaining quantity starts out equal to the received one.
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

BatchResult StockService::procureBatch(const Batch& batch) {
  // The supplier is compulsory here, while procure accepts a line without one.
  if (!batch.branchId || !batch.supplierId || batch.lines.empty()) {
    throw InvalidInput("Please select a Branch, Supplier, and add Items.");
  }
  if (batch.lines.size() > kMaxBatchLines) {
    throw InvalidInput("A batch holds at most " + std::to_string(kMaxBatchLines) + " lines.");
  }
  struct Checked {
    std::vector<std::string> serials;
    std::string expiry;
  };
  // checked[i] belongs to batch.lines[i]: the first pass adds one entry for each line or throws.
  // The second pass writes these cleaned values, not the raw ones of the line.
  std::vector<Checked> checked;
  checked.reserve(batch.lines.size());

  db::Transaction tx(db_);
  requireBranch(*batch.branchId);
  // Every line is checked before the first is written, so the first fault
  // names its item and the batch stays whole for the retry.
  auto item = db_.prepare(
      "SELECT COALESCE(p.name, s.sku, ''), COALESCE(c.is_serial_enabled, 0), COALESCE(c.is_expiry_enabled, 0)"
      " FROM product_skus s LEFT JOIN products p ON p.id = s.product_id"
      " LEFT JOIN categories c ON c.id = p.category_id WHERE s.id = ?1");
  auto registered = db_.prepare("SELECT 1 FROM serial_registry WHERE serial_number = ?1");
  // Nothing is inserted during the checking pass, so a lookup in the registry cannot see a serial
  // repeated within the batch. This set spans all the lines and catches it.
  std::set<std::string> seen;
  for (const BatchLine& line : batch.lines) {
    item.bindValues(line.skuId);
    if (!item.step()) throw InvalidInput("Unknown SKU id " + std::to_string(line.skuId) + ".");
    const std::string name = "Item \"" + item.getText(0) + "\"";
    const bool serialTracked = item.getFlag(1);
    const bool expiryTracked = item.getFlag(2);
    item.reset();
    // The finite test is needed beside the comparison, since NaN <= 0 is false and NaN would
    // otherwise go on to the later checks.
    if (!std::isfinite(line.quantity) || line.quantity <= 0) {
      throw InvalidInput(name + ": quantity must be greater than 0.");
    }
    if (line.quantity > kMaxQuantity) throw InvalidInput(name + ": quantity must be at most 1000000000.");
    if (!std::isfinite(line.unitCost) || line.unitCost < 0) {
      throw InvalidInput(name + ": unit cost cannot be negative.");
    }
    if (line.unitCost > kMaxAmount) throw InvalidInput(name + ": unit cost must be at most 1000000000000.");
    Checked c{cleanSerials(line.serials), text::trim(line.expiry)};
    // A serial is one unit: when any are given, one per unit.
    if ((serialTracked || !c.serials.empty()) && static_cast<double>(c.serials.size()) != line.quantity) {
      throw InvalidInput(name + " requires " + decimalText(line.quantity) + " serial numbers.");
    }
    for (const auto& serial : c.serials) {
      if (!seen.insert(serial).second) throw InvalidInput("Serial " + serial + " is repeated in the batch.");
      registered.bindValues(serial);
      if (registered.step()) throw InvalidInput("Serial " + serial + " already exists.");
      registered.reset();
    }
    // Only a tracked category makes the date compulsory, but a date given for any other item is
    // still checked and recorded.
    if (expiryTracked && c.expiry.empty()) throw InvalidInput(name + " is missing an expiry date.");
    if (!c.expiry.empty() && !isRealDate(db_, c.expiry)) {
      throw InvalidInput(name + ": expiry date must be a date (YYYY-MM-DD).");
    }
    checked.push_back(std::move(c));
  }

  BatchResult out;
  auto insertSerial = db_.prepare(
      "INSERT INTO serial_registry (sku_id, branch_id, transaction_id, serial_number, reference, status, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'available', CURRENT_TIMESTAMP)");
  std::set<Id> skus;
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const BatchLine& line = batch.lines[i];
    // Serials and expiry are passed empty because writeProcurementRow does not record them; the
    // steps below write them from checked.
    const Id rowId = writeProcurementRow(
        {line.skuId, line.quantity, line.unitCost, *batch.branchId, batch.supplierId, batch.reference, {}, ""});
    for (const auto& serial : checked[i].serials) {
      insertSerial.bindValues(line.skuId, *batch.branchId, rowId, serial, batch.reference);
      insertSerial.run();
      insertSerial.reset();
    }
    if (!checked[i].expiry.empty()) {
      db_.execute(
          "INSERT INTO stock_expiry_log (sku_id, branch_id, transaction_id, batch_reference, expiry_date, "
          "initial_quantity, remaining_quantity) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
          {line.skuId, *batch.branchId, rowId, batch.reference, checked[i].expiry, line.quantity});
    }
    audit::record(db_, audit::kStockMoved, "stock_transactions", rowId, std::nullopt,
                  ipc::Json{{"type", "in"}, {"sku_id", line.skuId}, {"branch_id", *batch.branchId},
                            {"quantity", line.quantity}});
    out.ids.push_back(rowId);
    skus.insert(line.skuId);
  }
  // Runs after all the lines are in, so a SKU received on two lines gets one entry holding its
  // final balance. The set puts the entries in ascending SKU id, not in line order.
  for (Id sku : skus) out.stock.push_back({sku, *batch.branchId, onHand(sku, *batch.branchId)});
  tx.commit();
  return out;
}

// Replaces the whole row apart from its id and created_at. An optional field left out is written
// as NULL, so the caller must send back the values it wants kept.
StockRow StockService::updateRow(const StockRow& row) {
  static const std::set<std::string> kTypes = {"in", "out", "transfer", "adjustment"};
  if (!kTypes.count(row.type)) throw InvalidInput("Type must be in, out, transfer or adjustment.");
  // The sign is not derived from the type: the quantity is stored as given, 0 and negatives
  // included, and goes straight into the on-hand sum.
  requireQuantity(row.quantity, false);
  if (row.cost_price) requireAmount(*row.cost_price, "Cost");
  db::Transaction tx(db_);
  auto before = db_.prepare("SELECT sku_id, branch_id, type, quantity FROM stock_transactions WHERE id = ?1");
  before.bindValues(row.id);
  if (!before.step()) throw InvalidInput("Stock row " + std::to_string(row.id) + " not found.");
  // Taken before the UPDATE, since afterwards the old values could no longer be read for the audit
  // record.
  ipc::Json was{{"sku_id", before.getInt(0)}, {"branch_id", before.getInt(1)}, {"type", before.getText(2)},
                {"quantity", before.getDouble(3)}};
  before.reset();
  // The id is the row's identity (serials and expiry rows point at it): never changed here.
  db_.execute(
      "UPDATE stock_transactions SET sku_id = ?1, user_id = ?2, branch_id = ?3, supplier_id = ?4, type = ?5,"
      " quantity = ?6, cost_price = ?7, reference = ?8 WHERE id = ?9",
      {row.sku_id, row.user_id ? db::Value(*row.user_id) : db::Value(nullptr), row.branch_id,
       row.supplier_id ? db::Value(*row.supplier_id) : db::Value(nullptr), row.type, row.quantity,
       row.cost_price ? db::Value(*row.cost_price) : db::Value(nullptr),
       row.reference ? db::Value(*row.reference) : db::Value(nullptr), row.id});
  audit::record(db_, kRowEdited, "stock_transactions", row.id, std::nullopt,
                ipc::Json{{"before", was},
                          {"after", {{"sku_id", row.sku_id}, {"branch_id", row.branch_id}, {"type", row.type},
                                     {"quantity", row.quantity}}}});
  StockRow out;
  // Read back so that the caller gets the stored row, including created_at, which the update
  // ignores even if the input carries one.
  auto st = db_.prepare(
      "SELECT id, sku_id, user_id, branch_id, supplier_id, type, quantity, cost_price, reference, created_at"
      " FROM stock_transactions WHERE id = ?1");
  st.bindValues(row.id);
  st.step();
  out = {st.getInt(0),       st.getInt(1),          st.getOptInt(2),      st.getInt(3),
         st.getOptInt(4),    st.getText(5),         st.getDouble(6),      st.getOptDouble(7),
         st.getOptText(8),   st.getOptText(9)};
  // A SELECT that has not run to its end would keep its read lock past the commit.
  st.reset();
  tx.commit();
  return out;
}

void StockService::deleteRow(Id id) {
  db::Transaction tx(db_);
  auto before = db_.prepare("SELECT sku_id, branch_id, type, quantity FROM stock_transactions WHERE id = ?1");
  before.bindValues(id);
  if (!before.step()) throw InvalidInput("Stock row " + std::to_string(id) + " not found.");
  // After the delete this record is what remains of the row: SKU, branch, type and quantity. Its
  // cost, supplier and reference are not kept.
  ipc::Json was{{"sku_id", before.getInt(0)}, {"branch_id", before.getInt(1)}, {"type", before.getText(2)},
                {"quantity", before.getDouble(3)}};
  before.reset();
  db_.execute("DELETE FROM stock_transactions WHERE id = ?1", {id});
  audit::record(db_, kRowDeleted, "stock_transactions", id, std::nullopt, ipc::Json{{"before", was}});
  tx.commit();
}

// Unlike insertMovement it stores the supplier and the unit cost, and it fixes the type to "in",
// the rows from which scanInventory takes its cost. It opens no transaction and adds no audit
// record; both are up to the caller.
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

AdjustResult StockService::adjust(const AdjustLine& line) {
  requireQuantity(line.quantity, false);
  // There is no default direction: a kind other than these two is refused before anything is
  // written.
  if (line.kind != "adjustment_in" && line.kind != "adjustment_out") {
    throw InvalidInput("Unknown adjustment kind " + line.kind + ": use adjustment_in or adjustment_out.");
  }
  const double magnitude = std::fabs(line.quantity);
  // The kind alone decides the sign. A quantity of -3 is stored as -3 with adjustment_out and as 3
  // with adjustment_in.
  const double signedQuantity = line.kind == "adjustment_out" ? -magnitude : magnitude;
  db::Transaction tx(db_);
  requireSku(line.skuId);
  requireBranch(line.branchId);
  // The check reads the on-hand inside the write: a sale since the screen
  // loaded its figure counts.
  if (line.refuseShortfall && signedQuantity < 0) {
    const double available = onHand(line.skuId, line.branchId);
    if (magnitude > available) {
      throw InvalidInput("Insufficient stock! Branch only has " + decimalText(available) + " units.");
    }
  }
  AdjustResult out;
  if (!text::trim(line.reference).empty()) {
    // A given reference is stored untrimmed, and the reason and note then do not enter the row.
    out.reference = line.reference;
  } else {
    // The document number first (the ledger follows "ADJ-" references), then
    // why and the note, so the row says what happened.
    std::string why = text::trim(line.reason);
    const std::string note = text::trim(line.note);
    // Reason "damage" with note "wet box" gives "damage: wet box"; a note alone stands without the
    // colon, and with neither the reference is just the number.
    if (!note.empty()) why += why.empty() ? note : ": " + note;
    out.reference = freshReference(db_, "ADJ-", why);
  }
  out.id = insertMovement(db_, line.skuId, line.branchId, "adjustment", signedQuantity, out.reference);
  audit::record(db_, audit::kStockMoved, "stock_transactions", out.id, std::nullopt,
                ipc::Json{{"type", "adjustment"}, {"sku_id", line.skuId}, {"branch_id", line.branchId},
                          {"quantity", signedQuantity}});
  out.quantity = signedQuantity;
  out.on_hand = onHand(line.skuId, line.branchId);
  tx.commit();
  return out;
}

// Books the difference, not the count, because on-hand is a sum. With 12 on hand and 9 counted the
// variance is -3, and 12 - 3 brings the balance to the 9 that was counted.
AuditResult StockService::audit(const AuditCount& count) {
  // A missing count is refused rather than read as 0, since 0 is a valid count that would clear
  // the stock.
  if (!count.count || !std::isfinite(*count.count) || *count.count < 0) {
    throw InvalidInput("Please enter a valid physical count (0 or higher)");
  }
  requireQuantity(*count.count, false);
  db::Transaction tx(db_);
  requireSku(count.skuId);
  requireBranch(count.branchId);
  AuditResult out;
  out.count = cleanDecimal(*count.count);
  out.previous = onHand(count.skuId, count.branchId);
  out.variance = cleanDecimal(out.count - out.previous);
  const std::string notes = text::trim(count.notes).empty() ? "Manual Stock Audit" : text::trim(count.notes);
  out.reference = freshReference(db_, "AUDIT-", notes);
  // A variance of 0 is still written: the log shows that the count was made.
  out.id = insertMovement(db_, count.skuId, count.branchId, "adjustment", out.variance, out.reference);
  // The count goes into the audit record because the ledger row keeps only the variance.
  audit::record(db_, audit::kStockMoved, "stock_transactions", out.id, std::nullopt,
                ipc::Json{{"type", "adjustment"}, {"sku_id", count.skuId}, {"branch_id", count.branchId},
                          {"quantity", out.variance}, {"count", out.count}});
  tx.commit();
  return out;
}

TransferResult StockService::transfer(const TransferLine& line) {
  // The direction is the branches': a negative count moves its magnitude.
  requireQuantity(std::fabs(line.quantity), true);
  // Both rows would fall on one branch and cancel out, so this is refused before the transaction
  // opens.
  if (line.fromBranchId == line.toBranchId) {
    throw InvalidInput("Invalid destination branch. You must select a different branch to receive stock.");
  }
  TransferResult result;
  const double q = std::fabs(line.quantity);

  db::Transaction tx(db_);
  // Every transfer gets a number of its own, the memo after it: two
  // transfers with one memo stay two documents in the ledger.
  result.reference = freshReference(db_, "TRF-", line.reference);
  requireSku(line.skuId);
  requireBranch(line.fromBranchId);
  requireBranch(line.toBranchId);
  // Stock that is not there cannot leave: the source would go negative.
  const double available = onHand(line.skuId, line.fromBranchId);
  if (q > available) {
    throw InvalidInput("Insufficient stock. Available: " + decimalText(available));
  }
  // One transfer is two rows under one reference: moving 5 writes -5 at the source and 5 at the
  // destination, so the total over all branches does not change. Both must stay in the same
  // transaction.
  result.leavingId = insertMovement(db_, line.skuId, line.fromBranchId, "transfer", -q, result.reference);
  result.arrivingId = insertMovement(db_, line.skuId, line.toBranchId, "transfer", q, result.reference);
  // Only a unit that is at the source branch can leave it.
  auto move = db_.prepare(
      "UPDATE serial_registry SET branch_id = ?1, transaction_id = ?2 "
      "WHERE serial_number = ?3 AND sku_id = ?4 AND branch_id = ?5");
  for (const auto& serial : line.serials) {
    move.bindValues(line.toBranchId, result.arrivingId, serial, line.skuId, line.fromBranchId);
    move.run();
    // No changed row means the serial is unknown, belongs to another SKU or is not at the source.
    // A serial listed twice fails as well, because its first pass already moved it. The count must
    // be read straight after the run, before another write replaces it, and the throw undoes both
    // stock rows.
    if (db_.changes() == 0) throw InvalidInput("Serial " + serial + " not found.");
    move.reset();
  }
  audit::record(db_, audit::kStockMoved, "stock_transactions", result.arrivingId, std::nullopt,
                ipc::Json{{"type", "transfer"}, {"sku_id", line.skuId}, {"from_branch_id", line.fromBranchId},
                          {"to_branch_id", line.toBranchId}, {"quantity", q}});
  // Read after both inserts, so the screen gets the balances as they will stand once the commit
  // succeeds.
  result.stock = {{line.skuId, line.fromBranchId, onHand(line.skuId, line.fromBranchId)},
                  {line.skuId, line.toBranchId, onHand(line.skuId, line.toBranchId)}};
  tx.commit();
  return result;
}

// Turns a movement type into a ledger type and a sign before the transaction opens, so an unusable
// type is refused early.
QuickEntryResult StockService::quickEntry(const QuickEntry& entry) {
  requireQuantity(entry.quantity, false);
  if (entry.quantity == 0) throw InvalidInput("Quantity must not be 0.");
  const char* type = nullptr;
  const char* kind = nullptr;
  double quantity = entry.quantity;
  if (entry.movementType == "purchase" || entry.movementType == "return") {
    // Both kinds are stored as "in" and made positive, so -4 is booked as 4. The word in kind goes
    // only into the message, while an adjustment keeps the sign it came with.
    type = "in";
    kind = entry.movementType == "purchase" ? "Purchase" : "Customer return";
    quantity = std::fabs(quantity);
  } else if (entry.movementType == "adjustment") {
    type = "adjustment";
    kind = "Adjustment";
  } else if (entry.movementType == "transfer") {
    // An entry names a single branch, so the second row of a transfer could not be written.
    throw InvalidInput("A transfer needs a destination branch: use Stock Transfers.");
  } else {
    throw InvalidInput("Unknown movement type " + entry.movementType + ".");
  }
  db::Transaction tx(db_);
  requireSku(entry.skuId);
  requireBranch(entry.branchId);
  QuickEntryResult out;
  out.id = insertMovement(db_, entry.skuId, entry.branchId, type, quantity, freshReference(db_, "ADJ-"));
  audit::record(db_, audit::kStockMoved, "stock_transactions", out.id, std::nullopt,
                ipc::Json{{"type", type}, {"sku_id", entry.skuId}, {"branch_id", entry.branchId}, {"quantity", quantity}});
  out.sku_id = entry.skuId;
  {
    // The block ends this statement's life before the commit. A SKU without a code stays empty
    // here and appears as "#<id>" in the message.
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
  // Five purchased where 7 were on hand reads: Recorded 5 in for <sku> at <branch> (Purchase): on
  // hand 12.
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
  // Brand and category are left joins, so products without them stay in the list under the
  // substitute names. The order by id is what the merge below depends on.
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
      // Left empty when the branch has no rows for the SKU, so "never stocked" can be told from a
      // balance of 0; scanInventory reports 0 for both.
      if (auto sum = moved.getOptDouble(1)) record.available_stock = cleanDecimal(*sum);
    }
    out.push_back(std::move(record));
  }
  return out;
}

MasterData StockService::getMasterData() {
  MasterData out;
  // Named so that it lives until the method returns and spans both queries; an unnamed result
  // would be destroyed at the end of this line.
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
