/*
 * Tests what happens to invoices after they are saved: settling, listing and summing, the shipping
 * queue, and recording what was consumed. Invoices and lines are inserted straight into the
 * tables, then the commands are called through a router and their replies compared with the stored
 * rows. Refused requests are followed by a look at the data, because a refusal must also leave it
 * unchanged.
 */
#include "core/sales/invoice_history.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/sales/invoice_commands.h"
#include "ipc/router.h"
#include "sales_fixture.h"
#include "support/command_failure.h"

namespace tradevane::sales {
namespace {

using ipc::Json;

// Invoices written as the point of sale leaves them, so each case states its
// own totals, dates, statuses and customers.
class HistoryTest : public SalesTest {
 protected:
  // Customers are rows in users. The one with a blank name is there because lists treat it like a
  // walk-in.
  HistoryTest() {
    db().execute("INSERT INTO users (id, name) VALUES (60, 'Ali Traders'), (61, 'Sara Khan'), (62, '')");
    registerInvoiceCommands(router_, service_);
  }

  // Inserts the invoices row alone: no stock rows, and no payment row even when `paid` is above 0.
  // The balance is derived from total and paid, so the three agree at the start. `date` is the day
  // only; a time of 10:00 UTC is added, which matters to the date filters.
  Id addInvoice(const std::string& number, const std::string& date, const std::string& status, double total,
                double paid = 0, std::optional<Id> customer = std::nullopt, Id branch = kMain) {
    return db()
        .execute(
            "INSERT INTO invoices (invoice_no, invoice_date, status, total_amount, paid_amount, balance_amount,"
            " customer_id, branch_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {number, date + "T10:00:00.000Z", status, total, paid, total - paid,
             customer ? db::Value(*customer) : db::Value(nullptr), branch})
        .lastInsertId;
  }
  // The product is a db::Value because product_id holds either a catalogue id or a text such as
  // "CUSTOM-1" for an item outside the catalogue. A negative quantity makes a return line, and the
  // line total carries no tax or discount.
  Id addLine(Id invoice, const db::Value& product, double qty, double price, double cost,
             const std::string& name = "Tea") {
    return db()
        .execute(
            "INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, cost_price, total, product_name)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            {invoice, product, qty, price, cost, qty * price, name})
        .lastInsertId;
  }

  Json call(const std::string& name, const Json& args) { return router_.call(name, args); }
  std::pair<int, std::string> failure(const std::string& name, const Json& args) {
    return test::failureOf(router_, name, args);
  }
  // Keeps the order of the rows, so comparing the result checks the sorting as well as the
  // matches.
  std::vector<std::string> numbers(const Json& page) {
    std::vector<std::string> out;
    for (const Json& row : page["rows"]) out.push_back(row["invoice_no"]);
    return out;
  }
  // paid/balance/status of an invoice as stored.
  std::string stored(Id id) {
    auto st = db().prepare("SELECT paid_amount, balance_amount, status FROM invoices WHERE id = ?1");
    st.bindValues(id);
    st.step();
    // std::to_string writes six decimals, so 500 reads "500.000000"; expected texts must be
    // written or built the same way.
    return std::to_string(st.getDouble(0)) + " " + std::to_string(st.getDouble(1)) + " " + st.getText(2);
  }

  ipc::Router router_;
};

// The amount is everything received so far, not an addition to it. Paid needs the full total,
// unpaid needs 0 and partial needs something strictly between; with no status chosen the stored
// one stays and only the range 0 to total is checked.
TEST_F(HistoryTest, SettlingAgreesWithTheAmountOrChangesNothing) {
  struct Case {
    const char* why;
    std::string status;  // "" sends null
    Json amount;
    int failure;  // 0: settles
    double paid;
    std::string storedStatus;
  };
  const Case cases[] = {
      {"partial", "partial", 400, 0, 400, "partial"},
      {"partial, typed as text", "PARTIAL", "250.50", 0, 250.5, "partial"},
      {"paid in full", "paid", 1000, 0, 1000, "paid"},
      {"unpaid", "unpaid", 0, 0, 0, "unpaid"},
      {"held, no status chosen", "", 300, 0, 300, "hold"},
      {"over the total", "partial", 1000.01, 400, 0, ""},
      {"over the total, held", "", 1200, 400, 0, ""},
      {"negative", "unpaid", -5, 400, 0, ""},
      {"paid below the total", "paid", 999, 400, 0, ""},
      {"unpaid with money in", "unpaid", 10, 400, 0, ""},
      {"partial of nothing", "partial", 0, 400, 0, ""},
      {"partial of everything", "partial", 1000, 400, 0, ""},
      {"a status settling cannot set", "shipped", 0, 400, 0, ""},
      {"amount not a number", "partial", "12abc", 400, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The case's index in the array makes the number unique: MB90, MB91 and so on. This works only
    // while `c` is a reference into `cases`; with a copy the subtraction would be meaningless.
    const Id id = addInvoice("MB9" + std::to_string(&c - cases), "2026-03-01", "hold", 1000);
    const std::string before = stored(id);
    const Json args{{"id", id}, {"status", c.status.empty() ? Json(nullptr) : Json(c.status)}, {"amount", c.amount}};
    if (c.failure) {
      EXPECT_EQ(failure("invoice.settle", args).first, c.failure);
      // The refusal must leave the paid amount, balance and status as they were.
      EXPECT_EQ(stored(id), before);
      EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_payments WHERE invoice_id = ?1", {id}), 0);
      continue;
    }
    const Json result = call("invoice.settle", args);
    EXPECT_EQ(result["status"], c.storedStatus);
    EXPECT_EQ(result["paidAmount"], c.paid);
    EXPECT_EQ(result["balanceAmount"], 1000 - c.paid);
    EXPECT_EQ(stored(id), std::to_string(c.paid) + " " + std::to_string(1000 - c.paid) + " " + c.storedStatus);
  }
  EXPECT_EQ(failure("invoice.settle", {{"id", 999}, {"status", "paid"}, {"amount", 0}}),
            (std::pair<int, std::string>{404, "Invoice not found."}));
  // An invoice of 50 offered 60, to check the wording that the table above leaves out.
  const Id over = addInvoice("MB800", "2026-03-01", "unpaid", 50);
  EXPECT_EQ(failure("invoice.settle", {{"id", over}, {"status", "partial"}, {"amount", 60}}).second,
            "Amount received must be between 0 and the invoice total.");
}

// Settling states the new paid amount, and the payment row records the difference from the old
// one: going from 400 to 1000 adds 600, and from 1000 down to 200 adds -800.
TEST_F(HistoryTest, EveryChangeOfThePaidAmountIsAPaymentRow) {
  const Id id = addInvoice("MB00001", "2026-03-01", "unpaid", 1000);
  const auto settle = [&](const char* status, double amount) {
    return call("invoice.settle", {{"id", id}, {"status", status}, {"amount", amount}});
  };
  const Json first = settle("partial", 400);
  ASSERT_TRUE(first["paymentId"].is_number_integer());
  const Json second = settle("paid", 1000);
  const Json lowered = settle("partial", 200);  // money taken back
  ASSERT_TRUE(lowered["paymentId"].is_number_integer());
  EXPECT_TRUE(settle("partial", 200)["paymentId"].is_null());  // unchanged: no row
  // paid -> unpaid -> paid: the money goes out once and comes in once.
  settle("paid", 1000);
  settle("unpaid", 0);
  settle("paid", 1000);

  // Only the length of the payment date is read, since the moment of settling is not known
  // beforehand. 24 characters is the length of a form like 2026-03-01T10:00:00.000Z.
  auto st = db().prepare(
      "SELECT amount, payment_method, length(payment_date), branch_id, reference FROM invoice_payments"
      " WHERE invoice_id = ?1 ORDER BY id");
  st.bindValues(id);
  std::vector<std::string> rows;
  while (st.step()) {
    char row[96];
    // The casts give %lld exactly the type it expects, whatever type getInt returns.
    std::snprintf(row, sizeof row, "%g %s %lld b%lld %s", st.getDouble(0), st.getText(1).c_str(),
                  static_cast<long long>(st.getInt(2)), static_cast<long long>(st.getInt(3)), st.getText(4).c_str());
    rows.push_back(row);
  }
  // The six rows add up to 400 + 600 - 800 + 800 - 1000 + 1000 = 1000, the amount paid at the end.
  // Money going out is negative and its reference starts with "Refund:".
  EXPECT_EQ(rows, (std::vector<std::string>{"400 cash 24 b1 MB00001", "600 cash 24 b1 MB00001",
                                            "-800 cash 24 b1 Refund: MB00001", "800 cash 24 b1 MB00001",
                                            "-1000 cash 24 b1 Refund: MB00001", "1000 cash 24 b1 MB00001"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices i WHERE i.paid_amount ="
                  " (SELECT SUM(amount) FROM invoice_payments p WHERE p.invoice_id = i.id)"),
            1);
  // One audit row for each of the seven settle calls. The call that changed nothing is among them,
  // although it added no payment row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE record_id = ?1 AND table_name = 'invoices'", {id}), 7);
  EXPECT_EQ(second["paidAmount"], 1000);
}

// A quotation moved no stock: settling it would make a sale without one.
TEST_F(HistoryTest, AQuotationIsNotSettled) {
  // The amount matches the total, so the request itself is valid; it is the invoice's state that
  // refuses it, hence 409 and not 400.
  const Id id = addInvoice("MB00001", "2026-03-01", "quotation", 500);
  EXPECT_EQ(failure("invoice.settle", {{"id", id}, {"status", "paid"}, {"amount", 500}}),
            (std::pair<int, std::string>{
                409, "A quotation cannot be settled: open it in the point of sale and save it as a sale first."}));
  EXPECT_EQ(stored(id), "0.000000 500.000000 quotation");
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_payments"), 0);
}

// The same five invoices serve the list and the summary, so the rows shown and the figures on the
// cards are held to the same filter. Each has a different date, which fixes the expected order.
TEST_F(HistoryTest, FiltersAndCardsCoverEveryMatchingInvoice) {
  const Id a = addInvoice("MB00001", "2026-03-01", "paid", 100, 100, 60);
  const Id b = addInvoice("MB00002", "2026-03-02", "partial", 200, 50);        // walk-in
  const Id c = addInvoice("NB00003", "2026-03-03", "unpaid", 300, 0, 61, kNorth);
  const Id d = addInvoice("MB00004", "2026-03-04", "processing", 400, 0, 62);  // a customer without a name
  const Id e = addInvoice("MB00005", "2026-03-05", "hold", 70, 20, 999);      // a customer deleted since
  addLine(a, teaProduct_, 2, 50, 30);                                          // profit 40
  addLine(b, teaProduct_, 4, 50, 45);                                          // profit 20
  addLine(c, teaProduct_, 3, 100, 90);                                         // profit 30
  addLine(d, db::Value(std::string("CUSTOM-1")), 1, 400, 0, "Repair");         // profit 400
  addLine(e, teaProduct_, 1, 70, 10);                                          // held: no sale, no profit

  struct Case {
    const char* why;
    Json filter;
    std::vector<std::string> expected;  // newest first
  };
  // Search looks at the number and the customer name, ignoring case. A typed % read as a wildcard
  // would match all five invoices instead of none. The "to" day has to be included whole: invoices
  // carry a time, and "2026-03-02T10:00" sorts after a bare "2026-03-02".
  const Case cases[] = {
      {"nothing", Json::object(), {"MB00005", "MB00004", "NB00003", "MB00002", "MB00001"}},
      {"walk-in: no customer, a blank name, a deleted one", {{"search", "WALK"}}, {"MB00005", "MB00004", "MB00002"}},
      {"customer name, any case", {{"search", "ali"}}, {"MB00001"}},
      {"number", {{"search", "nb0"}}, {"NB00003"}},
      {"wildcards typed are literal", {{"search", "%"}}, {}},
      {"to date equal to the invoice's date keeps it", {{"to", "2026-03-02"}}, {"MB00002", "MB00001"}},
      {"from date after it drops it", {{"from", "2026-03-03"}, {"to", "2026-03-04"}}, {"MB00004", "NB00003"}},
      {"status, any case", {{"status", "PAID"}}, {"MB00001"}},
      {"status all", {{"status", "all"}, {"branchId", kMain}}, {"MB00005", "MB00004", "MB00002", "MB00001"}},
      {"route id beats every other filter", {{"id", b}, {"status", "paid"}, {"search", "zzz"}}, {"MB00002"}},
      {"older customer filter", {{"customer", "sara"}}, {"NB00003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(numbers(call("invoice.list", c.filter)), c.expected);
    // The summary counts all matches while the list returns one page; they can be compared here
    // because five invoices fit on the default page.
    EXPECT_EQ(call("invoice.summary", c.filter)["count"], c.expected.size());
  }

  // A page of one still counts and sums every match.
  const Json page = call("invoice.list", {{"search", "MB"}, {"pageSize", 1}, {"page", 2}});
  // Pages count from 0. The matches, newest first, are MB00005, MB00004, MB00002 and MB00001, so
  // page 2 with one row each is the third of them.
  EXPECT_EQ(numbers(page), (std::vector<std::string>{"MB00002"}));
  EXPECT_EQ(page["total"], 4);
  const Json past = call("invoice.list", {{"search", "MB"}, {"pageSize", 1}, {"page", 5}});
  EXPECT_TRUE(past["rows"].empty());
  EXPECT_EQ(past["total"], 4);  // a page past the end still counts
  // The count includes the held MB00005 but the money does not: sales are 100 + 200 + 400, cash is
  // 100 + 50, the balance is 150 + 400 and the profit is 40 + 20 + 400.
  EXPECT_EQ(call("invoice.summary", {{"search", "MB"}, {"pageSize", 1}}),
            Json::parse(R"({"count":4,"saleAmount":700.0,"cashReceived":150.0,"pendingBalance":550.0,)"
                        R"("netProfit":460.0})"));

  // Without a search the profit is summed over the lines of the matching
  // invoices only (the lines above: 40, 20, 30 and 400); a line whose invoice
  // is gone counts nowhere.
  db().execute("PRAGMA foreign_keys = OFF");
  // Invoice 9999 does not exist, so foreign keys must be off for this insert. If the line were
  // counted, it would add 1000 to the profit.
  addLine(9999, teaProduct_, 1, 1000, 0);
  db().execute("PRAGMA foreign_keys = ON");
  struct Profit {
    Json filter;
    double expected;
  };
  // With no filter 40 + 20 + 30 + 400 = 490; the two middle dates give 20 + 30 = 50.
  for (const Profit& p : std::vector<Profit>{{Json::object(), 490},
                                             {{{"status", "paid"}}, 40},
                                             {{{"branchId", kNorth}}, 30},
                                             {{{"from", "2026-03-02"}, {"to", "2026-03-03"}}, 50}}) {
    SCOPED_TRACE(p.filter.dump());
    EXPECT_EQ(call("invoice.summary", p.filter)["netProfit"], p.expected);
  }

  EXPECT_EQ(failure("invoice.list", {{"from", "2026-02-30"}}).first, 400);
  // Text that merely begins with a number is refused, not read as id 7.
  EXPECT_EQ(failure("invoice.summary", {{"id", "7; DROP TABLE invoices"}}).first, 400);

  // Quotations, drafts and held carts list with their badge and count, but
  // are no sales: no amount and no profit of theirs is on a card, with a
  // search or without (the held MB00005 above is left out the same way).
  const Id q = addInvoice("MB00006", "2026-03-06", "quotation", 5000, 0, 60);
  addLine(q, teaProduct_, 50, 100, 10);
  const Id dr = addInvoice("MB00007", "2026-03-06", "draft", 900, 100);
  addLine(dr, teaProduct_, 9, 100, 10);
  // Seven invoices are counted but only four are sales: 100 + 200 + 300 + 400 = 1000, with 150 +
  // 300 + 400 = 850 still owed. The 100 paid on the draft stays out of the cash.
  EXPECT_EQ(call("invoice.summary", Json::object()),
            Json::parse(R"({"count":7,"saleAmount":1000.0,"cashReceived":150.0,"pendingBalance":850.0,)"
                        R"("netProfit":490.0})"));
  // Searching for MB drops NB00003 and with it 300 of sales, 300 of balance and 30 of profit.
  EXPECT_EQ(call("invoice.summary", {{"search", "MB"}}),
            Json::parse(R"({"count":6,"saleAmount":700.0,"cashReceived":150.0,"pendingBalance":550.0,)"
                        R"("netProfit":460.0})"));
  // Asking for quotations by status does not turn them into sales.
  EXPECT_EQ(call("invoice.summary", {{"status", "quotation"}})["saleAmount"], 0.0);
  // Both have the same date and time, so the one inserted later has to come first.
  EXPECT_EQ(numbers(call("invoice.list", {{"search", "MB0000"}, {"pageSize", 2}})),
            (std::vector<std::string>{"MB00007", "MB00006"}));
}

// The queue takes invoices in processing and those with a pending payment, newest first; the paid
// one never enters it. Shipping is allowed from processing only, so a pending invoice is queued
// yet cannot be shipped.
TEST_F(HistoryTest, QueueHoldsProcessingUntilShipped) {
  addInvoice("MB00001", "2026-03-01", "processing", 10);
  const Id pending = addInvoice("MB00002", "2026-03-02", "pending_payment", 20);
  addInvoice("MB00003", "2026-03-03", "paid", 30, 30);
  const Id latest = addInvoice("MB00004", "2026-03-04", "processing", 40);
  EXPECT_EQ(numbers(call("invoice.queue", Json::object())),
            (std::vector<std::string>{"MB00004", "MB00002", "MB00001"}));

  EXPECT_EQ(call("invoice.ship", {{"id", latest}}), Json::parse(R"({"id":)" + std::to_string(latest) +
                                                                R"(,"status":"shipped"})"));
  EXPECT_EQ(numbers(call("invoice.queue", Json::object())), (std::vector<std::string>{"MB00002", "MB00001"}));
  EXPECT_EQ(call("invoice.list", {{"id", latest}})["rows"][0]["status"], "shipped");

  // One has just been shipped and the other is still waiting for payment, so neither is in
  // processing. Shipping twice is therefore an error, not a repeat without effect.
  for (const Id id : {latest, pending}) {
    EXPECT_EQ(failure("invoice.ship", {{"id", id}}),
              (std::pair<int, std::string>{409, "Only an invoice in processing can be shipped."}));
  }
  EXPECT_EQ(failure("invoice.ship", {{"id", 999}}).first, 404);
  EXPECT_EQ(call("invoice.list", {{"id", pending}})["rows"][0]["status"], "pending_payment");
}

// A consumed amount outside the range is moved to the nearest limit, while one that is not a
// number, or a line that belongs elsewhere, refuses the request.
TEST_F(HistoryTest, ConsumptionIsHeldBetweenNothingAndWhatWasSold) {
  // Renaming the product lets the items below show two different names: the one saved on the line
  // and the one in the catalogue now.
  db().execute("UPDATE products SET name = 'Green Tea' WHERE id = ?1", {teaProduct_});
  const auto ledger = ledgerRows();
  const Id id = addInvoice("MB00001", "2026-03-01", "processing", 100);
  const Id tea = addLine(id, teaProduct_, 5, 10, 6, "Tea");
  const Id custom = addLine(id, db::Value(std::string("CUSTOM-17")), 2.5, 10, 0, "Repair");
  const Id back = addLine(id, teaProduct_, -1, 10, 6, "Tea");
  const Id other = addLine(addInvoice("MB00002", "2026-03-02", "processing", 10), teaProduct_, 1, 10, 6);

  const Json items = call("invoice.items", {{"invoiceId", id}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["product_id"], teaProduct_);
  EXPECT_EQ(items[0]["saved_product_name"], "Tea");
  EXPECT_EQ(items[0]["current_product_name"], "Green Tea");
  EXPECT_EQ(items[1]["product_id"], "CUSTOM-17");
  // A custom item has no catalogue row, so there is no current name to give.
  EXPECT_TRUE(items[1]["current_product_name"].is_null());

  const Json done = call("invoice.consume", {{"invoiceId", id},
                                             {"lines", {{{"id", tea}, {"consumed", 7}},
                                                        {{"id", custom}, {"consumed", "-2"}},
                                                        {{"id", back}, {"consumed", 1}}}}});
  // 7 of 5 sold becomes 5, and "-2", sent as text, becomes 0. The return line has a quantity of
  // -1, so nothing can be consumed from it and 1 becomes 0.
  EXPECT_EQ(done, Json::parse("[{\"id\":" + std::to_string(tea) + ",\"quantity_consume\":5.0},{\"id\":" +
                              std::to_string(custom) + ",\"quantity_consume\":0.0},{\"id\":" + std::to_string(back) +
                              ",\"quantity_consume\":0.0}]"));
  call("invoice.consume", {{"invoiceId", id}, {"lines", {{{"id", custom}, {"consumed", 1.5}}}}});
  EXPECT_EQ(call("invoice.items", {{"invoiceId", id}})[1]["quantity_consume"], 1.5);

  // A line of another invoice spoils the whole request.
  EXPECT_EQ(failure("invoice.consume",
                    {{"invoiceId", id}, {"lines", {{{"id", tea}, {"consumed", 1}}, {{"id", other}, {"consumed", 1}}}}})
                .first,
            400);
  // The tea line was valid and came first in the refused request, yet still holds 5 and not 1: the
  // lines are stored together or not at all.
  EXPECT_EQ(call("invoice.items", {{"invoiceId", id}})[0]["quantity_consume"], 5.0);
  EXPECT_EQ(failure("invoice.consume", {{"invoiceId", id}, {"lines", {{{"id", tea}, {"consumed", "lots"}}}}}).first,
            400);
  EXPECT_EQ(failure("invoice.items", {{"invoiceId", 999}}).first, 404);
  // The invoice is looked up even when there are no lines to change.
  EXPECT_EQ(failure("invoice.consume", {{"invoiceId", 999}, {"lines", Json::array()}}).first, 404);
  EXPECT_EQ(ledgerRows(), ledger);  // consuming moves no stock
}

}  // namespace
}  // namespace tradevane::sales
