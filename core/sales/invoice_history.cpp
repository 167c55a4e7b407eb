#include "core/sales/invoice_history.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "common/decimal.h"
#include "common/text.h"
#include "core/org/audit_log.h"
#include "core/sales/invoice_figures.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::sales {
namespace {

using ipc::CommandError;
using support::containsPattern;
using support::refuse;
using support::requireDate;
using support::requireAgreement;
using support::requirePage;

constexpr const char* kInvoiceSettled = "Invoice settled";
constexpr const char* kConsumptionRecorded = "Consumption recorded";
constexpr const char* kInvoiceShipped = "Invoice shipped";

[[noreturn]] void notFound() { throw CommandError(404, "Invoice not found."); }

bool given(const std::optional<std::string>& v) { return v && !text::isBlankText(*v); }

// The matching invoices as conditions over `invoices i`, joined by what was
// given, with their values bound.
struct Conditions {
  std::string where = " WHERE 1";
  std::vector<db::Value> values;
  bool searched = false;

  std::string bound(db::Value value) {
    values.push_back(std::move(value));
    std::string marker = "?";  // appended, not "?" + ...: GCC 12 warns falsely on that form
    marker += std::to_string(values.size());
    return marker;
  }
  void add(const std::string& before, db::Value value, const std::string& after = "") {
    where += " AND " + before + bound(std::move(value)) + after;
  }
};

Conditions conditionsOf(db::Database& db, const InvoiceFilter& filter) {
  Conditions c;
  if (filter.id) {
    // The route's invoice wins over every other filter.
    c.add("i.id = ", *filter.id);
    return c;
  }
  if (given(filter.from)) requireDate(db, text::trim(*filter.from), "from");
  if (given(filter.to)) requireDate(db, text::trim(*filter.to), "to");
  // With a text filter every invoice is read anyway: the unary "+" keeps the
  // planner on the one narrow pass of idx_invoices_history (which holds the
  // status and the branch) instead of the status index and a row per match.
  const bool typed = given(filter.search) || given(filter.number) || given(filter.customer);
  const std::string plus = typed ? "+" : "";
  if (filter.branchId) c.add(plus + "i.branch_id = ", *filter.branchId);
  if (given(filter.from)) c.add("i.invoice_date >= ", text::trim(*filter.from));
  // The date is the first ten characters of the stored UTC timestamp.
  if (given(filter.to)) c.add("i.invoice_date < date(", text::trim(*filter.to), ", '+1 day')");
  if (given(filter.status)) {
    const std::string status = text::lowerAscii(text::trim(*filter.status));
    // Stored statuses are lower case (the column's CHECK): plain equality
    // can use an index.
    if (status != "all") c.add(plus + "i.status = ", status);
  }
  if (given(filter.customer)) {
    c.add("i.customer_id IN (SELECT id FROM users WHERE name LIKE ", containsPattern(text::trim(*filter.customer)),
          " ESCAPE '\\')");
  }
  if (given(filter.number)) {
    c.add("i.invoice_no LIKE ", containsPattern(text::trim(*filter.number)), " ESCAPE '\\'");
  }
  if (given(filter.search)) {
    // One pass over idx_invoices_history (no invoice row and no join is read
    // per invoice); the customers whose name matches are found first among
    // the names. An invoice without a customer name is a walk-in: no
    // customer, a blank name, or a customer deleted since.
    c.searched = true;
    const std::string p = c.bound(containsPattern(text::trim(*filter.search)));
    c.where += " AND (i.invoice_no LIKE " + p + " ESCAPE '\\'"
               " OR i.customer_id IN (SELECT id FROM users WHERE COALESCE(NULLIF(name, ''), 'walk-in') LIKE " + p +
               " ESCAPE '\\')"
               " OR ('walk-in' LIKE " + p + " ESCAPE '\\'"
               " AND (i.customer_id IS NULL OR i.customer_id NOT IN (SELECT id FROM users))))";
  }
  return c;
}

// Profit leaves out the bill tax line: it is owed, not earned.
constexpr const char* kLineProfit = "ii.total - ii.quantity * COALESCE(ii.cost_price, 0)";
constexpr const char* kNotBillTax =
    "NOT (ii.product_id IS NULL AND ii.attributes LIKE '{\"kind\":\"bill_tax\"%')";

const std::string& rowColumns() {
  static const std::string columns =
      "i.id, i.invoice_no, COALESCE(i.invoice_date, ''), i.status, COALESCE(i.total_amount, 0),"
      " COALESCE(i.paid_amount, 0), COALESCE(i.balance_amount, 0), i.customer_id,"
      " (SELECT name FROM users WHERE id = i.customer_id), i.branch_id,"
      " (SELECT SUM(" + std::string(kLineProfit) + ") FROM invoice_items ii WHERE ii.invoice_id = i.id AND " +
      kNotBillTax + ")";
  return columns;
}

InvoiceRow rowOf(const db::Statement& rows, int first) {
  InvoiceRow r;
  r.id = rows.getInt(first);
  r.invoice_no = rows.getOptText(first + 1);
  r.invoice_date = rows.getText(first + 2);
  r.status = rows.getOptText(first + 3);
  r.total_amount = rows.getDouble(first + 4);
  r.paid_amount = rows.getDouble(first + 5);
  r.balance_amount = rows.getDouble(first + 6);
  r.customer_id = rows.getOptInt(first + 7);
  r.customer_name = rows.getOptText(first + 8);
  r.branch_id = rows.getOptInt(first + 9);
  // Only the rows shown pay for their profit.
  if (auto profit = rows.getOptDouble(first + 10)) r.profit = roundCents(*profit);
  return r;
}

std::int64_t countOf(db::Database& db, const Conditions& c) {
  auto count = db.prepare("SELECT COUNT(*) FROM invoices i" + c.where);
  count.bindAll(c.values);
  count.step();
  return count.getInt(0);
}

InvoicePage pageOf(db::Database& db, const Conditions& c, int page, int pageSize) {
  const std::string window = " LIMIT " + std::to_string(pageSize) + " OFFSET " +
                             std::to_string(static_cast<std::int64_t>(page) * pageSize);
  auto hold = db.hold();
  InvoicePage out;
  if (!c.searched) {
    // Newest first by id: the page is the first rows of a backwards walk, and
    // the count reads an index.
    out.total = countOf(db, c);
    auto rows = db.prepare("SELECT " + rowColumns() + " FROM invoices i" + c.where + " ORDER BY i.id DESC" + window);
    rows.bindAll(c.values);
    while (rows.step()) out.rows.push_back(rowOf(rows, 0));
    return out;
  }
  // With a search the matches are found once and give both the count and
  // the page.
  auto rows = db.prepare("WITH m AS MATERIALIZED (SELECT i.id FROM invoices i" + c.where + ") "
                         "SELECT (SELECT COUNT(*) FROM m), " + rowColumns() +
                         " FROM invoices i WHERE i.id IN (SELECT id FROM m ORDER BY id DESC" + window +
                         ") ORDER BY i.id DESC");
  rows.bindAll(c.values);
  while (rows.step()) {
    out.total = rows.getInt(0);
    out.rows.push_back(rowOf(rows, 1));
  }
  if (out.rows.empty() && page > 0) out.total = countOf(db, c);  // a page past the end
  return out;
}

struct Stored {
  double total = 0;
  double paid = 0;
  std::optional<std::string> status;
  std::optional<std::string> number;
  std::optional<Id> branchId;
};

std::optional<Stored> storedInvoice(db::Database& db, Id id) {
  auto st = db.prepare(
      "SELECT COALESCE(total_amount, 0), COALESCE(paid_amount, 0), status, invoice_no, branch_id"
      " FROM invoices WHERE id = ?1");
  st.bindValues(id);
  if (!st.step()) return std::nullopt;
  return Stored{roundCents(st.getDouble(0)), roundCents(st.getDouble(1)), st.getOptText(2), st.getOptText(3),
                st.getOptInt(4)};
}

}  // namespace

InvoicePage InvoiceHistory::list(const InvoiceFilter& filter) {
  requirePage(filter.page, filter.pageSize);
  return pageOf(db_, conditionsOf(db_, filter), filter.page, filter.pageSize);
}

InvoiceSummary InvoiceHistory::summary(const InvoiceFilter& filter) {
  const Conditions c = conditionsOf(db_, filter);
  // One statement: the amounts from the matching invoices, the profit from
  // their lines. A search is run once, its matches kept with their amounts
  // (read from idx_invoices_history); otherwise both halves read covering
  // indexes (idx_invoices_history, idx_invoice_items_profit) or the filters'.
  // Quotations, drafts and held carts list with the rest but are no sales:
  // they count in no amount and no profit.
  const auto sale = [](const char* alias) {
    return std::string("COALESCE(") + alias + ".status, '') NOT IN ('quotation', 'draft', 'hold')";
  };
  const auto amount = [&](const char* alias, const char* column) {
    return std::string("TOTAL(CASE WHEN ") + sale(alias) + " THEN " + alias + "." + column + " END)";
  };
  const std::string profit = std::string("SELECT TOTAL(") + kLineProfit + ") FROM invoice_items ii WHERE " +
                             kNotBillTax + " AND ii.invoice_id IN ";
  auto st = db_.prepare(
      c.searched
          ? "WITH m AS MATERIALIZED (SELECT i.id, i.status, i.total_amount, i.paid_amount, i.balance_amount"
            " FROM invoices i" +
                c.where + ") SELECT COUNT(*), " + amount("m", "total_amount") + ", " + amount("m", "paid_amount") +
                ", " + amount("m", "balance_amount") + ", (" + profit + "(SELECT id FROM m WHERE " + sale("m") +
                ")) FROM m"
          // Walking the matching invoices and joining their lines halves the
          // time of probing every line against a list of ids (300,000 lines:
          // 54 ms instead of 106).
          : "SELECT a.n, a.sale, a.received, a.pending, (SELECT TOTAL(" + std::string(kLineProfit) +
                ") FROM invoices i JOIN invoice_items ii ON ii.invoice_id = i.id" + c.where + " AND " + kNotBillTax +
                " AND " + sale("i") + ") FROM (SELECT COUNT(*) AS n, " + amount("i", "total_amount") + " AS sale, " +
                amount("i", "paid_amount") + " AS received, " + amount("i", "balance_amount") +
                " AS pending FROM invoices i" + c.where + ") a");
  st.bindAll(c.values);
  st.step();
  InvoiceSummary out;
  out.count = st.getInt(0);
  out.saleAmount = roundCents(st.getDouble(1));
  out.cashReceived = roundCents(st.getDouble(2));
  out.pendingBalance = roundCents(st.getDouble(3));
  out.netProfit = roundCents(st.getDouble(4));
  return out;
}

SettleResult InvoiceHistory::settle(const SettleRequest& request) {
  if (!request.amount || !std::isfinite(*request.amount)) refuse("Amount received is required.");
  std::optional<std::string> chosen;
  if (request.status && !text::isBlankText(*request.status)) {
    chosen = text::lowerAscii(text::trim(*request.status));
    if (*chosen != "paid" && *chosen != "partial" && *chosen != "unpaid") {
      refuse("Status must be paid, partial or unpaid.");
    }
  }
  const double amount = roundCents(*request.amount);

  db::Transaction tx(db_);
  const auto invoice = storedInvoice(db_, request.id);
  if (!invoice) notFound();
  // Settling a quotation would make a sale of it without its stock moving.
  if (invoice->status.value_or("") == "quotation") {
    throw CommandError(409, "A quotation cannot be settled: open it in the point of sale and save it as a sale first.");
  }
  if (amount < 0 || amount > invoice->total) refuse("Amount received must be between 0 and the invoice total.");
  // Without a chosen status the stored one stays; it must still agree when it
  // is one that names what was paid.
  if (!chosen && !invoice->status) refuse("Choose a status: paid, partial or unpaid.");
  const std::string status = chosen ? *chosen : *invoice->status;
  requireAgreement(status, amount, invoice->total);
  const double balance = roundCents(invoice->total - amount);

  db_.execute("UPDATE invoices SET status = ?1, paid_amount = ?2, balance_amount = ?3 WHERE id = ?4",
              {status, amount, balance, request.id});
  // Money in, or taken back: the payment rows follow paid_amount both ways.
  SettleResult result{request.id, status, amount, balance,
                      support::recordPaidChange(db_, request.id, invoice->branchId, invoice->number.value_or(""),
                                                invoice->paid, amount)};
  audit::record(db_, kInvoiceSettled, "invoices", request.id, std::nullopt,
                ipc::Json{{"invoice_no", invoice->number.value_or("")},
                          {"status", status},
                          {"paid_from", invoice->paid},
                          {"paid", amount}});
  tx.commit();
  return result;
}

InvoicePage InvoiceHistory::queue(int page, int pageSize) {
  requirePage(page, pageSize);
  Conditions c;
  c.where += " AND i.status IN ('processing', 'pending_payment')";  // stored lower case
  return pageOf(db_, c, page, pageSize);
}

std::vector<QueueItem> InvoiceHistory::items(Id invoiceId) {
  auto hold = db_.hold();
  if (!db_.queryInt("SELECT 1 FROM invoices WHERE id = ?1", {invoiceId})) notFound();
  auto st = db_.prepare(
      "SELECT ii.id, ii.product_id, ii.product_name, p.name, COALESCE(ii.quantity, 0),"
      " COALESCE(ii.quantity_consume, 0)"
      " FROM invoice_items ii LEFT JOIN products p ON p.id = ii.product_id"
      " WHERE ii.invoice_id = ?1 ORDER BY ii.id");
  st.bindValues(invoiceId);
  std::vector<QueueItem> out;
  while (st.step()) {
    QueueItem item;
    item.id = st.getInt(0);
    switch (st.columnType(1)) {
      case SQLITE_INTEGER:
        item.product_id = st.getInt(1);
        break;
      case SQLITE_NULL:
        item.product_id = nullptr;
        break;
      default:
        item.product_id = st.getText(1);
    }
    item.saved_product_name = st.getOptText(2);
    item.current_product_name = st.getOptText(3);
    item.quantity = st.getDouble(4);
    item.quantity_consume = st.getDouble(5);
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<ConsumedLine> InvoiceHistory::consume(Id invoiceId, const std::vector<ConsumeLine>& lines) {
  for (const ConsumeLine& line : lines) {
    if (!line.consumed || !std::isfinite(*line.consumed)) refuse("Consumed quantity must be a number.");
  }
  db::Transaction tx(db_);
  if (!db_.queryInt("SELECT 1 FROM invoices WHERE id = ?1", {invoiceId})) notFound();
  std::map<Id, double> sold;
  {
    auto st = db_.prepare("SELECT id, COALESCE(quantity, 0) FROM invoice_items WHERE invoice_id = ?1");
    st.bindValues(invoiceId);
    while (st.step()) sold[st.getInt(0)] = st.getDouble(1);
  }
  std::vector<ConsumedLine> out;
  auto update = db_.prepare("UPDATE invoice_items SET quantity_consume = ?1 WHERE id = ?2");
  for (const ConsumeLine& line : lines) {
    const auto it = sold.find(line.id);
    if (it == sold.end()) refuse("Line " + std::to_string(line.id) + " is not a line of this invoice.");
    // Nothing below 0 and nothing beyond what was sold (a return line sold
    // nothing to consume).
    const double consumed = std::clamp(cleanDecimal(*line.consumed), 0.0, std::max(0.0, it->second));
    update.bindValues(consumed, line.id);
    update.run();
    update.reset();
    out.push_back({line.id, consumed});
  }
  audit::record(db_, kConsumptionRecorded, "invoices", invoiceId, std::nullopt,
                ipc::Json{{"lines", static_cast<std::int64_t>(out.size())}});
  tx.commit();
  return out;
}

std::string InvoiceHistory::ship(Id invoiceId) {
  db::Transaction tx(db_);
  const auto invoice = storedInvoice(db_, invoiceId);
  if (!invoice) notFound();
  if (invoice->status.value_or("") != "processing") throw CommandError(409, "Only an invoice in processing can be shipped.");
  db_.execute("UPDATE invoices SET status = 'shipped' WHERE id = ?1", {invoiceId});
  audit::record(db_, kInvoiceShipped, "invoices", invoiceId, std::nullopt,
                ipc::Json{{"invoice_no", invoice->number.value_or("")}});
  tx.commit();
  return "shipped";
}

}  // namespace tradevane::sales
