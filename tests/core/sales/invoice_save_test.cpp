// The rules a save holds to whoever sends it: payment rows that add up to
// the paid amount, totals and statuses that can be, stock checked again
// inside the save, and saves that wait their turn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "core/sales/invoice_history.h"
#include "core/sales/invoice_service.h"
#include "ipc/router.h"
#include "sales_fixture.h"

namespace tradevane::sales {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string refusal(const std::function<void()>& run, int* status = nullptr) {
  try {
    run();
  } catch (const ipc::CommandError& e) {
    if (status) *status = e.status();
    return e.what();
  }
  return "(no refusal)";
}

class SaveRulesTest : public SalesTest {
 protected:
  // "amount reference" of an invoice's payment rows, oldest first.
  std::vector<std::string> paymentsOf(Id invoice) {
    auto st = db().prepare("SELECT amount, reference FROM invoice_payments WHERE invoice_id = ?1 ORDER BY id");
    st.bindValues(invoice);
    std::vector<std::string> out;
    while (st.step()) {
      char row[80];
      std::snprintf(row, sizeof row, "%g %s", st.getDouble(0), st.getText(1).c_str());
      out.push_back(row);
    }
    return out;
  }
  // Invoices whose payment rows do not add up to their paid amount.
  std::vector<std::string> disagreeing() {
    auto st = db().prepare(
        "SELECT i.invoice_no, i.paid_amount, (SELECT TOTAL(amount) FROM invoice_payments p WHERE p.invoice_id = i.id)"
        " FROM invoices i WHERE abs(i.paid_amount - (SELECT TOTAL(amount) FROM invoice_payments p"
        " WHERE p.invoice_id = i.id)) > 0.001");
    std::vector<std::string> out;
    while (st.step()) {
      out.push_back(st.getText(0) + " paid " + std::to_string(st.getDouble(1)) + " rows " +
                    std::to_string(st.getDouble(2)));
    }
    return out;
  }
  // The opened invoice with `extra` lines in return mode, saved without a label.
  SaveResult returnOn(const SaveResult& sold, std::vector<CartLine> extra) {
    std::vector<CartLine> cart = cartOf(*invoices().openInvoice(std::to_string(sold.id)));
    for (CartLine& l : extra) cart.push_back(l);
    SaveRequest r = request(cart, std::nullopt);
    r.editingInvoiceId = sold.id;
    r.returnStage = "return";
    return invoices().saveInvoice(r);
  }
  std::int64_t writtenRows() {
    return count("SELECT (SELECT COUNT(*) FROM invoices) + (SELECT COUNT(*) FROM invoice_items) +"
                 " (SELECT COUNT(*) FROM stock_transactions) + (SELECT COUNT(*) FROM invoice_payments)");
  }
};

TEST_F(SaveRulesTest, PaymentRowsFollowThePaidAmountAtTheCounterInTheHistoryAndOnReturns) {
  // Counter: a cash sale, a part-paid sale, a held cart with money on it, a credit sale.
  SaveRequest cash = request({line(tea_, 3, 99.80)}, "PAID");
  cash.payment = 299.40;
  const SaveResult sold = invoices().saveInvoice(cash);
  SaveRequest part = request({line(sugar_, 5, 100)}, "PARTIAL");
  part.payment = 200;
  const SaveResult partial = invoices().saveInvoice(part);
  SaveRequest hold = request({line(sugar_, 1, 100)}, "HOLD");
  hold.payment = 50;
  const SaveResult held = invoices().saveInvoice(hold);
  const SaveResult credit = invoices().saveInvoice(request({line(tea_, 1, 100)}, "UNPAID"));
  EXPECT_THAT(paymentsOf(sold.id), ElementsAre("299.4 MB00001"));
  EXPECT_THAT(paymentsOf(partial.id), ElementsAre("200 MB00002"));
  EXPECT_THAT(paymentsOf(held.id), ElementsAre("50 MB00003"));
  EXPECT_THAT(paymentsOf(credit.id), IsEmpty());

  // The held cart re-saved as it was writes nothing; paid in full, the rest.
  SaveRequest again = request(cartOf(*invoices().openInvoice(std::to_string(held.id))), "HOLD");
  again.editingInvoiceId = held.id;
  again.payment = 50;
  invoices().saveInvoice(again);
  again.label = "PAID";
  invoices().saveInvoice(again);
  EXPECT_THAT(paymentsOf(held.id), ElementsAre("50 MB00003", "50 MB00003"));

  // History: paid -> unpaid -> paid takes the money back once and in once.
  InvoiceHistory history(db());
  history.settle({partial.id, std::string("paid"), 500});
  history.settle({partial.id, std::string("unpaid"), 0});
  history.settle({partial.id, std::string("paid"), 500});
  EXPECT_THAT(paymentsOf(partial.id),
              ElementsAre("200 MB00002", "300 MB00002", "-500 Refund: MB00002", "500 MB00002"));

  // Returns: one of three back on the paid sale is 99.80 handed back; on a
  // part-paid invoice the money beyond the new total goes back and the
  // invoice is paid.
  const SaveResult back = returnOn(sold, {returned(tea_, 1, 99.80)});
  EXPECT_EQ(back.status, "paid");
  EXPECT_DOUBLE_EQ(back.paidAmount, 199.6);
  EXPECT_DOUBLE_EQ(back.refund, 99.8);
  EXPECT_DOUBLE_EQ(back.figures.refund, 99.8);
  EXPECT_THAT(paymentsOf(sold.id), ElementsAre("299.4 MB00001", "-99.8 Refund: MB00001"));

  SaveRequest twoPart = request({line(tea_, 2, 100)}, "PARTIAL");
  twoPart.payment = 150;
  const SaveResult partly = invoices().saveInvoice(twoPart);
  const SaveResult partBack = returnOn(partly, {returned(tea_, 1, 100)});
  EXPECT_EQ(partBack.status, "paid");
  EXPECT_DOUBLE_EQ(partBack.paidAmount, 100);
  EXPECT_DOUBLE_EQ(partBack.refund, 50);
  // Still owing after the return: nothing goes back and it stays part-paid.
  SaveRequest threePart = request({line(sugar_, 3, 100)}, "PARTIAL");
  threePart.payment = 100;
  const SaveResult owing = returnOn(invoices().saveInvoice(threePart), {returned(sugar_, 1, 100)});
  EXPECT_EQ(owing.status, "partial");
  EXPECT_DOUBLE_EQ(owing.paidAmount, 100);
  EXPECT_DOUBLE_EQ(owing.refund, 0);

  EXPECT_DOUBLE_EQ(sold.refund, 0);
  EXPECT_THAT(disagreeing(), IsEmpty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_payments WHERE amount = 0"), 0);
}

TEST_F(SaveRulesTest, TotalsAndStatusesThatCannotBeAreRefusedWithNothingWritten) {
  const auto withPayment = [](SaveRequest r, double payment) {
    r.payment = payment;
    return r;
  };
  const auto withDiscount = [](SaveRequest r, double discount) {
    r.discountType = "Rs";
    r.discount = discount;
    return r;
  };
  const auto inStage = [](SaveRequest r, const char* stage) {
    r.returnStage = stage;
    return r;
  };
  CartLine customBack = customEntry("Repair", -5, 1000);
  customBack.isReturn = true;
  struct Case {
    const char* why;
    SaveRequest request;
    std::string message;
  };
  const Case cases[] = {
      {"a custom return on an invoice that sold nothing", request({customBack}, std::nullopt),
       "A custom entry can only be returned on the invoice that sold it."},
      {"the same in return mode", inStage(request({customBack}, std::nullopt), "return"),
       "A custom entry can only be returned on the invoice that sold it."},
      {"a line past the amount limit", request({line(tea_, 1e9, 1e12)}, "PAID"),
       "A line total must be at most 1000000000000."},
      {"a custom line past it", request({customEntry("Land", 2, 6e11)}, "PAID"),
       "A line total must be at most 1000000000000."},
      {"lines that together pass it", request({customEntry("Plot A", 1, 6e11), customEntry("Plot B", 1, 6e11)}, "PAID"),
       "The bill total must be at most 1000000000000."},
      {"a fixed discount above the bill", withDiscount(request({line(tea_, 1, 100)}, "PAID"), 100.01),
       "The discount is more than the bill."},
      {"partial paying the whole bill", withPayment(request({line(tea_, 1, 100)}, "PARTIAL"), 100),
       "A partial payment must be more than 0 and less than the invoice total."},
      {"partial paying more than the bill", withPayment(request({line(tea_, 1, 100)}, "PARTIAL"), 150),
       "A partial payment must be more than 0 and less than the invoice total."},
      {"partial paying nothing", request({line(tea_, 1, 100)}, "PARTIAL"),
       "A partial payment must be more than 0 and less than the invoice total."},
  };
  const std::int64_t before = writtenRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int status = 0;
    EXPECT_EQ(refusal([&] { invoices().saveInvoice(c.request); }, &status), c.message);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(writtenRows(), before);
  }

  // What is stored agrees: the status follows the money when no label says
  // otherwise, and a fixed discount may take the bill to nothing.
  struct Stored {
    const char* why;
    SaveRequest request;
    const char* status;
    double paid;
  };
  const Stored accepted[] = {
      {"no label, nothing paid", request({line(tea_, 1, 100)}, std::nullopt), "unpaid", 0},
      {"no label, part paid", withPayment(request({line(tea_, 1, 100)}, std::nullopt), 40), "partial", 40},
      {"no label, paid in full", withPayment(request({line(tea_, 1, 100)}, std::nullopt), 100), "paid", 100},
      {"partial strictly between", withPayment(request({line(tea_, 1, 100)}, "PARTIAL"), 99.99), "partial", 99.99},
      {"a discount of the whole bill", withDiscount(request({line(tea_, 1, 100)}, "PAID"), 100), "paid", 0},
  };
  for (const Stored& s : accepted) {
    SCOPED_TRACE(s.why);
    const SaveResult saved = invoices().saveInvoice(s.request);
    EXPECT_EQ(saved.status, s.status);
    EXPECT_DOUBLE_EQ(saved.paidAmount, s.paid);
    EXPECT_DOUBLE_EQ(saved.balanceAmount, roundCents(saved.figures.netTotal - s.paid));
  }
}

// Custom entries have no SKU to count: a return of them is held to the money
// the invoice took for them, less what came back before.
TEST_F(SaveRulesTest, ACustomReturnIsHeldToWhatTheInvoiceSoldAsCustomEntries) {
  const SaveResult sold =
      invoices().saveInvoice(request({customEntry("Ironing", 2, 15), line(tea_, 1, 500)}, "PAID"));
  CartLine twenty = customEntry("Ironing", -1, 20);
  twenty.isReturn = true;
  EXPECT_DOUBLE_EQ(returnOn(sold, {twenty}).figures.netTotal, 510);
  CartLine fifteen = customEntry("Ironing", -1, 15);
  fifteen.isReturn = true;
  const std::int64_t before = writtenRows();
  EXPECT_EQ(refusal([&] { returnOn(sold, {fifteen}); }),
            "Only Rs 10.00 of custom entries can be returned on this invoice.");
  EXPECT_EQ(writtenRows(), before);
  fifteen.price = 10;
  EXPECT_DOUBLE_EQ(returnOn(sold, {fifteen}).figures.netTotal, 500);
}

TEST_F(SaveRulesTest, StockIsCheckedAgainInsideTheSave) {
  // Two counters filled their carts while 10 were on hand; both save at once.
  std::vector<std::string> answers(2);
  {
    std::vector<std::thread> counters;
    for (int i = 0; i < 2; ++i) {
      counters.emplace_back([&, i] {
        answers[i] = refusal([&] { InvoiceService(db()).saveInvoice(request({line(tea_, 10, 100)}, "PAID")); });
      });
    }
    for (std::thread& t : counters) t.join();
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_THAT(answers, ElementsAre("(no refusal)", "Only 0 of Tea in stock."));
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
  EXPECT_DOUBLE_EQ(onHandAt(tea_, kMain), 0);

  // An edit counts what it gives back first: 4 held of 10 leaves 6, and the
  // held invoice may take all 10.
  const SaveResult held = invoices().saveInvoice(request({line(sugar_, 4, 50)}, "HOLD"));
  SaveRequest edit = request({line(sugar_, 11, 50)}, "HOLD");
  edit.editingInvoiceId = held.id;
  const std::int64_t before = writtenRows();
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(edit); }), "Only 10 of Sugar in stock.");
  EXPECT_EQ(writtenRows(), before);
  EXPECT_DOUBLE_EQ(onHandAt(sugar_, kMain), 6);
  edit.cart[0].qty = 10;
  invoices().saveInvoice(edit);
  EXPECT_DOUBLE_EQ(onHandAt(sugar_, kMain), 0);
  // Stock at another branch does not count.
  receive(tea_, 5, kNorth);
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(request({line(tea_, 1, 100)}, "PAID")); }),
            "Only 0 of Tea in stock.");

  // Not checked: a quotation (it takes nothing), a return (it brings back),
  // a service (it has no stock).
  EXPECT_EQ(invoices().saveInvoice(request({line(tea_, 50, 100)}, "QUOTATION")).status, "quotation");
  const auto sale = invoices().openInvoice("MB00001");
  ASSERT_TRUE(sale);
  SaveRequest back = request(cartOf(*sale), std::nullopt);
  back.cart.push_back(returned(tea_, 2, 100));
  back.editingInvoiceId = sale->id;
  back.returnStage = "return";
  invoices().saveInvoice(back);
  EXPECT_DOUBLE_EQ(onHandAt(tea_, kMain), 2);
  db().execute("UPDATE products SET type = 'service' WHERE id = ?1", {teaProduct_});
  invoices().saveInvoice(request({line(tea_, 7, 100)}, "PAID"));
  EXPECT_DOUBLE_EQ(onHandAt(tea_, kMain), -5);
}

// One save runs at a time for the whole program. Another waits for it (a
// save takes milliseconds) and is refused only when it waited 2 s in vain.
TEST_F(SaveRulesTest, ASaveWaitsItsTurnAndIsRefusedOnlyAfterTwoSeconds) {
  const auto holdFor = [](std::chrono::milliseconds span, std::promise<void>& taken) {
    return std::thread([span, &taken] {
      InvoiceService::SaveLock running;
      taken.set_value();
      std::this_thread::sleep_for(span);
    });
  };
  std::promise<void> shortTaken;
  std::thread shortSave = holdFor(std::chrono::milliseconds(300), shortTaken);
  shortTaken.get_future().wait();
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(request({line(tea_, 1, 10)}, "PAID")); }), "(no refusal)");
  shortSave.join();
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);

  std::promise<void> longTaken;
  std::thread longSave = holdFor(std::chrono::milliseconds(2600), longTaken);
  longTaken.get_future().wait();
  int status = 0;
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(request({line(tea_, 1, 10)}, "PAID")); }, &status),
            "A save is already running.");
  EXPECT_EQ(status, 409);
  longSave.join();
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
}

}  // namespace
}  // namespace tradevane::sales
