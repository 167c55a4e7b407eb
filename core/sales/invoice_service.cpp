/*
 * Saves, reopens, steps through and wipes invoices, and keeps the customers and packages of the
 * counter. A save takes one program-wide lock, opens a transaction, checks the cart against the
 * catalogue, computes the figures again, settles status and paid amount, tests stock, and only
 * then writes header, ledger rows and lines. Stock on hand is no stored number but the sum of the
 * ledger, so an edit corrects it by adding opposite rows. Bill discount and tax live as lines
 * without a product, which reopening turns back into bill fields.
 */
#include "core/sales/invoice_service.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <cstdio>
#include <stdexcept>
#include <tuple>

#include <nlohmann/json.hpp>

#include "common/decimal.h"
#include "common/text.h"
#include "core/org/audit_log.h"
#include "core/org/party_service.h"
#include "core/sales/invoice_history.h"
#include "core/sales/sales_support.h"
#include "core/sync/till_store.h"
#include "ipc/router.h"

namespace tradevane::sales {
namespace {

using ipc::CommandError;
using support::containsPattern;
using support::localNowText;
using support::newUuid;
using support::nowMillis;
using support::refuse;
using support::requireDate;
using support::requirePage;
using support::utcNow;

// One save at a time for the whole program. A save takes a few
// milliseconds, so one sent while another runs waits its turn; only a save
// stuck for longer than this is refused.
std::timed_mutex g_saving;
constexpr std::chrono::seconds kSaveWait{2};

// Shared by invoices and packages, which both refuse a fixed discount larger than the gross total.
constexpr const char* kDiscountOverBill = "The discount is more than the bill.";

// Width is a minimum, never a cut: 42 at width 5 gives "00042", while 1234567 stays whole, so
// large ids keep distinct numbers.
std::string padded(Id id, std::size_t width) {
  std::string digits = std::to_string(id);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// `opened`: the line may be one of an opened invoice, sent back as stored, so
// an earlier return comes back negative without the return mark.
void checkLine(const CartLine& line, bool opened) {
  // NaN and infinity have to go first, since NaN would pass the comparisons below and end up in
  // the totals. Zero is refused because a line must either take goods or bring them back.
  if (!std::isfinite(line.qty) || line.qty == 0) refuse("Quantity must be a number other than 0.");
  if (std::fabs(line.qty) > kMaxQuantity) refuse("Quantity must be at most 1000000000.");
  // With opened set, a quantity of -2 without any mark passes as an earlier return. On a new
  // invoice the same line is refused, and a replacement line can be negative only if it is also
  // marked as a return.
  if (line.qty < 0 && !line.isReturn && (!opened || line.isReplace)) {
    refuse("Only a return line can have a negative quantity.");
  }
  if (line.qty > 0 && line.isReturn) refuse("A return line must have a negative quantity.");
  if (!std::isfinite(line.price) || line.price < 0 || line.price > kMaxAmount) {
    refuse("Price must be between 0 and 1000000000000.");
  }
  // Past the limit a double no longer holds the line to the cent.
  if (std::fabs(line.qty * line.price) > kMaxAmount) refuse("A line total must be at most 1000000000000.");
  if (!std::isfinite(line.tax) || line.tax < 0 || line.tax > 100) refuse("Tax must be between 0 and 100.");
  if (!std::isfinite(line.discount) || line.discount < 0 || line.discount > 100) {
    refuse("Discount must be between 0 and 100.");
  }
}

// Checks the ranges that need no total: a percentage up to 100, a fixed sum up to kMaxAmount.
// Whether a fixed discount fits the bill can only be told once the gross total is known, so both
// callers test that after computeFigures.
void checkBill(double discount, const std::string& discountType, double finalTax) {
  if (discountType != "%" && discountType != "Rs") refuse("discountType must be \"%\" or \"Rs\".");
  if (!std::isfinite(discount) || discount < 0 || discount > (discountType == "%" ? 100 : kMaxAmount)) {
    refuse(discountType == "%" ? "Discount must be between 0 and 100." : "Discount must be between 0 and 1000000000000.");
  }
  if (!std::isfinite(finalTax) || finalTax < 0 || finalTax > 100) refuse("Tax must be between 0 and 100.");
}

// A cart line checked against the catalogue: what is stored for it.
struct Resolved {
  // Also NULL, when the SKU's own row names no product.
  db::Value productId;  // an id, or "CUSTOM-<ms>"
  db::Value variantId;  // an id, "VAR-<ms>" or NULL
  // Set only for catalogue lines. Without it a line moves no stock, is not counted against what
  // was sold, and keeps a cost of 0.
  std::optional<Id> sku;
  std::string name;
  double cost = 0;
  CartLine line;
};

// Turns a cart line into what will be stored, or refuses it. The stamp comes from the caller so
// that one save uses one moment for all its lines; opened is passed on to checkLine to admit
// earlier returns.
Resolved resolve(db::Database& db, const CartLine& line, std::int64_t stamp, bool opened = false) {
  checkLine(line, opened);
  Resolved r;
  r.line = line;
  const std::string name = text::trim(line.name);
  if (line.custom) {
    // Custom lines of one save share the stamp and therefore the same ids. The prefix is what
    // later marks a line as custom; the id does not tell two such lines apart.
    r.productId = "CUSTOM-" + std::to_string(stamp);
    r.variantId = "VAR-" + std::to_string(stamp);
    r.name = name.empty() ? "Unknown Product" : name;
    return r;
  }
  // Past this point a line without a SKU is refused on every path. The lookup only picks the
  // message: no product named, product unknown, product without SKUs, or a variant still to be
  // chosen.
  if (!line.skuId) {
    if (!line.productId) refuse("Each line needs a SKU.");
    auto product = db.prepare(
        "SELECT p.name, EXISTS (SELECT 1 FROM product_skus s WHERE s.product_id = p.id) FROM products p WHERE p.id = ?1");
    product.bindValues(*line.productId);
    if (!product.step()) refuse("Unknown product id " + std::to_string(*line.productId) + ".");
    // Selling a product's own id as a SKU would move the stock of whatever SKU
    // happens to carry that id.
    if (product.getInt(1) == 0) refuse("This product has no SKU to sell; add one in the catalogue first.");
    refuse("Select variant!");
  }
  auto sku = db.prepare(
      "SELECT s.product_id, p.name, COALESCE(s.cost_price, 0) FROM product_skus s "
      "LEFT JOIN products p ON p.id = s.product_id WHERE s.id = ?1");
  sku.bindValues(*line.skuId);
  if (!sku.step()) refuse("Unknown SKU id " + std::to_string(*line.skuId) + ".");
  const std::optional<Id> owner = sku.getOptInt(0);
  // Comparing the optionals also refuses a SKU that has no product when the line names one. A line
  // that names no product accepts the SKU's owner as it is.
  if (line.productId && owner != line.productId) {
    refuse("SKU " + std::to_string(*line.skuId) + " is not a SKU of product " + std::to_string(*line.productId) + ".");
  }
  r.productId = owner ? db::Value(*owner) : db::Value(nullptr);
  r.variantId = *line.skuId;
  r.sku = *line.skuId;
  // A name sent with the line wins over the catalogue, so an edited name is what the invoice
  // keeps.
  r.name = !name.empty() ? name : sku.getOptText(1).value_or("Unknown Product");
  r.cost = sku.getDouble(2);
  return r;
}

// A stored line of an invoice.
struct StoredLine {
  Id rowId = 0;
  // Empty for custom and bill lines, whose variant column holds text or NULL.
  std::optional<Id> sku;  // the variant when it is a SKU id
  std::string name;
  double qty = 0, price = 0, tax = 0, discount = 0, cost = 0;
  bool billLine = false;
  bool custom = false;
};

// What a bill discount or bill tax line keeps: {"kind": ..., "type"?: ..., "value": ...}.
std::optional<ipc::Json> billAttributes(const db::Statement& st, int productColumn, int variantColumn, int attrColumn) {
  // Both columns must be NULL before the attributes count, so a product line is never taken for a
  // bill line, whatever its attributes hold.
  if (!st.isNull(productColumn) || !st.isNull(variantColumn)) return std::nullopt;
  const auto text = st.getOptText(attrColumn);
  if (!text) return std::nullopt;
  // Parsing with exceptions off yields a discarded value for bad text, which the object check
  // below turns into "not a bill line" instead of a failed open.
  ipc::Json attrs = ipc::Json::parse(*text, nullptr, false);
  if (!attrs.is_object() || !attrs.contains("kind") || !attrs["kind"].is_string()) return std::nullopt;
  const std::string kind = attrs["kind"];
  if (kind != "bill_discount" && kind != "bill_tax") return std::nullopt;
  return attrs;
}

// SQLite types each value, not the column, so one column can hold ids and "CUSTOM-..." texts. Only
// a positive integer counts as an id; text, NULL and 0 give none.
std::optional<Id> idColumn(const db::Statement& st, int column) {
  if (st.columnType(column) != SQLITE_INTEGER || st.getInt(column) <= 0) return std::nullopt;
  return st.getInt(column);
}

}  // namespace

// A throw here means the object was never built, so its destructor does not run and cannot unlock
// a mutex it failed to get. The mutex is not recursive: a method holding this lock must not call
// another that takes it.
InvoiceService::SaveLock::SaveLock() {
  if (!g_saving.try_lock_for(kSaveWait)) throw CommandError(409, "A save is already running.");
}

InvoiceService::SaveLock::~SaveLock() { g_saving.unlock(); }

// Adds up signed ledger rows: +10 received and -3 sold give 7, and a SKU without rows gives 0.
// Called inside a save it also sees the rows that save has written, so the moment of the call
// decides whether the answer is the stock before or after.
double InvoiceService::onHand(Id skuId, Id branchId) {
  auto st =
      db_.prepare("SELECT COALESCE(SUM(quantity), 0) FROM stock_transactions WHERE branch_id = ?1 AND sku_id = ?2");
  st.bindValues(branchId, skuId);
  st.step();
  return cleanDecimal(st.getDouble(0));
}

SaveResult InvoiceService::saveInvoice(const SaveRequest& request) {
  // The lock comes before the transaction, here and in deleteAllInvoices, so a save waiting its
  // turn does not sit on an open transaction.
  SaveLock lock;
  if (request.cart.empty()) refuse("The cart is empty.");
  if (request.returnStage != "normal" && request.returnStage != "return" && request.returnStage != "replace") {
    refuse("returnStage must be normal, return or replace.");
  }
  std::optional<std::string> label;
  // An empty label counts as none, which leaves the status to be worked out further down. Labels
  // are matched without regard to case and stored in lower case, the form the later comparisons
  // expect.
  if (request.label && !request.label->empty()) {
    static const std::set<std::string> kLabels{"HOLD", "PROCESSING", "PAID", "QUOTATION", "UNPAID", "PARTIAL"};
    if (!kLabels.count(text::upperAscii(*request.label))) refuse("Unknown status " + *request.label + ".");
    label = text::lowerAscii(*request.label);
  }
  if (!std::isfinite(request.payment) || request.payment < 0 || request.payment > kMaxAmount) {
    refuse("Payment must be between 0 and 1000000000000.");
  }
  checkBill(request.discount, request.discountType, request.finalTax);
  const bool returnMode = request.returnStage != "normal";
  const auto [today, clock] = utcNow();
  const std::int64_t stamp = nowMillis();

  // Reads and writes from here on belong to one transaction, so the stock that was checked is the
  // stock that is sold. Every refusal below leaves before the commit at the end.
  db::Transaction tx(db_);
  const std::string billDate = request.billDate.empty() ? today : request.billDate;
  requireDate(db_, billDate, "The bill date");
  // A delivery without a date is stored as no delivery at all, and a date without the delivery
  // mark is dropped.
  const bool delivery = request.isDelivery && !request.deliveryDate.empty();
  if (delivery) requireDate(db_, request.deliveryDate, "The delivery date");

  if (request.customerId && !db_.queryInt("SELECT 1 FROM users WHERE id = ?1", {*request.customerId})) {
    refuse("Unknown customer id " + std::to_string(*request.customerId) + ".");
  }

  // The opened invoice: its header and its stored lines.
  struct Header {
    std::string status, number, date;
    std::optional<Id> branch;
    double paid = 0;
  };
  // Empty means a new invoice. Many branches below ask this together with returnMode: an ordinary
  // edit replaces the lines, a return adds to them.
  std::optional<Header> stored;
  std::vector<StoredLine> storedLines;
  if (request.editingInvoiceId) {
    auto st = db_.prepare(
        "SELECT status, invoice_no, invoice_date, branch_id, COALESCE(paid_amount, 0) FROM invoices WHERE id = ?1");
    st.bindValues(*request.editingInvoiceId);
    if (!st.step()) refuse("Unknown invoice id " + std::to_string(*request.editingInvoiceId) + ".");
    // A missing status is read as draft, which further down means that no money is kept for it
    // unless a label is given.
    stored = Header{st.getOptText(0).value_or("draft"), st.getOptText(1).value_or(""), st.getOptText(2).value_or(""),
                    st.getOptInt(3), roundCents(st.getDouble(4))};
    if (stored->status == "paid" && !returnMode) refuse("A paid invoice can only be changed by a return or replacement.");
    auto lines = db_.prepare(
        "SELECT id, product_id, variant_id, quantity, unit_price, tax_val, discount_val, cost_price, attributes,"
        " COALESCE(product_name, 'Product') FROM invoice_items WHERE invoice_id = ?1 ORDER BY id");
    lines.bindValues(*request.editingInvoiceId);
    while (lines.step()) {
      StoredLine line;
      line.rowId = lines.getInt(0);
      line.billLine = billAttributes(lines, 1, 2, 8).has_value();
      line.custom = lines.columnType(1) == SQLITE_TEXT && lines.getText(1).rfind("CUSTOM-", 0) == 0;
      line.sku = idColumn(lines, 2);
      line.qty = lines.getOptDouble(3).value_or(0);
      line.price = lines.getOptDouble(4).value_or(0);
      line.tax = lines.getOptDouble(5).value_or(0);
      line.discount = lines.getOptDouble(6).value_or(0);
      line.cost = lines.getOptDouble(7).value_or(0);
      line.name = lines.getText(9);
      storedLines.push_back(std::move(line));
    }
  }

  auto branch = db_.prepare("SELECT code FROM branches WHERE id = ?1");
  branch.bindValues(request.branchId);
  if (!branch.step()) refuse("Unknown branch id " + std::to_string(request.branchId) + ".");
  const std::string code = text::trim(branch.getOptText(0).value_or(""));
  branch.reset();
  // An invoice and its stock stay where it was first saved, whichever branch
  // is active when it is changed.
  const Id invoiceBranch = stored && stored->branch ? *stored->branch : request.branchId;

  // The lines this save writes: every cart line, or in return mode only the
  // new return and replacement lines (the rest is already stored).
  std::map<Id, double> storedCost;
  // The first stored line of a SKU decides its cost. If the invoice holds the SKU twice, at 50 and
  // at 60, every line of it written by this save gets 50.
  for (const StoredLine& s : storedLines) {
    if (s.sku && !storedCost.count(*s.sku)) storedCost[*s.sku] = s.cost;
  }
  std::vector<Resolved> written;
  for (const CartLine& line : request.cart) {
    // The page's copy of the stored lines is not read: the stored rows are.
    if (returnMode && !line.isReturn && !line.isReplace) continue;
    Resolved r = resolve(db_, line, stamp, stored.has_value());
    // A line already on the opened invoice keeps the cost it was sold at.
    if (r.sku && storedCost.count(*r.sku)) r.cost = storedCost[*r.sku];
    written.push_back(std::move(r));
  }

  // Only return mode can leave nothing to write, when the cart has no return or replacement line.
  // On an opened invoice that is allowed, since the header and the bill discount and tax may still
  // change.
  if (!stored && written.empty()) refuse("The cart is empty.");

  // Figures from what the invoice will hold, never from the page's totals.
  std::vector<FigureLine> figureLines;
  // Stored bill lines are left out because the discount and tax arrive with the request; counting
  // them here as well would apply them twice. Stored lines with a negative quantity go in as
  // returns.
  if (returnMode) {
    for (const StoredLine& s : storedLines) {
      if (!s.billLine) figureLines.push_back({s.qty, s.price, s.tax, s.discount, s.qty < 0, false});
    }
  }
  for (const Resolved& r : written) {
    figureLines.push_back(
        {r.line.qty, r.line.price, r.line.tax, r.line.discount, r.line.isReturn || r.line.qty < 0, r.line.isReplace});
  }

  // No SKU comes back more often than the invoice sold it.
  std::map<Id, double> sold, returned;
  std::map<Id, std::string> names;
  if (returnMode) {
    // Earlier returns are stored as negative quantities, so the sum is already what remains: 5
    // sold and 2 returned leave 3, and a further return of 4 is refused.
    for (const StoredLine& s : storedLines) {
      if (s.sku && !s.billLine) sold[*s.sku] += s.qty;
    }
  }
  for (const Resolved& r : written) {
    if (!r.sku) continue;
    // Returns of one SKU spread over several lines are added up before the test. In return mode a
    // positive line is a replacement and does not raise what may come back; otherwise the cart's
    // own sales of the SKU set the limit, so a return without a sale has a limit of 0.
    if (r.line.qty < 0) {
      returned[*r.sku] += -r.line.qty;
      names.emplace(*r.sku, r.name);
    } else if (!returnMode) {
      sold[*r.sku] += r.line.qty;
    }
  }
  for (const auto& [sku, qty] : returned) {
    const double limit = std::max(0.0, cleanDecimal(sold[sku]));
    if (cleanDecimal(qty) > limit) {
      refuse("Only " + decimalText(limit) + " of " + names[sku] + " can be returned on this invoice.");
    }
  }

  // Custom entries have no SKU to count: what comes back is held to the
  // money the invoice took for them.
  {
    double sold = 0, earlier = 0, back = 0;
    if (returnMode) {
      for (const StoredLine& s : storedLines) {
        // Example: a custom entry sold as 2 at 100 with an earlier return of 1 at 50 leaves 150
        // that can still be handed back, whatever the name or quantity of the returning line.
        if (!s.custom || s.billLine) continue;
        if (s.qty > 0) sold += s.qty * s.price;
        else earlier += -s.qty * s.price;
      }
    }
    for (const Resolved& r : written) {
      if (!r.line.custom) continue;
      if (r.line.qty > 0) sold += r.line.qty * r.line.price;
      else back += -r.line.qty * r.line.price;
    }
    if (back > 0) {
      if (!stored) refuse("A custom entry can only be returned on the invoice that sold it.");
      const double limit = std::max(0.0, roundCents(sold - earlier));
      if (roundCents(back) > limit) {
        refuse("Only Rs " + toFixed2(limit) + " of custom entries can be returned on this invoice.");
      }
    }
  }

  const double paidBefore = stored ? stored->paid : 0;
  Figures figures = computeFigures(
      figureLines, {request.payment, request.discount, request.discountType, request.finalTax, paidBefore});
  // Each line is within the limit by now, but many lines together may still exceed it, and line
  // tax can push the total further.
  for (const double amount : {figures.salesAmount, figures.returnedAmount, figures.grossTotal, figures.netTotal}) {
    if (std::fabs(amount) > kMaxAmount) refuse("The bill total must be at most 1000000000000.");
  }
  // A fixed discount is taken off what the bill comes to; more than that
  // would store a sale with a negative total.
  if (request.discountType == "Rs" && roundCents(request.discount) > std::max(0.0, figures.grossTotal) &&
      request.discount > 0) {
    // With a gross total of 80 a fixed discount of 100 ends here. A discount of 0 passes even when
    // returns make the gross total negative.
    refuse(kDiscountOverBill);
  }
  const double net = figures.netTotal;
  // The net total turns negative when more comes back than is sold. Nothing can be owed by the
  // customer then, so the amount to pay stops at 0 while net keeps its sign.
  const double payable = std::max(0.0, net);
  // Caps money at the bill: 500 handed over for 420 is stored as 420 paid, and the other 80
  // appears as change in the figures. The stored paid amount thus never exceeds the total.
  const auto held = [&](double amount) { return roundCents(std::clamp(amount, 0.0, payable)); };

  // Status and paid amount agree as the settlement dialog has them agree:
  // paid = the whole total, unpaid = nothing, partial strictly between.
  std::string status;
  double paid = 0;
  // A label decides the paid amount: "paid" takes the whole total whatever payment was sent,
  // "unpaid" and "quotation" take nothing, and the others keep the payment within the bill. Only
  // "partial" can still contradict the amounts, so it alone is tested.
  if (label) {
    status = *label;
    if (status == "paid") paid = payable;
    else if (status == "unpaid" || status == "quotation") paid = 0;
    else paid = held(request.payment);
    if (status == "partial") support::requireAgreement(status, paid, net);
  } else {
    // A return or replacement takes no money at the counter: the invoice
    // keeps what it had received, less what it no longer comes to (handed
    // back); a paid invoice stays paid at its new total.
    double basis = returnMode ? paidBefore : request.payment;
    // Example: an invoice of 500, fully paid, takes back goods worth 200. Payable becomes 300,
    // paid follows to 300, and the 200 between old and new paid is the refund.
    if (stored && returnMode && stored->status == "paid") basis = payable;
    if (stored && (stored->status == "quotation" || stored->status == "draft")) basis = 0;
    paid = held(basis);
    status = stored ? stored->status : "";
    // Statuses such as processing, hold or quotation say nothing about money and stay as stored.
    // One that does name the payment stays only while it agrees with the new amounts; otherwise,
    // and for a new invoice, it is derived: 100 paid of 300 gives partial, and a bill of 0 gives
    // paid.
    const bool namesPayment = status == "paid" || status == "partial" || status == "unpaid";
    if (status.empty() || (namesPayment && !support::agrees(status, paid, payable))) {
      status = paid >= payable ? "paid" : paid == 0 ? "unpaid" : "partial";
    }
    // The first figures used the payment in the request, which a return ignores. Computing again
    // with the amount really kept makes balance and change fit what is stored; the net total does
    // not depend on the payment and stays the same.
    if (returnMode) {
      figures = computeFigures(figureLines,
                               {paid, request.discount, request.discountType, request.finalTax, paidBefore});
    }
  }
  // Uses the signed net, so a net of -50 with nothing paid stores -50, whereas the balance in the
  // figures stops at 0.
  const double balance = roundCents(net - paid);
  // A quotation is an offer: it moves no stock until it is saved as a sale.
  const bool moves = status != "quotation";

  // What this invoice's earlier saves left in the ledger, per SKU and branch:
  // an edit gives it back before writing its lines again.
  std::vector<std::tuple<Id, Id, double>> prior;
  // A return leaves the earlier rows in place and only adds its own, so it has nothing to undo
  // unless the invoice ends as a quotation. Summing reversals along with sales gives the net
  // effect: -5, +5 and -3 from two saves come to -3, and the next edit gives back 3.
  if (stored && (!returnMode || !moves)) {
    auto rows = db_.prepare(
        "SELECT sku_id, branch_id, SUM(quantity) FROM stock_transactions"
        " WHERE source_id = ?1 AND source_type IN ('sale', 'adjustment', 'edit_reverse')"
        " AND reference IN (?2, ?3) GROUP BY sku_id, branch_id ORDER BY sku_id, branch_id");
    rows.bindValues(*request.editingInvoiceId, "Invoice: " + stored->number, "Edit Reverse: " + stored->number);
    while (rows.step()) prior.emplace_back(rows.getInt(0), rows.getInt(1), cleanDecimal(rows.getDouble(2)));
  }
  // The quotation's stored lines never touched the ledger, and return mode does not write them
  // again. Without this case only the new lines would move stock and the rest would be sold
  // without leaving it.
  const bool quotationTurnsSale = stored && returnMode && moves && stored->status == "quotation";

  // Another counter may have sold the same units since this cart was
  // filled: what the save takes is checked against the on-hand now, inside
  // the transaction, after what the edit gives back. Returns come in,
  // quotations take nothing, services have no stock.
  if (moves) {
    // change holds the net effect of this save per SKU, taken only what goes out. Example: the
    // invoice holds 5, the edit wants 7 and 1 is on hand. The change is 5 - 7 = -2, leaving -1, so
    // the save is refused with -1 + 7 = 6 as the quantity available.
    std::map<Id, double> change, taken;
    std::map<Id, std::string> skuNames;
    for (const auto& [sku, branchId, quantity] : prior) {
      // Rows given back at another branch do not help the branch that is being checked.
      if (branchId == invoiceBranch) change[sku] -= quantity;
    }
    if (quotationTurnsSale) {
      for (const StoredLine& s : storedLines) {
        if (!s.sku || s.billLine) continue;
        change[*s.sku] -= s.qty;
        if (s.qty > 0) taken[*s.sku] += s.qty;
        skuNames.emplace(*s.sku, s.name);
      }
    }
    for (const Resolved& r : written) {
      if (!r.sku) continue;
      change[*r.sku] -= r.line.qty;
      if (r.line.qty > 0) taken[*r.sku] += r.line.qty;
      skuNames.emplace(*r.sku, r.name);
    }
    for (const auto& [sku, quantity] : taken) {
      const double delta = cleanDecimal(change[sku]);
      // A save that takes no more than it gives back passes even when the stock is already below
      // zero, so such an invoice can still be corrected.
      if (delta >= 0) continue;
      const double after = cleanDecimal(onHand(sku, invoiceBranch) + delta);
      if (after >= 0) continue;
      // Asked only once a shortage is found. A SKU whose product is missing or has no type counts
      // as stockable, and other types may go below zero.
      if (!db_.queryInt("SELECT 1 FROM product_skus s LEFT JOIN products p ON p.id = s.product_id"
                        " WHERE s.id = ?1 AND COALESCE(p.type, 'stockable') = 'stockable'",
                        {sku})) {
        continue;
      }
      const double available = std::max(0.0, cleanDecimal(after + quantity));
      refuse("Only " + decimalText(available) + " of " + skuNames[sku] + " in stock.");
    }
  }

  // The chosen bill date with the time of saving; an edit that keeps the
  // date keeps the stored moment.
  std::string invoiceDate = billDate + "T" + clock + "Z";
  // The first ten characters are the date. Keeping the stored moment prevents an edit on a later
  // hour from changing when the sale took place.
  if (stored && stored->date.compare(0, 10, billDate) == 0 && stored->date.size() >= 10) invoiceDate = stored->date;
  const db::Value deliveryDate = delivery ? db::Value(request.deliveryDate) : db::Value(nullptr);
  const db::Value customer = request.customerId ? db::Value(*request.customerId) : db::Value(nullptr);

  Id invoiceId = 0;
  std::string number;
  if (stored) {
    invoiceId = *request.editingInvoiceId;
    number = stored->number;
    // The number, the uuid and the branch are left out on purpose of the update: ledger rows are
    // found again by a reference that contains the number, and the stock belongs to the first
    // branch.
    db_.execute(
        "UPDATE invoices SET customer_id = ?1, invoice_date = ?2, is_delivery = ?3, delivery_date = ?4,"
        " total_amount = ?5, paid_amount = ?6, balance_amount = ?7, status = ?8 WHERE id = ?9",
        {customer, invoiceDate, std::int64_t{delivery ? 1 : 0}, deliveryDate, net, paid, balance, status, invoiceId});
  } else {
    invoiceId = db_.execute(
                       "INSERT INTO invoices (uuid, customer_id, branch_id, invoice_date, is_delivery, delivery_date,"
                       " total_amount, paid_amount, balance_amount, status, is_synced)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0)",
                       {newUuid(), customer, request.branchId, invoiceDate, std::int64_t{delivery ? 1 : 0},
                        deliveryDate, net, paid, balance, status})
                    .lastInsertId;
    // Till 2 and later put their number in, so tills never share a number offline.
    number = (code.empty() ? std::string("BR") : code) + sync::till::invoiceInfix(db_) + padded(invoiceId, 5);
    // The number contains the row's id, which exists only after the insert, so it is stored by a
    // second statement within the same transaction. previewNumber builds its text in the same way,
    // and the two must stay alike.
    db_.execute("UPDATE invoices SET invoice_no = ?1 WHERE id = ?2", {number, invoiceId});
  }
  // The money this save took in or handed back, beside the invoice.
  support::recordPaidChange(db_, invoiceId, invoiceBranch, number, paidBefore, paid);

  // A set, because an edit may write several rows for one SKU and branch while the result should
  // report each pair once.
  std::set<std::pair<Id, Id>> touched;
  auto stockRow = db_.prepare(
      "INSERT INTO stock_transactions (sku_id, user_id, branch_id, type, quantity, cost_price, reference,"
      " source_type, source_id, is_synced) VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0)");
  // The sign is seen from the shelf: callers pass the negated line quantity, so a sale of 3
  // becomes -3 "out" and a return of -2 becomes +2 "in". The statement is reset after each run so
  // that it can be bound again.
  auto writeStock = [&](Id sku, Id branchId, double signedQty, double cost, const char* source,
                        const std::string& reference) {
    stockRow.bindValues(sku, branchId, std::string(signedQty > 0 ? "in" : "out"), signedQty, cost, reference,
                        std::string(source), invoiceId);
    stockRow.run();
    stockRow.reset();
    touched.insert({sku, branchId});
  };
  const std::string saleReference = "Invoice: " + number;

  if (stored) {
    // Undo exactly what this invoice's earlier saves wrote, where they wrote it.
    for (const auto& [sku, branchId, quantity] : prior) {
      // Reversal rows go to the branch where the earlier rows were written, which need not be the
      // invoice's branch. A sum of 0 needs no row.
      if (quantity != 0) writeStock(sku, branchId, -quantity, 0, "edit_reverse", "Edit Reverse: " + number);
    }
    if (!returnMode) {
      // An ordinary edit replaces all lines with the cart, bill lines included, while the header
      // row stays and keeps its id and number.
      db_.execute("DELETE FROM invoice_items WHERE invoice_id = ?1", {invoiceId});
    } else {
      // The bill lines are written again below with this save's figures.
      for (const StoredLine& s : storedLines) {
        if (s.billLine) db_.execute("DELETE FROM invoice_items WHERE id = ?1", {s.rowId});
      }
      // A quotation taking its first stock-moving save: its stored lines move now.
      if (quotationTurnsSale) {
        for (const StoredLine& s : storedLines) {
          if (s.sku && !s.billLine) writeStock(*s.sku, invoiceBranch, -s.qty, s.cost, "sale", saleReference);
        }
      }
    }
  }

  auto item = db_.prepare(
      "INSERT INTO invoice_items (uuid, invoice_id, product_id, variant_id, product_name, quantity, unit_price,"
      " cost_price, tax_val, discount_val, total, attributes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  for (const Resolved& r : written) {
    // The stored total is quantity times price, before the line's own discount and tax, which
    // stand in their own columns. The replacement mark goes into the attributes, as no other
    // column tells such a line from a sale.
    item.bindValues(newUuid(), invoiceId, r.productId, r.variantId, r.name, r.line.qty, r.line.price, r.cost,
                    r.line.tax, r.line.discount, cleanDecimal(r.line.qty * r.line.price),
                    r.line.isReplace ? db::Value(std::string(support::kReplacementMark)) : db::Value(nullptr));
    item.run();
    item.reset();
    if (r.sku && moves) {
      // Returns and replacements are booked as "adjustment". The query for earlier rows and the
      // reset both list that source, so a new source name would have to be added in both places.
      writeStock(*r.sku, invoiceBranch, -r.line.qty, r.cost, returnMode ? "adjustment" : "sale", saleReference);
    }
  }
  // The bill discount and tax as lines without product, so reopening the
  // invoice gives back the same total.
  if (request.discount > 0) {
    // The line carries the computed amount and the attributes the entered value: 10 percent of a
    // gross 1000 is stored as a line of -100 with value 10. Reopening reads the value, so the
    // discount can be applied afresh to a changed cart.
    ipc::Json attrs = {{"kind", "bill_discount"}, {"type", request.discountType}, {"value", request.discount}};
    item.bindValues(newUuid(), invoiceId, nullptr, nullptr, "Bill discount", 1.0, -figures.billDiscount, 0.0, 0.0, 0.0,
                    -figures.billDiscount, attrs.dump());
    item.run();
    item.reset();
  }
  if (request.finalTax > 0) {
    // The kind must stay the first key and the text compact: the invoice history leaves this line
    // out of the profit by matching the beginning of the stored text.
    ipc::Json attrs = {{"kind", "bill_tax"}, {"value", request.finalTax}};
    item.bindValues(newUuid(), invoiceId, nullptr, nullptr, "Bill tax", 1.0, figures.billTax, 0.0, 0.0, 0.0,
                    figures.billTax, attrs.dump());
    item.run();
    item.reset();
  }

  SaveResult result;
  result.id = invoiceId;
  result.invoiceNumber = number;
  result.status = status;
  result.figures = figures;
  result.paidAmount = paid;
  result.balanceAmount = balance;
  result.refund = roundCents(std::max(0.0, paidBefore - paid));
  // Read after all ledger rows are written, so the caller gets the stock as this save leaves it.
  for (const auto& [sku, branchId] : touched) result.onHand.push_back({sku, branchId, onHand(sku, branchId)});
  audit::record(db_, audit::kInvoiceSaved, "invoices", invoiceId, std::nullopt,
                ipc::Json{{"invoice_no", number}, {"status", status}, {"total", figures.netTotal}});
  tx.commit();
  return result;
}

std::optional<Invoice> InvoiceService::openInvoice(const std::string& rawKey) {
  const std::string key = text::trim(rawKey);
  if (key.empty()) return std::nullopt;
  auto hold = db_.hold();
  std::optional<Id> id;
  // At most 18 digits always fit a 64-bit id, so the conversion cannot overflow. A key of digits
  // only is tried as an id first, and as an invoice number only if no invoice has that id.
  if (key.size() <= 18 && key.find_first_not_of("0123456789") == std::string::npos) {
    const Id asId = std::stoll(key);
    id = db_.queryInt("SELECT id FROM invoices WHERE id = ?1", {asId});
  }
  if (!id) id = db_.queryInt("SELECT id FROM invoices WHERE invoice_no = ?1", {key});
  if (!id) return std::nullopt;

  auto head = db_.prepare(
      "SELECT i.id, COALESCE(i.invoice_no, ''), COALESCE(i.status, 'draft'), i.branch_id, i.customer_id, u.name,"
      " u.phone, u.address_line1, COALESCE(i.invoice_date, ''), COALESCE(i.is_delivery, 0), i.delivery_date,"
      " COALESCE(i.total_amount, 0), COALESCE(i.paid_amount, 0), COALESCE(i.balance_amount, 0)"
      " FROM invoices i LEFT JOIN users u ON u.id = i.customer_id WHERE i.id = ?1");
  head.bindValues(*id);
  head.step();
  Invoice inv;
  inv.id = head.getInt(0);
  inv.invoiceNumber = head.getText(1);
  inv.status = head.getText(2);
  inv.branchId = head.getOptInt(3);
  inv.customer.id = head.getOptInt(4);
  inv.customer.name = head.getOptText(5).value_or("Walking Customer");
  inv.customer.phone = head.getOptText(6).value_or("");
  inv.customer.address = head.getOptText(7).value_or("");
  inv.billDate = head.getText(8).substr(0, 10);
  inv.isDelivery = head.getFlag(9);
  if (inv.isDelivery) inv.deliveryDate = head.getOptText(10).value_or("").substr(0, 10);
  inv.totalAmount = head.getDouble(11);
  inv.paidAmount = head.getDouble(12);
  inv.balanceAmount = head.getDouble(13);

  auto lines = db_.prepare(
      "SELECT ii.product_id, ii.variant_id, COALESCE(ii.product_name, p.name, 'Product'), ii.quantity, ii.unit_price,"
      " ii.tax_val, ii.discount_val, ii.cost_price, ii.total, ii.attributes"
      " FROM invoice_items ii LEFT JOIN products p ON p.id = ii.product_id WHERE ii.invoice_id = ?1 ORDER BY ii.id");
  lines.bindValues(inv.id);
  while (lines.step()) {
    // Bill lines become the discount and tax fields again and are not listed. Left among the lines
    // they would come back as products on the next save and be counted beside the bill fields.
    if (auto attrs = billAttributes(lines, 0, 1, 9)) {
      // A value that is missing or not a number reads as 0, and any discount type other than "Rs"
      // reads as a percentage.
      const ipc::Json value = attrs->value("value", ipc::Json(0));
      const double v = value.is_number() ? value.get<double>() : 0;
      if ((*attrs)["kind"] == "bill_discount") {
        inv.discount = v;
        inv.discountType = attrs->value("type", std::string("%")) == "Rs" ? "Rs" : "%";
      } else {
        inv.finalTax = v;
      }
      continue;
    }
    InvoiceLine line;
    line.productId = idColumn(lines, 0);
    line.skuId = idColumn(lines, 1);
    line.custom = lines.columnType(0) == SQLITE_TEXT && lines.getText(0).rfind("CUSTOM-", 0) == 0;
    line.name = lines.getText(2);
    line.qty = lines.getOptDouble(3).value_or(0);
    line.price = lines.getOptDouble(4).value_or(0);
    line.tax = lines.getOptDouble(5).value_or(0);
    line.discount = lines.getOptDouble(6).value_or(0);
    line.costPrice = lines.getOptDouble(7).value_or(0);
    line.total = lines.getOptDouble(8).value_or(0);
    inv.lines.push_back(std::move(line));
  }
  lines.reset();
  // This is the stock with the invoice's own sales already taken out: 8 received and 5 sold here
  // show 3. An invoice without a branch has no place to count, so its lines keep the default.
  if (inv.branchId) {
    for (InvoiceLine& line : inv.lines) {
      if (line.skuId) line.maxStock = onHand(*line.skuId, *inv.branchId);
    }
  }
  return inv;
}

std::optional<Invoice> InvoiceService::navigateInvoice(const std::string& rawNumber, const std::string& direction) {
  if (direction != "prev" && direction != "next") refuse("direction must be prev or next.");
  const std::string number = text::trim(rawNumber);
  // Walks back over the digits at the end to split the number into prefix and counter. "A-00009"
  // gives "A-" and 9 at width 5, and next asks for "A-00010". A number without digits at its end
  // leads nowhere.
  std::size_t start = number.size();
  while (start > 0 && number[start - 1] >= '0' && number[start - 1] <= '9') --start;
  const std::size_t width = number.size() - start;
  if (width == 0 || width > 18) return std::nullopt;
  const Id n = std::stoll(number.substr(start));
  // Stepping back from 1 stays at 1 and opens the same invoice. A gap in the numbers gives no
  // invoice, as the search does not skip ahead.
  const Id target = direction == "next" ? n + 1 : std::max<Id>(1, n - 1);
  return openInvoice(number.substr(0, start) + padded(target, width));
}

// Only a forecast: nothing is reserved, so another save in between takes this number and the next
// invoice gets a later one.
std::string InvoiceService::previewNumber(Id branchId) {
  auto hold = db_.hold();
  auto branch = db_.prepare("SELECT code FROM branches WHERE id = ?1");
  branch.bindValues(branchId);
  if (!branch.step()) refuse("Unknown branch id " + std::to_string(branchId) + ".");
  const std::string code = text::trim(branch.getOptText(0).value_or(""));
  // Ids are never reused: the next one follows the table's sequence, which
  // outlives deleted rows.
  const Id last = std::max(db_.queryInt("SELECT seq FROM sqlite_sequence WHERE name = 'invoices'").value_or(0),
                           db_.queryInt("SELECT COALESCE(MAX(id), 0) FROM invoices").value_or(0));
  return (code.empty() ? std::string("BR") : code) + sync::till::invoiceInfix(db_) + padded(last + 1, 5);
}

namespace {

// One text for both the count and the delete, so the rows confirmed are the rows removed. Ledger
// rows from other sources are outside it and keep their stock.
constexpr const char* kInvoiceStockRows =
    "FROM stock_transactions WHERE source_type IN ('sale', 'adjustment', 'edit_reverse') AND source_id IS NOT NULL";

InvoiceResetCounts countForReset(db::Database& db) {
  InvoiceResetCounts c;
  c.invoices = db.queryInt("SELECT COUNT(*) FROM invoices").value_or(0);
  c.lines = db.queryInt("SELECT COUNT(*) FROM invoice_items").value_or(0);
  c.payments = db.queryInt("SELECT COUNT(*) FROM invoice_payments").value_or(0);
  c.stockRows = db.queryInt(std::string("SELECT COUNT(*) ") + kInvoiceStockRows).value_or(0);
  return c;
}

}  // namespace

InvoiceResetCounts InvoiceService::resetCounts() {
  // The four counts are read inside one transaction so that they describe the same moment;
  // deferred mode takes no write lock for what is only reading.
  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  InvoiceResetCounts out = countForReset(db_);
  snapshot.commit();
  return out;
}

InvoiceResetCounts InvoiceService::deleteAllInvoices(const InvoiceResetCounts& confirmed) {
  SaveLock saving;  // no save may land between the count and the deletes
  db::Transaction tx(db_);
  const InvoiceResetCounts now = countForReset(db_);
  // All four counts must match what was confirmed, as an edited invoice can change its lines or
  // stock rows while the number of invoices stays the same.
  if (now.invoices != confirmed.invoices || now.lines != confirmed.lines || now.payments != confirmed.payments ||
      now.stockRows != confirmed.stockRows) {
    throw ipc::CommandError(409, "The invoices changed since the counts were shown: " +
                                     std::to_string(now.invoices) + " invoices now. Nothing was deleted.");
  }
  // Removing these rows puts the sold goods back on hand, since stock is the sum of the ledger.
  // What refers to an invoice goes first and the invoices last.
  db_.execute(std::string("DELETE ") + kInvoiceStockRows);
  db_.execute("DELETE FROM invoice_payments");
  db_.execute("DELETE FROM invoice_items");
  db_.execute("DELETE FROM invoices");
  // Only now that nothing of the old invoices remains may their ids and
  // numbers be given out again.
  db_.execute("DELETE FROM sqlite_sequence WHERE name IN ('invoices', 'invoice_items', 'invoice_payments')");
  // Uses the counts taken before the deletes, and id 0 because the entry concerns no single
  // invoice.
  audit::record(db_, "Invoices deleted", "invoices", 0, std::nullopt,
                ipc::Json{{"invoices", now.invoices}, {"lines", now.lines}, {"payments", now.payments},
                          {"stock_rows", now.stockRows}});
  tx.commit();
  return now;
}

InvoicePage InvoiceService::listInvoices(const InvoiceFilter& filter) { return InvoiceHistory(db_).list(filter); }

std::vector<Customer> InvoiceService::customers(const std::string& rawSearch, int limit) {
  if (limit < 1 || limit > 10) refuse("limit must be between 1 and 10.");
  const std::string search = text::trim(rawSearch);
  // EXISTS rather than a join lists a customer once, even with roles at several branches. An empty
  // search matches everybody, including those without a phone.
  auto st = db_.prepare(
      "SELECT u.id, u.name, u.phone, u.address_line1 FROM users u"
      " WHERE EXISTS (SELECT 1 FROM user_companies uc WHERE uc.user_id = u.id AND uc.role_type = 'customer')"
      " AND (?1 = '' OR u.name LIKE ?2 ESCAPE '\\' OR u.phone LIKE ?2 ESCAPE '\\')"
      " ORDER BY u.name COLLATE NOCASE, u.id LIMIT ?3");
  st.bindValues(search, containsPattern(search), limit);
  std::vector<Customer> out;
  while (st.step()) {
    out.push_back({st.getInt(0), st.getOptText(1).value_or(""), st.getOptText(2).value_or(""),
                   st.getOptText(3).value_or("")});
  }
  return out;
}

AddCustomerResult InvoiceService::addCustomer(const NewCustomer& input) {
  const std::string name = text::trim(input.name);
  const std::string phone = text::trim(input.phone);
  const std::string address = text::trim(input.address);
  if (name.empty()) refuse("Customer name is required.");

  db::Transaction tx(db_);
  if (input.branchId && !db_.queryInt("SELECT 1 FROM branches WHERE id = ?1", {*input.branchId})) {
    refuse("Unknown branch id " + std::to_string(*input.branchId) + ".");
  }
  // A known phone is an ordinary answer, not an error: the result says nothing was added and
  // carries no customer.
  if (org::customerWithPhone(db_, phone)) return {false, std::nullopt};
  // Username and email are built from the digits alone, so "555-0100" and "555 0100" both give
  // 5550100 and the second one is refused below. Without any digit the current milliseconds take
  // their place.
  std::string digits;
  for (char ch : phone) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  if (digits.empty()) digits = std::to_string(nowMillis());
  const std::string username = "u_" + digits;
  const std::string email = "c_" + digits + "@customers.tradevane.local";
  if (db_.queryInt("SELECT 1 FROM users WHERE username = ?1 OR email = ?2", {username, email})) {
    refuse("Another user already has the phone digits " + digits + ".");
  }
  const Id id = db_.execute(
                       "INSERT INTO users (name, username, email, phone, address_line1, is_active, is_synced)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, 1, 0)",
                       {name, username, email, phone, address})
                    .lastInsertId;
  db_.execute("INSERT INTO user_companies (user_id, branch_id, role_type, is_synced) VALUES (?1, ?2, 'customer', 0)",
              {id, input.branchId ? db::Value(*input.branchId) : db::Value(nullptr)});
  tx.commit();
  return {true, Customer{id, name, phone, address}};
}

// Stores a cart as a reusable deal. It checks lines and totals as a sale does, but moves no stock
// and records no payment, and it does not take the save lock.
PackageSaved InvoiceService::savePackage(const PackageRequest& request) {
  if (request.cart.empty()) refuse("The cart is empty.");
  checkBill(request.discount, request.discountType, request.finalTax);
  const std::string name = text::trim(request.name).empty() ? std::string("Quick Package") : text::trim(request.name);
  const std::int64_t stamp = nowMillis();

  db::Transaction tx(db_);
  std::string customerName = "Walk-in Customer";
  if (request.customerId) {
    auto st = db_.prepare("SELECT name FROM users WHERE id = ?1");
    st.bindValues(*request.customerId);
    if (!st.step()) refuse("Unknown customer id " + std::to_string(*request.customerId) + ".");
    customerName = st.getOptText(0).value_or(customerName);
  }
  std::vector<Resolved> lines;
  std::vector<FigureLine> figureLines;
  for (const CartLine& line : request.cart) {
    lines.push_back(resolve(db_, line, stamp));
    // Here the return mark alone decides, which is enough: resolve has already refused a negative
    // quantity without that mark.
    figureLines.push_back({line.qty, line.price, line.tax, line.discount, line.isReturn, line.isReplace});
  }
  // A deal keeps the bill's discount and tax with its lines, so its total is
  // the figure the counter showed when it was saved and putting it back
  // gives that figure again.
  const Figures figures =
      computeFigures(figureLines, {0, request.discount, request.discountType, request.finalTax});
  if (std::fabs(figures.salesAmount) > kMaxAmount || std::fabs(figures.netTotal) > kMaxAmount) {
    refuse("The bill total must be at most 1000000000000.");
  }
  if (request.discountType == "Rs" && request.discount > 0 &&
      roundCents(request.discount) > std::max(0.0, figures.grossTotal)) {
    refuse(kDiscountOverBill);
  }
  // A package without a customer stores id 0 and the walk-in name. The name is copied into the
  // row, so the list and its search need no join.
  const Id id = db_.execute(
                       "INSERT INTO packages (uuid, package_name, customer_id, customer_name, total_amount, notes,"
                       " is_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)",
                       {newUuid(), name, request.customerId.value_or(0), customerName, figures.netTotal,
                        "Saved at " + localNowText()})
                    .lastInsertId;
  auto item = db_.prepare(
      "INSERT INTO package_items (uuid, package_id, product_id, variant_id, product_name, quantity, unit_price,"
      " tax_val, discount_val, total, attributes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  for (const Resolved& r : lines) {
    // package_items.product_id is NOT NULL; a SKU whose product was lost keeps 0.
    const db::Value product = std::holds_alternative<std::nullptr_t>(r.productId) ? db::Value(std::int64_t{0}) : r.productId;
    item.bindValues(newUuid(), id, product, r.variantId, r.name, r.line.qty, r.line.price, r.line.tax,
                    r.line.discount, cleanDecimal(r.line.qty * r.line.price), "{}");
    item.run();
    item.reset();
  }
  // The bill lines: product 0 (the column is NOT NULL), no variant.
  const auto billLine = [&](const support::BillMark& mark, const char* lineName, double amount) {
    // The mark in the attributes is what tells this line from a product line when the package is
    // read again. It must therefore be written in the form that billMarkOf reads.
    item.bindValues(newUuid(), id, std::int64_t{0}, nullptr, std::string(lineName), 1.0, amount, 0.0, 0.0, amount,
                    support::billMarkText(mark));
    item.run();
    item.reset();
  };
  if (request.discount > 0) {
    billLine({"bill_discount", request.discountType, request.discount}, "Bill discount", -figures.billDiscount);
  }
  if (request.finalTax > 0) billLine({"bill_tax", "%", request.finalTax}, "Bill tax", figures.billTax);
  tx.commit();
  return {id, figures.netTotal};
}

PackagePage InvoiceService::packages(const std::string& rawSearch, int page, int pageSize) {
  requirePage(page, pageSize);
  const std::string search = text::trim(rawSearch);
  // The count and the page share this condition, so the total always belongs to the rows listed.
  // Each statement binds the same first two values.
  const std::string where =
      " WHERE (?1 = '' OR package_name LIKE ?2 ESCAPE '\\' OR customer_name LIKE ?2 ESCAPE '\\')";
  auto hold = db_.hold();
  PackagePage out;
  {
    auto count = db_.prepare("SELECT COUNT(*) FROM packages" + where);
    count.bindValues(search, containsPattern(search));
    count.step();
    out.total = count.getInt(0);
  }
  auto st = db_.prepare(
      "SELECT id, COALESCE(package_name, ''), COALESCE(customer_id, 0), customer_name, COALESCE(total_amount, 0),"
      " notes, created_at FROM packages" +
      where + " ORDER BY id DESC LIMIT ?3 OFFSET ?4");
  // Pages count from 0. Widening before the multiplication keeps a high page number from
  // overflowing an int.
  st.bindValues(search, containsPattern(search), pageSize, static_cast<std::int64_t>(page) * pageSize);
  while (st.step()) {
    out.rows.push_back({st.getInt(0), st.getText(1), st.getInt(2), st.getOptText(3), st.getDouble(4),
                        st.getOptText(5), st.getOptText(6)});
  }
  return out;
}

PackageContents InvoiceService::packageItems(Id packageId, Id branchId) {
  auto hold = db_.hold();
  if (!db_.queryInt("SELECT 1 FROM packages WHERE id = ?1", {packageId})) {
    refuse("Unknown package id " + std::to_string(packageId) + ".");
  }
  if (!db_.queryInt("SELECT 1 FROM branches WHERE id = ?1", {branchId})) {
    refuse("Unknown branch id " + std::to_string(branchId) + ".");
  }
  PackageContents out;
  {
    auto st = db_.prepare(
        "SELECT product_id, variant_id, COALESCE(product_name, ''), COALESCE(quantity, 0), COALESCE(unit_price, 0),"
        " COALESCE(tax_val, 0), COALESCE(discount_val, 0), COALESCE(total, 0), attributes"
        " FROM package_items WHERE package_id = ?1 ORDER BY id");
    st.bindValues(packageId);
    while (st.step()) {
      // Product 0 alone does not prove a bill line, since a SKU that lost its product is stored
      // with 0 too. Such a line still has its variant, so only lines without one are tested for
      // the mark.
      if (st.isNull(1)) {
        if (const auto mark = support::billMarkOf(st.getOptText(8))) {
          if (mark->kind == "bill_discount") {
            out.discount = mark->value;
            out.discountType = mark->type;
          } else {
            out.finalTax = mark->value;
          }
          continue;
        }
      }
      PackageItem item;
      item.custom = st.columnType(0) == SQLITE_TEXT && st.getText(0).rfind("CUSTOM-", 0) == 0;
      // The 0 stored for a missing product reads back as no product here.
      item.productId = idColumn(st, 0);
      item.skuId = idColumn(st, 1);
      item.name = st.getText(2);
      item.qty = st.getDouble(3);
      item.price = st.getDouble(4);
      item.tax = st.getDouble(5);
      item.discount = st.getDouble(6);
      item.total = st.getDouble(7);
      out.items.push_back(std::move(item));
    }
  }
  // Stock is counted at the branch asked for, since the package row itself names none, and only
  // after the lines have been read to the end.
  for (PackageItem& item : out.items) {
    if (item.skuId) item.maxStock = onHand(*item.skuId, branchId);
  }
  return out;
}

}  // namespace tradevane::sales
