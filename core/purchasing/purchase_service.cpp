/*
 * Raises purchase orders to suppliers, lists them and receives them into stock. save stores an
 * order as "ordered" with its lines, first status row and access-log row; receive turns it into
 * "received" and writes a stock row per line. Amounts are added up in whole cents by toCents and
 * orderFigures and stored as decimals. Both writing calls use one transaction, so a refusal thrown
 * before the commit leaves nothing written. drawReference reserves nothing, which is why save
 * checks a given reference again.
 */
#include "core/purchasing/purchase_service.h"

#include <charconv>
#include <cmath>
#include <set>

#include "common/decimal.h"
#include "common/text.h"
#include "core/inventory/stock_service.h"
#include "core/org/audit_log.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::purchasing {
namespace {

using ipc::CommandError;
using sales::support::containsPattern;
using sales::support::refuse;

constexpr const char* kOrderSaved = "Purchase order saved";
constexpr const char* kOrderReceived = "Purchase order received";
constexpr const char* kNeedSupplierAndItems = "Please select a supplier and add items.";
constexpr const char* kAlreadyReceived = "Order already received";
constexpr std::int64_t kReferenceSpace = 1'000'000;  // six digits

std::string lineLabel(std::size_t index) { return "Line " + std::to_string(index + 1) + ": "; }

// "PO-" and six digits, as the entry screen shows them.
bool isOrderReference(const std::string& text) {
  if (text.size() != 9 || text.compare(0, 3, "PO-") != 0) return false;
  for (std::size_t i = 3; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Wraps at a million and pads to six digits: both 42 and 1000042 give PO-000042. The number must
// not be negative, since a minus sign would take the place of a digit.
std::string referenceOf(std::int64_t number) {
  std::string digits = std::to_string(number % kReferenceSpace);
  digits.insert(0, 6 - digits.size(), '0');
  return "PO-" + digits;
}

// Null, empty and blank values all give the fallback; other text comes back trimmed.
std::string shownText(const std::optional<std::string>& value, const char* fallback) {
  const std::string trimmed = value ? text::trim(*value) : std::string();
  return trimmed.empty() ? fallback : trimmed;
}

// The history's display fields come with every row, so the screens agree.
constexpr const char* kOrderColumns =
    "SELECT o.id, o.reference, o.supplier_id, COALESCE(NULLIF(u.name, ''), NULLIF(sp.name, '')), o.order_date, "
    "o.created_at, o.total, o.status, o.branch_id, b.name "
    "FROM purchase_orders o "
    "LEFT JOIN users u ON u.id = o.supplier_id "
    "LEFT JOIN suppliers sp ON sp.id = o.supplier_id "
    "LEFT JOIN branches b ON b.id = o.branch_id";

// Reads by position, so the indexes must stay in step with the select list of kOrderColumns. list
// and open both build their rows here.
OrderRow orderRowOf(const db::Statement& st) {
  OrderRow r;
  r.id = st.getInt(0);
  r.reference = st.getOptText(1).value_or("");
  r.supplier_id = st.getOptInt(2);
  r.supplier_name = shownText(st.getOptText(3), "Unknown Supplier");
  const std::string ordered = shownText(st.getOptText(4), "");
  const std::string stored = shownText(st.getOptText(5), "");
  // Ten characters keep the day of a timestamp: "2024-05-01 10:20:30" becomes "2024-05-01". The
  // order date wins over the day the order was stored.
  r.date = !ordered.empty() ? text::firstChars(ordered, 10) : !stored.empty() ? text::firstChars(stored, 10) : "No Date";
  r.total = st.getOptDouble(6).value_or(0);
  r.status = text::lowerAscii(shownText(st.getOptText(7), "pending"));
  r.branch_id = st.getOptInt(8);
  r.branch_name = st.getOptText(9);
  return r;
}

}  // namespace

// Works on the two-decimal text instead of multiplying by 100, which could push a half cent to the
// wrong side. -12.5 becomes "-12.50", its digits read as 1250, and the sign is put back to give
// -1250. Infinity and NaN throw, as they have no cents.
std::int64_t toCents(double amount) {
  if (!std::isfinite(amount)) throw std::invalid_argument("an amount must be a finite number");
  // toFixed2 decides the cent on the decimal the figure stands for, halves
  // away from zero; its digits are the cents.
  const std::string text = toFixed2(amount);
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  std::int64_t cents = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), cents);
  return text.front() == '-' ? -cents : cents;
}

// Each line is rounded before it is added, so the total equals the sum of the subtotals as
// rounded. Two lines of 1 x 0.005 come to 1 cent each and 2 in total, where rounding only the sum
// would give 1.
OrderFigures orderFigures(const std::vector<LineFigures>& lines) {
  OrderFigures out;
  double qty = 0;
  for (const LineFigures& line : lines) {
    const std::int64_t cents = toCents(line.qty * line.cost);
    out.lineCents.push_back(cents);
    out.totalCents += cents;
    qty += line.qty;
  }
  out.totalQty = cleanDecimal(qty);
  return out;
}

bool PurchaseService::referenceTaken(const std::string& reference) {
  return db_.queryInt("SELECT 1 FROM purchase_orders WHERE reference = ?1 LIMIT 1", {reference}).has_value();
}

// With the clock at 1700000123456 the search starts at PO-123456 and tries PO-123457 next,
// wrapping from PO-999999 to PO-000000 through referenceOf. The loop ends after trying each number
// once. The result is only free at this moment; nothing is stored for it, so a caller that needs
// it kept must insert the order in the same transaction.
std::string PurchaseService::drawReference() {
  // The clock picks where to start; a number an order already carries is
  // passed over, so two orders never share a reference.
  const std::int64_t start = sales::support::nowMillis() % kReferenceSpace;
  auto taken = db_.prepare("SELECT 1 FROM purchase_orders WHERE reference = ?1 LIMIT 1");
  for (std::int64_t step = 0; step < kReferenceSpace; ++step) {
    std::string candidate = referenceOf(start + step);
    taken.bindValues(candidate);
    if (!taken.step()) return candidate;
    // The one statement serves every candidate, so it is reset before the next value is bound.
    taken.reset();
  }
  throw CommandError(500, "No purchase order reference is free.");
}

std::string PurchaseService::newReference() {
  auto hold = db_.hold();
  return drawReference();
}

// The reference is a suggestion for the entry screen. Two screens opened together may show the
// same one; the order saved second then gets another from save.
EntrySetup PurchaseService::setup() {
  auto hold = db_.hold();
  EntrySetup out;
  // A party counts as a supplier through its user_companies row. A null is_active is taken as
  // active, and the id breaks ties between equal names so the order is stable.
  auto suppliers = db_.prepare(
      "SELECT u.id, u.name FROM users u "
      "WHERE u.id IN (SELECT user_id FROM user_companies WHERE role_type = 'supplier') "
      "AND COALESCE(u.is_active, 1) <> 0 "
      "ORDER BY u.name COLLATE NOCASE, u.id LIMIT ?1");
  suppliers.bindValues(static_cast<std::int64_t>(kSupplierChoices));
  while (suppliers.step()) out.suppliers.push_back({suppliers.getInt(0), suppliers.getOptText(1).value_or("")});
  out.skuCount = db_.queryInt("SELECT COUNT(*) FROM product_skus").value_or(0);
  out.reference = drawReference();
  return out;
}

// The limit is checked before the blank search returns, so a bad limit is refused even when there
// is nothing to look for.
SkuMatches PurchaseService::skus(const std::string& rawSearch, int limit) {
  if (limit < 1 || limit > kMaxSkuMatches) {
    refuse("limit must be between 1 and " + std::to_string(kMaxSkuMatches) + ".");
  }
  SkuMatches out;
  const std::string search = text::trim(rawSearch);
  if (search.empty()) return out;
  // The names are matched among the products first (a quarter of the SKUs),
  // then the SKUs are walked in id order until the page is full.
  auto st = db_.prepare(
      "SELECT s.id, s.sku, p.name, s.cost_price FROM product_skus s LEFT JOIN products p ON p.id = s.product_id "
      "WHERE s.sku LIKE ?1 ESCAPE '\\' "
      "OR s.product_id IN (SELECT id FROM products WHERE name LIKE ?1 ESCAPE '\\') "
      "ORDER BY s.id LIMIT ?2");
  // One row more than asked for is fetched to learn whether others follow. With limit 50 the query
  // may return 51: the first 50 are kept and the 51st only sets more.
  st.bindValues(containsPattern(search), static_cast<std::int64_t>(limit) + 1);
  while (st.step()) {
    if (static_cast<int>(out.rows.size()) == limit) {
      out.more = true;
      break;
    }
    out.rows.push_back({st.getInt(0), shownText(st.getOptText(1), "N/A"), shownText(st.getOptText(2), "Unnamed Product"),
                        st.getOptDouble(3).value_or(0)});
  }
  return out;
}

// Copies the party into suppliers under the same id, or refreshes the copy, so kOrderColumns can
// fall back on that name when users gives none. The phone falls back to the mobile number. An id
// without a users row writes nothing.
void PurchaseService::keepSupplierRow(Id partyId) {
  db_.execute(
      "INSERT INTO suppliers (id, name, phone, email, address) "
      "SELECT id, COALESCE(name, ''), COALESCE(phone, mobile), email, address_line1 FROM users WHERE id = ?1 "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, phone = excluded.phone, email = excluded.email, "
      "address = excluded.address",
      {partyId});
}

// Checks that need only the input run before the transaction opens; those that read the database
// run inside it, together with the inserts that rely on them.
SavedOrder PurchaseService::save(const OrderInput& input) {
  if (!input.supplierId || input.lines.empty()) refuse(kNeedSupplierAndItems);
  const std::string orderDate = text::trim(input.orderDate);
  std::vector<LineFigures> figures;
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const OrderLineInput& line = input.lines[i];
    // A line of nothing, or of a negative quantity, would lower the stock
    // when the order is received.
    if (!std::isfinite(line.qty) || line.qty <= 0) refuse(lineLabel(i) + "the quantity must be greater than 0.");
    if (line.qty > kMaxQuantity) refuse(lineLabel(i) + "the quantity must be at most 1000000000.");
    if (!std::isfinite(line.cost) || line.cost < 0) refuse(lineLabel(i) + "the unit cost cannot be negative.");
    if (line.cost > kMaxAmount) refuse(lineLabel(i) + "the unit cost must be at most 1000000000000.");
    // Quantity and cost can each be within their limits while their product is not: 1000000 x
    // 10000000 is 10000000000000. This has to precede orderFigures, which turns the product into
    // cents.
    if (line.qty * line.cost > kMaxAmount) refuse(lineLabel(i) + "the subtotal must be at most 1000000000000.");
    figures.push_back({line.qty, line.cost});
  }
  const OrderFigures totals = orderFigures(figures);
  // The limit is scaled by 100 because totalCents is in cents. Lines that each pass can still add
  // up to too much.
  if (totals.totalCents > static_cast<std::int64_t>(kMaxAmount) * 100) {
    refuse("The order's total must be at most 1000000000000.");
  }
  const double total = static_cast<double>(totals.totalCents) / 100;
  const std::string notes = text::trim(input.notes);

  db::Transaction tx(db_);
  sales::support::requireDate(db_, orderDate, "The order date");
  // A missing branch is refused, while a branch without a company gives an empty value that is
  // stored as a null company_id.
  const auto company = [&] {
    auto st = db_.prepare("SELECT company_id FROM branches WHERE id = ?1");
    st.bindValues(input.branchId);
    if (!st.step()) refuse("Unknown branch id " + std::to_string(input.branchId) + ".");
    return st.getOptInt(0);
  }();
  const Id supplierId = *input.supplierId;
  if (!db_.queryInt("SELECT 1 FROM user_companies WHERE user_id = ?1 AND role_type = 'supplier' "
                    "AND EXISTS (SELECT 1 FROM users WHERE id = ?1) LIMIT 1",
                    {supplierId})) {
    refuse("Party #" + std::to_string(supplierId) + " is not a supplier.");
  }
  {
    auto known = db_.prepare("SELECT 1 FROM product_skus WHERE id = ?1");
    for (std::size_t i = 0; i < input.lines.size(); ++i) {
      known.bindValues(input.lines[i].skuId);
      if (!known.step()) refuse(lineLabel(i) + "unknown SKU id " + std::to_string(input.lines[i].skuId) + ".");
      known.reset();
    }
  }
  keepSupplierRow(supplierId);

  const std::string given = text::trim(input.reference);
  // A given reference is kept only when it has the PO- form and no order carries it; "PO-12" is
  // replaced just like a taken one. The caller must therefore use the reference returned, not the
  // one sent.
  const std::string reference = isOrderReference(given) && !referenceTaken(given) ? given : drawReference();
  const Id orderId =
      db_.execute(
             "INSERT INTO purchase_orders (company_id, branch_id, supplier_id, reference, order_date, status, total, "
             "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'ordered', ?6, CURRENT_TIMESTAMP)",
             {company ? db::Value(*company) : db::Value(nullptr), input.branchId, supplierId, reference, orderDate,
              total})
          .lastInsertId;
  {
    // The product_id column of the order lines holds the SKU id, not the id of a products row.
    // open and receive join it to product_skus accordingly.
    auto item = db_.prepare(
        "INSERT INTO purchase_order_items (purchase_order_id, product_id, quantity, cost_price) "
        "VALUES (?1, ?2, ?3, ?4)");
    for (const OrderLineInput& line : input.lines) {
      item.bindValues(orderId, line.skuId, line.qty, line.cost);
      item.run();
      item.reset();
    }
  }
  // The notes have no column of their own: they are the note of the order's
  // first status.
  db_.execute(
      "INSERT INTO purchase_order_status_history (purchase_order_id, status, note) VALUES (?1, 'ordered', ?2)",
      {orderId, notes.empty() ? db::Value(nullptr) : db::Value(notes)});
  ipc::Json payload{{"reference", reference}, {"total", total}};
  if (!actor_.name.empty()) payload["user"] = actor_.name;
  audit::record(db_, kOrderSaved, "purchase_orders", orderId, std::nullopt, payload);
  tx.commit();

  SavedOrder out;
  out.id = orderId;
  out.reference = reference;
  out.total = total;
  out.status = "ordered";
  // Drawn after the order is stored, so the search passes over the reference just used.
  out.nextReference = newReference();
  return out;
}

OrderPage PurchaseService::list(const std::string& rawSearch, int page, int pageSize) {
  sales::support::requirePage(page, pageSize);
  const std::string search = text::trim(rawSearch);
  // A blank search makes the first test true and keeps every order. The count and the page share
  // this text, so total counts the same rows the pages are cut from.
  const std::string where = " WHERE (?1 = '' OR o.reference LIKE ?2 ESCAPE '\\')";
  auto hold = db_.hold();
  OrderPage out;
  out.total =
      db_.queryInt("SELECT COUNT(*) FROM purchase_orders o" + where, {search, containsPattern(search)}).value_or(0);
  auto rows = db_.prepare(std::string(kOrderColumns) + where + " ORDER BY o.id DESC LIMIT ?3 OFFSET ?4");
  // The page is widened before multiplying, since the offset can exceed an int: page 50000000 of
  // 100 rows starts at 5000000000.
  rows.bindValues(search, containsPattern(search), static_cast<std::int64_t>(pageSize),
                  static_cast<std::int64_t>(page) * pageSize);
  while (rows.step()) out.rows.push_back(orderRowOf(rows));
  return out;
}

OrderDetail PurchaseService::open(Id id) {
  auto hold = db_.hold();
  OrderDetail out;
  {
    auto st = db_.prepare(std::string(kOrderColumns) + " WHERE o.id = ?1");
    st.bindValues(id);
    if (!st.step()) throw CommandError(404, "Purchase order not found.");
    out.order = orderRowOf(st);
  }
  {
    // save puts the notes on the first "ordered" history row, so the lowest id is the one to read.
    // Without such a row the notes stay null.
    auto st = db_.prepare(
        "SELECT note FROM purchase_order_status_history WHERE purchase_order_id = ?1 AND status = 'ordered' "
        "ORDER BY id LIMIT 1");
    st.bindValues(id);
    if (st.step()) out.notes = st.getOptText(0);
  }
  // Left joins keep a line whose SKU or product is gone; it then shows the fallback texts with its
  // own quantity and cost.
  auto lines = db_.prepare(
      "SELECT i.id, i.product_id, s.sku, p.name, i.quantity, i.cost_price "
      "FROM purchase_order_items i LEFT JOIN product_skus s ON s.id = i.product_id "
      "LEFT JOIN products p ON p.id = s.product_id WHERE i.purchase_order_id = ?1 ORDER BY i.id");
  lines.bindValues(id);
  while (lines.step()) {
    OrderLineRow line;
    line.id = lines.getInt(0);
    line.sku_id = lines.getOptInt(1);
    line.sku = shownText(lines.getOptText(2), "N/A");
    line.product_name = shownText(lines.getOptText(3), "Unknown Product");
    line.quantity = lines.getOptDouble(4).value_or(0);
    line.cost = lines.getOptDouble(5).value_or(0);
    out.lines.push_back(std::move(line));
  }
  return out;
}

// All checks come before the first stock row is written, and the status changes after the last
// one. Any throw on the way leaves the order open to be received later.
ReceiptResult PurchaseService::receive(Id id) {
  db::Transaction tx(db_);
  std::string status, reference;
  std::optional<Id> branchId, supplierId;
  {
    auto st = db_.prepare("SELECT status, reference, branch_id, supplier_id FROM purchase_orders WHERE id = ?1");
    st.bindValues(id);
    if (!st.step()) throw CommandError(404, "Purchase order not found.");
    status = st.getOptText(0).value_or("");
    reference = st.getOptText(1).value_or("");
    branchId = st.getOptInt(2);
    supplierId = st.getOptInt(3);
  }
  // An order already received gets its own text; any other status, including an empty one, is
  // refused by the next line.
  if (status == "received") throw CommandError(409, kAlreadyReceived);
  if (status != "ordered") throw CommandError(409, "Only an ordered purchase order can be received.");
  if (!branchId) refuse("This order names no branch to receive it into.");
  if (!db_.queryInt("SELECT 1 FROM branches WHERE id = ?1", {*branchId})) {
    refuse("The order's branch (id " + std::to_string(*branchId) + ") no longer exists.");
  }

  struct Line {
    std::optional<Id> skuId;
    bool skuExists;
    double quantity;
    double cost;
  };
  std::vector<Line> lines;
  {
    // A null quantity becomes 0 and is refused below, while a null cost becomes 0 and is received
    // at that cost.
    auto st = db_.prepare(
        "SELECT i.product_id, s.id IS NOT NULL, COALESCE(i.quantity, 0), COALESCE(i.cost_price, 0) "
        "FROM purchase_order_items i LEFT JOIN product_skus s ON s.id = i.product_id "
        "WHERE i.purchase_order_id = ?1 ORDER BY i.id");
    st.bindValues(id);
    while (st.step()) lines.push_back({st.getOptInt(0), st.getInt(1) != 0, st.getDouble(2), st.getDouble(3)});
  }
  if (lines.empty()) refuse("This order has no lines to receive.");
  // Orders stored by other writers may hold what a receipt must not take.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].skuId || !lines[i].skuExists) refuse(lineLabel(i) + "its SKU no longer exists.");
    if (!(lines[i].quantity > 0)) refuse(lineLabel(i) + "the quantity must be greater than 0.");
  }

  // Built on the same database as the transaction, so the stock rows are committed together with
  // the new status.
  inventory::StockService stock(db_);
  // Collects each SKU once for the answer: an order with SKU 7 on two lines writes two stock rows
  // but reports one on-hand figure.
  std::set<Id> skus;
  for (const Line& line : lines) {
    inventory::ProcureLine row;
    row.skuId = *line.skuId;
    row.quantity = line.quantity;
    row.unitCost = line.cost;
    row.branchId = *branchId;
    row.supplierId = supplierId;
    row.reference = reference;
    stock.writeProcurementRow(row);
    skus.insert(*line.skuId);
  }
  // Guarded by the status as well: only an order still "ordered" changes.
  if (db_.execute("UPDATE purchase_orders SET status = 'received', updated_at = CURRENT_TIMESTAMP "
                  "WHERE id = ?1 AND status = 'ordered'",
                  {id})
          .rowsAffected != 1) {
    throw CommandError(409, kAlreadyReceived);
  }
  db_.execute("INSERT INTO purchase_order_status_history (purchase_order_id, status) VALUES (?1, 'received')", {id});
  ipc::Json payload{{"reference", reference}, {"branch_id", *branchId}, {"lines", lines.size()}};
  if (!actor_.name.empty()) payload["user"] = actor_.name;
  audit::record(db_, kOrderReceived, "purchase_orders", id, std::nullopt, payload);

  ReceiptResult out;
  out.id = id;
  out.status = "received";
  out.branchId = *branchId;
  // Read after the stock rows are written and before the commit, so the figures include this
  // receipt.
  for (Id sku : skus) out.onHand.push_back({sku, *branchId, stock.onHand(sku, *branchId)});
  tx.commit();
  return out;
}

}  // namespace tradevane::purchasing
