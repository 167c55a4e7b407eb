/*
 * Drives the invoice service through saves, edits, returns, lookups, listings, customers and
 * packages, then checks both the returned results and the rows left in the database. A typical
 * test builds a request, saves it, reopens the invoice, turns the opened lines back into a cart
 * and saves again with editingInvoiceId set, so what one call stores is the input of the next.
 * Stock is judged twice, by the ledger rows written for an invoice and by the on-hand figure they
 * add up to. Expected numbers such as MB00001 and on-hand figures such as 8 of 10 depend on the
 * order of saves within a test, so an inserted save shifts the values after it.
 */
#include "core/sales/invoice_service.h"

#include <gmock/gmock.h>
#include <functional>
#include <gtest/gtest.h>

#include "ipc/router.h"
#include "sales_fixture.h"

namespace tradevane::sales {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Turns a refused call into a string to compare: the CommandError's message, or "(no refusal)"
// when the action returned normally. Any other exception type passes through and fails the test.
std::string refusal(const std::function<void()>& run, int* status = nullptr) {
  try {
    run();
  } catch (const ipc::CommandError& e) {
    // Written on a refusal alone, so callers start it at 0 and a save that went through leaves it
    // there.
    if (status) *status = e.status();
    return e.what();
  }
  return "(no refusal)";
}

// Covers three kinds of stored line in one sale: catalogue products with a SKU, a custom entry
// without one, and the bill discount and bill tax, which are stored as lines of their own. The tea
// line is 2 x 100 = 200, less 10 % = 180, plus 5 % = 189, which is where the first figure of the
// sum below comes from.
TEST_F(SalesTest, NewSaleStoresHeaderLinesBillLinesAndLedgerRows) {
  SaveRequest r = request({line(tea_, 2, 100, 5, 10), line(sugar_, 1, 50), customEntry("Gift wrap", 1, 30)}, "PAID");
  r.discount = 10;
  r.discountType = "%";
  r.finalTax = 16;
  r.isDelivery = true;
  r.deliveryDate = "2026-03-05";
  const SaveResult saved = invoices().saveInvoice(r);

  // 189 + 50 + 30 = 269; less 10 % = 242.1; plus 16 % tax = 280.836.
  EXPECT_EQ(saved.invoiceNumber, "MB00001");
  EXPECT_EQ(saved.status, "paid");
  EXPECT_DOUBLE_EQ(saved.figures.grossTotal, 269);
  EXPECT_DOUBLE_EQ(saved.figures.netTotal, 280.84);
  EXPECT_DOUBLE_EQ(saved.paidAmount, 280.84);
  EXPECT_DOUBLE_EQ(saved.balanceAmount, 0);

  // Reads the header from the table instead of trusting the returned result, so a figure that was
  // computed correctly but stored differently shows up here.
  auto head = db().prepare(
      "SELECT invoice_no, status, total_amount, paid_amount, balance_amount, customer_id, branch_id, invoice_date,"
      " is_delivery, delivery_date, length(uuid) FROM invoices WHERE id = ?1");
  head.bindValues(saved.id);
  ASSERT_TRUE(head.step());
  EXPECT_EQ(head.getText(0), "MB00001");
  EXPECT_EQ(head.getText(1), "paid");
  EXPECT_DOUBLE_EQ(head.getDouble(2), 280.84);
  EXPECT_DOUBLE_EQ(head.getDouble(3), 280.84);
  EXPECT_DOUBLE_EQ(head.getDouble(4), 0);
  EXPECT_TRUE(head.isNull(5));  // walk-in
  EXPECT_EQ(head.getInt(6), kMain);
  // The day is pinned while the time of day may be anything, so the match holds whenever the test
  // runs. The format still has to have milliseconds and a closing Z.
  EXPECT_THAT(head.getText(7), ::testing::MatchesRegex("2026-03-01T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z"));
  EXPECT_EQ(head.getInt(8), 1);
  EXPECT_EQ(head.getText(9), "2026-03-05");
  EXPECT_EQ(head.getInt(10), 36);

  // Each stored line is flattened to one string, so a mismatch shows the whole line at once.
  // typeof(product_id) tells the kinds apart: integer for a catalogue product, text for a custom
  // entry, null for a bill line.
  std::vector<std::string> items;
  auto st = db().prepare(
      "SELECT typeof(product_id), product_name, quantity, unit_price, cost_price, tax_val, discount_val, total,"
      " COALESCE(attributes, '-'), substr(product_id, 1, 7), substr(variant_id, 1, 4) FROM invoice_items"
      " WHERE invoice_id = ?1 ORDER BY id");
  st.bindValues(saved.id);
  while (st.step()) {
    char row[256];
    // %g drops trailing zeros and keeps six significant digits, enough for amounts of this size;
    // larger ones would be rounded in the text and could hide a difference.
    std::snprintf(row, sizeof row, "%s %s q%g p%g c%g t%g d%g =%g %s", st.getText(0).c_str(), st.getText(1).c_str(),
                  st.getDouble(2), st.getDouble(3), st.getDouble(4), st.getDouble(5), st.getDouble(6), st.getDouble(7),
                  st.getText(8).c_str());
    items.push_back(row);
    // A custom entry gets text ids in place of catalogue ids. Just their prefixes are compared;
    // the rest of the id is left open.
    if (st.getText(1) == "Gift wrap") {
      EXPECT_EQ(st.getText(9), "CUSTOM-");
      EXPECT_EQ(st.getText(10), "VAR-");
    }
  }
  // The stored total is quantity x price before the line's own tax and discount: tea shows 200,
  // not 189, with t5 and d10 beside it. Adding up the totals therefore does not give the header's
  // net total. The bill lines hold amounts worked out on the taxed figures: 10 % of 269 is 26.9,
  // and 16 % of 242.1 is 38.736, rounded to 38.74. Their attributes keep the entered values, which
  // reopening needs.
  EXPECT_THAT(items, ElementsAre("integer Tea q2 p100 c6 t5 d10 =200 -", "integer Sugar q1 p50 c6 t0 d0 =50 -",
                                 "text Gift wrap q1 p30 c0 t0 d0 =30 -",
                                 "null Bill discount q1 p-26.9 c0 t0 d0 =-26.9 {\"kind\":\"bill_discount\",\"type\":\"%\",\"value\":10.0}",
                                 "null Bill tax q1 p38.74 c0 t0 d0 =38.74 {\"kind\":\"bill_tax\",\"value\":16.0}"));

  // The custom entry and the bill lines have no ledger row, since they have no stock to move.
  EXPECT_THAT(ledgerOf(saved.id), ElementsAre("tea out -2 sale b1 [Invoice: MB00001] c6 u1",
                                              "sugar out -1 sale b1 [Invoice: MB00001] c6 u1"));
  // The result reports the new on-hand of the SKUs the save moved, in cart order: 10 - 2 = 8 tea,
  // then 10 - 1 = 9 sugar. The size is asserted first because the lines below index into it.
  ASSERT_EQ(saved.onHand.size(), 2u);
  EXPECT_EQ(saved.onHand[0].skuId, tea_);
  EXPECT_EQ(saved.onHand[0].branchId, kMain);
  EXPECT_DOUBLE_EQ(saved.onHand[0].onHand, 8);
  EXPECT_DOUBLE_EQ(saved.onHand[1].onHand, 9);
}

// A saved invoice leaves one access-log row naming it, written in the same
// transaction.
TEST_F(SalesTest, EachSaveWritesOneAccessLogRow) {
  // The query filters by action and table, not by invoice, so the second step finding nothing
  // proves there is a single such row in the whole log.
  const SaveResult saved = invoices().saveInvoice(request({line(tea_, 1, 100)}, "PAID"));
  auto row = db().prepare("SELECT record_id, json_extract(payload, '$.invoice_no') FROM audit_logs "
                          "WHERE action = 'Invoice saved' AND table_name = 'invoices'");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.getInt(0), saved.id);
  EXPECT_EQ(row.getText(1), saved.invoiceNumber);
  EXPECT_FALSE(row.step());
}

// Round trip of a held cart: save, open, send back what was opened, and expect the same total. It
// would drift if a bill field were lost on opening or a bill line came back as an ordinary cart
// line.
TEST_F(SalesTest, HeldInvoiceKeepsPaymentAndReopensToTheSameTotal) {
  SaveRequest r = request({line(tea_, 2, 100, 5, 10)}, "HOLD");
  r.payment = 50;
  r.discount = 5;
  r.discountType = "Rs";
  r.finalTax = 10;
  const SaveResult held = invoices().saveInvoice(r);
  // 189 - 5 = 184; + 18.4 tax = 202.4.
  EXPECT_EQ(held.status, "hold");
  EXPECT_DOUBLE_EQ(held.figures.netTotal, 202.4);
  EXPECT_DOUBLE_EQ(held.paidAmount, 50);
  EXPECT_DOUBLE_EQ(held.balanceAmount, 152.4);
  // A held cart moves stock like a sale.
  EXPECT_THAT(ledgerOf(held.id), ElementsAre("tea out -2 sale b1 [Invoice: MB00001] c6 u1"));

  const auto opened = invoices().openInvoice(std::to_string(held.id));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->status, "hold");
  EXPECT_EQ(opened->billDate, "2026-03-01");
  EXPECT_DOUBLE_EQ(opened->discount, 5);
  EXPECT_EQ(opened->discountType, "Rs");
  EXPECT_DOUBLE_EQ(opened->finalTax, 10);
  ASSERT_EQ(opened->lines.size(), 1u);  // the bill lines are folded back
  EXPECT_DOUBLE_EQ(opened->lines[0].tax, 5);
  EXPECT_DOUBLE_EQ(opened->lines[0].discount, 10);
  EXPECT_DOUBLE_EQ(opened->lines[0].costPrice, 6);
  // What is on hand now, with this invoice's own 2 already taken off: 10 - 2 = 8. The held
  // quantity is not added back in the opened line.
  EXPECT_EQ(opened->lines[0].maxStock, 8);

  // Saved without a label, an invoice on hold stays on hold, even though 50 paid of 202.4 would
  // make a new unlabelled invoice partial.
  SaveRequest again = request(cartOf(*opened), std::nullopt);
  again.editingInvoiceId = held.id;
  again.payment = opened->paidAmount;
  again.discount = opened->discount;
  again.discountType = opened->discountType;
  again.finalTax = opened->finalTax;
  const SaveResult resaved = invoices().saveInvoice(again);
  EXPECT_EQ(resaved.status, "hold");
  EXPECT_DOUBLE_EQ(resaved.figures.netTotal, 202.4);
  // One product line, the discount line and the tax line. A normal re-save replaces the stored
  // lines; had it appended them, there would be 6.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = ?1", {held.id}), 3);
  // Still 8 and not 6, because the first 2 are given back before the re-save takes 2 again.
  EXPECT_DOUBLE_EQ(onHandAt(tea_, kMain), 8);
}

// The ledger is corrected by adding rows, not by changing old ones: the original out stays, an
// edit_reverse row cancels it, and the new lines follow. For tea that is 10 - 3 + 3 - 1 = 9.
TEST_F(SalesTest, EditReversesWhatWasWrittenInTheInvoicesOwnBranch) {
  receive(tea_, 10, kNorth);
  const SaveResult held = invoices().saveInvoice(request({line(tea_, 3, 100)}, "HOLD"));
  // Re-saved while another branch is active: the invoice and its stock stay at Main.
  SaveRequest edit = request({line(tea_, 1, 100), line(sugar_, 2, 50)}, "PAID", kNorth);
  // This id makes the save an edit. The branch in the request then no longer decides where stock
  // moves; the branch stored on the invoice does.
  edit.editingInvoiceId = held.id;
  const SaveResult paid = invoices().saveInvoice(edit);

  EXPECT_EQ(paid.invoiceNumber, "MB00001");
  EXPECT_EQ(paid.status, "paid");
  EXPECT_DOUBLE_EQ(paid.figures.netTotal, 200);
  // Order matters here: the reversal has to come before the new sale rows. It carries cost 0,
  // unlike the sale rows, which carry the product's cost of 6.
  EXPECT_THAT(ledgerOf(held.id), ElementsAre("tea out -3 sale b1 [Invoice: MB00001] c6 u1",
                                             "tea in 3 edit_reverse b1 [Edit Reverse: MB00001] c0 u1",
                                             "tea out -1 sale b1 [Invoice: MB00001] c6 u1",
                                             "sugar out -2 sale b1 [Invoice: MB00001] c6 u1"));
  EXPECT_DOUBLE_EQ(onHandAt(tea_, kMain), 9);
  EXPECT_DOUBLE_EQ(onHandAt(sugar_, kMain), 8);
  // North had its own 10 tea and keeps them. Had the edit followed the request's branch, this
  // figure or the one for Main would be off.
  EXPECT_DOUBLE_EQ(onHandAt(tea_, kNorth), 10);
  EXPECT_EQ(count("SELECT branch_id FROM invoices WHERE id = ?1", {held.id}), kMain);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = ?1", {held.id}), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
}

// A paid invoice is closed to normal edits but open to return mode, which leaves the stored lines
// and their ledger rows alone and adds the new ones behind them.
TEST_F(SalesTest, ReturnAndReplacementOnAPaidInvoiceAppendOnlyTheirLines) {
  const SaveResult sold = invoices().saveInvoice(request({line(tea_, 3, 100)}, "PAID"));
  const auto opened = invoices().openInvoice("MB00001");
  ASSERT_TRUE(opened);

  // Saved in normal mode, a paid invoice is refused and untouched.
  SaveRequest normal = request(cartOf(*opened), std::nullopt);
  normal.editingInvoiceId = sold.id;
  // Taken before the refused save, so that an edit which reversed stock first and was refused
  // afterwards would be caught.
  const std::int64_t rowsBefore = ledgerRows();
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(normal); }),
            "A paid invoice can only be changed by a return or replacement.");
  EXPECT_EQ(ledgerRows(), rowsBefore);

  // The cart holds the opened line again plus the two new ones, yet 3 lines are stored afterwards
  // and not 4: the line that came from the invoice is recognised and not written twice.
  std::vector<CartLine> cart = cartOf(*opened);
  cart.push_back(returned(tea_, 1, 100));
  cart.push_back(replacement(sugar_, 1, 50));
  SaveRequest back = request(cart, std::nullopt);
  back.editingInvoiceId = sold.id;
  back.returnStage = "replace";
  const SaveResult exchanged = invoices().saveInvoice(back);
  EXPECT_EQ(exchanged.status, "paid");
  EXPECT_DOUBLE_EQ(exchanged.figures.netTotal, 250);  // 300 - 100 + 50
  EXPECT_DOUBLE_EQ(exchanged.paidAmount, 250);
  EXPECT_DOUBLE_EQ(exchanged.balanceAmount, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = ?1", {sold.id}), 3);
  // A return is stored with negative quantity and total, so summing the invoice's lines nets it
  // off without special handling.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = ?1 AND quantity = -1 AND total = -100",
                  {sold.id}),
            1);
  // No edit_reverse row appears, since nothing is undone. Both the return and the replacement are
  // booked as adjustment, which keeps them apart from the original sale.
  EXPECT_THAT(ledgerOf(sold.id), ElementsAre("tea out -3 sale b1 [Invoice: MB00001] c6 u1",
                                             "tea in 1 adjustment b1 [Invoice: MB00001] c6 u1",
                                             "sugar out -1 adjustment b1 [Invoice: MB00001] c6 u1"));

  // A second return adds only its own line, up to what is left: 3 sold, 1 back.
  const auto reopened = invoices().openInvoice(std::to_string(sold.id));
  ASSERT_TRUE(reopened);
  std::vector<CartLine> second = cartOf(*reopened);
  second.push_back(returned(tea_, 2, 100));
  SaveRequest more = request(second, std::nullopt);
  more.editingInvoiceId = sold.id;
  more.returnStage = "return";
  // The reopened cart already nets to 300 - 100 + 50 = 250; returning 2 more tea at 100 leaves 50.
  EXPECT_DOUBLE_EQ(invoices().saveInvoice(more).figures.netTotal, 50);
  // Sold 3, returned 1 and then 2, so the shelf is back at 10.
  EXPECT_DOUBLE_EQ(onHandAt(tea_, kMain), 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = ?1", {sold.id}), 4);
}

// The limit for a SKU is what the invoice sold less what came back before, counted over the stored
// lines and the whole request together.
TEST_F(SalesTest, ReturnCannotExceedWhatWasSoldLessEarlierReturns) {
  const SaveResult sold = invoices().saveInvoice(request({line(tea_, 2, 100), line(sugar_, 1, 50)}, "PAID"));
  // Sends the return lines alone, without the lines already on the invoice. The limit must
  // therefore come from the stored invoice, not from whatever the caller says was sold.
  auto attempt = [&](std::vector<CartLine> extra) {
    SaveRequest r = request(extra, std::nullopt);
    r.editingInvoiceId = sold.id;
    r.returnStage = "return";
    return invoices().saveInvoice(r);
  };
  const std::int64_t rowsBefore = ledgerRows();
  EXPECT_EQ(refusal([&] { attempt({returned(tea_, 3, 100)}); }), "Only 2 of Tea can be returned on this invoice.");
  // Two lines of the same SKU count together.
  EXPECT_EQ(refusal([&] { attempt({returned(tea_, 1, 100), returned(tea_, 2, 100)}); }),
            "Only 2 of Tea can be returned on this invoice.");
  // Neither refusal may leave a ledger row or an item behind, including the second one, whose
  // first line was acceptable by itself.
  EXPECT_EQ(ledgerRows(), rowsBefore);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items"), 2);

  attempt({returned(tea_, 2, 100)});
  EXPECT_EQ(refusal([&] { attempt({returned(tea_, 1, 100)}); }), "Only 0 of Tea can be returned on this invoice.");
  // An unpaid invoice with a return, re-saved in normal mode: the stored
  // return comes back negative and unmarked, and still counts against the sale.
  const SaveResult open = invoices().saveInvoice(request({line(sugar_, 2, 50)}, "UNPAID"));
  // The request holds just the return, yet the net total is 2 x 50 - 50 = 50: in return mode the
  // stored lines count towards the bill as well.
  SaveRequest back = request({returned(sugar_, 1, 50)}, "UNPAID");
  back.editingInvoiceId = open.id;
  back.returnStage = "return";
  EXPECT_DOUBLE_EQ(invoices().saveInvoice(back).figures.netTotal, 50);
  SaveRequest resave = request(cartOf(*invoices().openInvoice(std::to_string(open.id))), "UNPAID");
  resave.editingInvoiceId = open.id;
  EXPECT_DOUBLE_EQ(invoices().saveInvoice(resave).figures.netTotal, 50);
  EXPECT_DOUBLE_EQ(onHandAt(sugar_, kMain), 9 - 1);  // 1 sold on the first invoice, 1 kept here
  // Index 1 is the stored return, after the sold line. The limit reads 2 and not 1 because a
  // normal re-save replaces the earlier return of 1 instead of adding to it, so 3 is measured
  // against the full 2 sold.
  resave.cart[1].qty = -3;
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(resave); }), "Only 2 of Sugar can be returned on this invoice.");

  // A new invoice sold nothing yet, so it takes no return.
  SaveRequest fresh = request({returned(sugar_, 1, 50)}, std::nullopt);
  fresh.returnStage = "return";
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(fresh); }), "Only 0 of Sugar can be returned on this invoice.");
}

// A quotation takes an invoice number and a balance but no money and no stock, so turning it into
// a sale has no ledger rows to reverse.
TEST_F(SalesTest, QuotationMovesNoStockUntilSavedAsASale) {
  const SaveResult quote = invoices().saveInvoice(request({line(tea_, 2, 100)}, "QUOTATION"));
  EXPECT_EQ(quote.status, "quotation");
  EXPECT_DOUBLE_EQ(quote.paidAmount, 0);
  EXPECT_DOUBLE_EQ(quote.balanceAmount, 200);
  EXPECT_TRUE(ledgerOf(quote.id).empty());
  // On-hand is reported for SKUs that were moved, and a quotation moves none.
  EXPECT_TRUE(quote.onHand.empty());

  const auto opened = invoices().openInvoice("MB00001");
  ASSERT_TRUE(opened);
  SaveRequest sale = request(cartOf(*opened), "PAID");
  sale.editingInvoiceId = quote.id;
  const SaveResult paid = invoices().saveInvoice(sale);
  // Nothing was written before, so nothing is reversed.
  EXPECT_THAT(ledgerOf(quote.id), ElementsAre("tea out -2 sale b1 [Invoice: MB00001] c6 u1"));
  ASSERT_EQ(paid.onHand.size(), 1u);
  EXPECT_DOUBLE_EQ(paid.onHand[0].onHand, 8);

  // A held cart turned into a quotation gives its stock back and takes none.
  const SaveResult held = invoices().saveInvoice(request({line(sugar_, 3, 50)}, "HOLD"));
  // The quantity differs from the held one on purpose: reversing 3 gives 10 on hand, while a
  // mistaken take of the quoted 4 would show as 6.
  SaveRequest requote = request({line(sugar_, 4, 50)}, "QUOTATION");
  requote.editingInvoiceId = held.id;
  invoices().saveInvoice(requote);
  EXPECT_THAT(ledgerOf(held.id), ElementsAre("sugar out -3 sale b1 [Invoice: MB00002] c6 u1",
                                             "sugar in 3 edit_reverse b1 [Edit Reverse: MB00002] c0 u1"));
  EXPECT_DOUBLE_EQ(onHandAt(sugar_, kMain), 10);
}

// Two ways to fail, one refused by the service's own rules and one raised by the database in the
// middle of writing. Both must leave the tables as they were before the call.
TEST_F(SalesTest, ASaveThatFailsPartWayLeavesNothing) {
  const std::int64_t rowsBefore = ledgerRows();
  int status = 0;
  // Two good lines come before the unknown SKU, so rows written for them ahead of the failure
  // would show in the counts below.
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(request({line(tea_, 1, 10), line(sugar_, 1, 10), line(9999, 1, 10)}, "PAID")); },
                    &status),
            "Unknown SKU id 9999.");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items"), 0);
  EXPECT_EQ(ledgerRows(), rowsBefore);

  // A failure after the header, the reversal and some lines were written:
  // the edit is undone as a whole.
  const SaveResult held = invoices().saveInvoice(request({line(tea_, 2, 10)}, "HOLD"));
  // The trigger is created after the held sale, which has no sugar, and fires on sugar alone; the
  // reversal and the new tea line get through before it aborts. The id is joined into the text
  // because SQLite allows no bound parameters inside a trigger.
  db().execute(
      "CREATE TRIGGER refuse_sugar BEFORE INSERT ON stock_transactions WHEN NEW.sku_id = " + std::to_string(sugar_) +
      " BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  SaveRequest edit = request({line(tea_, 5, 10), line(sugar_, 1, 10)}, "PAID");
  edit.editingInvoiceId = held.id;
  // The helper catches CommandError, so this also shows that a database error raised during a save
  // reaches the caller as one.
  EXPECT_THAT(refusal([&] { invoices().saveInvoice(edit); }), HasSubstr("disk trouble"));
  // The held line of 2 must be back in place, not the edited 5, and the ledger must show neither
  // the reversal nor the new sale.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = ?1 AND quantity = 2", {held.id}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items"), 1);
  EXPECT_THAT(ledgerOf(held.id), ElementsAre("tea out -2 sale b1 [Invoice: MB00001] c6 u1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE status = 'hold'"), 1);
}

// A cart line must either name a SKU that belongs to its product or be a custom entry. The two
// refusals cover a product with no SKU at all and a SKU paired with another product's id.
TEST_F(SalesTest, ProductWithoutSkuAndCustomEntries) {
  db().execute("INSERT INTO products (id, name, type) VALUES (900, 'Loose item', 'stockable')");
  CartLine bare;
  bare.productId = 900;
  bare.qty = 1;
  bare.price = 5;
  EXPECT_EQ(refusal([&] { invoices().saveInvoice(request({bare}, "PAID")); }),
            "This product has no SKU to sell; add one in the catalogue first.");
  CartLine wrongOwner = line(sugar_, 1, 5);
  wrongOwner.productId = teaProduct_;
  EXPECT_THAT(refusal([&] { invoices().saveInvoice(request({wrongOwner}, "PAID")); }), HasSubstr("is not a SKU of product"));

  const std::int64_t rowsBefore = ledgerRows();
  const SaveResult saved = invoices().saveInvoice(request({customEntry("Ironing", 2, 15)}, "PAID"));
  EXPECT_DOUBLE_EQ(saved.figures.netTotal, 30);
  EXPECT_EQ(ledgerRows(), rowsBefore);
  const auto opened = invoices().openInvoice(saved.invoiceNumber);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->lines.size(), 1u);
  EXPECT_TRUE(opened->lines[0].custom);
  // The text ids stored for a custom entry are not handed out on opening: product, SKU and stock
  // limit come back empty and the custom flag tells what the line is.
  EXPECT_FALSE(opened->lines[0].productId);
  EXPECT_FALSE(opened->lines[0].skuId);
  EXPECT_FALSE(opened->lines[0].maxStock);
  EXPECT_EQ(opened->lines[0].name, "Ironing");
}

// Rows are inserted directly so that ids and numbers are known beforehand. Ten of them take the
// sequence from MB00009 to MB00010, where the digit count of the number proper changes.
TEST_F(SalesTest, OpenByIdOrNumberAndNavigatePastNine) {
  for (int i = 1; i <= 10; ++i) {
    db().execute("INSERT INTO invoices (id, invoice_no, invoice_date, branch_id, status) VALUES (?1, ?2, ?3, 1, 'paid')",
                 {std::int64_t{i}, "MB" + std::string(i < 10 ? "0000" : "000") + std::to_string(i),
                  std::string("2026-03-01T10:00:00.000Z")});
  }
  // Its number is plain digits and no invoice has id 77, so looking up "77" has to fall back from
  // id to number.
  db().execute("INSERT INTO invoices (id, invoice_no, invoice_date) VALUES (11, '77', '2026-03-02T10:00:00.000Z')");

  EXPECT_EQ(invoices().openInvoice("MB00004")->id, 4);
  EXPECT_EQ(invoices().openInvoice("4")->invoiceNumber, "MB00004");
  // Digits are an id first, a number only when no invoice has that id.
  EXPECT_EQ(invoices().openInvoice("77")->id, 11);
  EXPECT_FALSE(invoices().openInvoice("MB99999"));
  EXPECT_FALSE(invoices().openInvoice(""));
  const auto walkIn = invoices().openInvoice("1");
  EXPECT_EQ(walkIn->customer.name, "Walking Customer");
  EXPECT_FALSE(walkIn->customer.id);

  EXPECT_EQ(invoices().navigateInvoice("MB00009", "next")->invoiceNumber, "MB00010");
  EXPECT_EQ(invoices().navigateInvoice("MB00010", "prev")->invoiceNumber, "MB00009");
  // The two ends differ: going back from the first invoice stays on it, while going forward from
  // the last gives nothing. Invoice 11 is not offered after MB00010, although its id is higher.
  EXPECT_EQ(invoices().navigateInvoice("MB00001", "prev")->invoiceNumber, "MB00001");
  EXPECT_FALSE(invoices().navigateInvoice("MB00010", "next"));
  EXPECT_FALSE(invoices().navigateInvoice("NO-Branch", "next"));
  EXPECT_FALSE(invoices().navigateInvoice("", "prev"));

  // Both branches preview 12, though the highest MB number is 10 and there is no BR invoice yet:
  // the number runs across branches and just the prefix belongs to the branch.
  EXPECT_EQ(invoices().previewNumber(kMain), "MB00012");
  EXPECT_EQ(invoices().previewNumber(kSouth), "BR00012");
  // South needs stock of its own first, as a sale is checked against the branch it is made in. The
  // save then has to use the number that was previewed.
  receive(tea_, 1, kSouth);
  EXPECT_EQ(invoices().saveInvoice(request({line(tea_, 1, 10)}, "PAID", kSouth)).invoiceNumber, "BR00012");
}

TEST_F(SalesTest, ListFiltersAndPagesNewestFirst) {
  db().execute("INSERT INTO users (id, name) VALUES (60, 'Ayesha Khan'), (61, 'Bilal')");
  struct Row {
    Id branch;
    const char* date;
    const char* status;
    std::optional<Id> customer;
  };
  // Ids are handed out from 1 in date order, so newest first reads 5 to 1. Dates, branches,
  // statuses and customers are mixed so that each filter below picks a different set.
  const Row rows[] = {{kMain, "2026-03-01T09:00:00.000Z", "paid", 60},
                      {kMain, "2026-03-02T23:59:59.999Z", "hold", std::nullopt},
                      {kNorth, "2026-03-03T08:00:00.000Z", "paid", 61},
                      {kMain, "2026-03-04T08:00:00.000Z", "unpaid", 60},
                      {kMain, "2026-03-05T08:00:00.000Z", "paid", std::nullopt}};
  Id id = 0;
  for (const Row& r : rows) {
    ++id;
    db().execute(
        "INSERT INTO invoices (id, invoice_no, branch_id, invoice_date, status, customer_id, total_amount)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 100)",
        {id, (r.branch == kMain ? "MB0000" : "NB0000") + std::to_string(id), r.branch, std::string(r.date),
         std::string(r.status), r.customer ? db::Value(*r.customer) : db::Value(nullptr)});
  }
  // Profit: 2 x (30 - 20) - 1 x (10 - 0); a bill tax line is not profit.
  db().execute(
      "INSERT INTO invoice_items (invoice_id, product_id, variant_id, quantity, unit_price, cost_price, total, attributes)"
      " VALUES (1, 1, 1, 2, 30, 20, 60, NULL), (1, NULL, NULL, 1, -10, 0, -10, '{\"kind\":\"bill_discount\",\"type\":\"Rs\",\"value\":10}'),"
      " (1, NULL, NULL, 1, 5, 0, 5, '{\"kind\":\"bill_tax\",\"value\":10}')");

  // Reduces a listing to its ids in the order returned, so one comparison checks both the filter
  // and the sorting.
  auto ids = [&](InvoiceFilter f) {
    std::vector<Id> out;
    for (const InvoiceRow& r : invoices().listInvoices(f).rows) out.push_back(r.id);
    return out;
  };
  InvoiceFilter all;
  EXPECT_THAT(ids(all), ElementsAre(5, 4, 3, 2, 1));
  InvoiceFilter f;
  f.branchId = kMain;
  EXPECT_THAT(ids(f), ElementsAre(5, 4, 2, 1));
  f = {};
  f.from = "2026-03-02";
  // The end day is included in full: invoice 4 is dated 08:00 on 4 March and would be lost if its
  // timestamp were compared with the bare date.
  f.to = "2026-03-04";
  EXPECT_THAT(ids(f), ElementsAre(4, 3, 2));
  f = {};
  // The filter is given in capitals and the stored status is lower case, so the match must ignore
  // case.
  f.status = "PAID";
  EXPECT_THAT(ids(f), ElementsAre(5, 3, 1));
  f = {};
  f.customer = "ayesha";
  EXPECT_THAT(ids(f), ElementsAre(4, 1));
  f = {};
  f.number = "NB";
  EXPECT_THAT(ids(f), ElementsAre(3));
  f = {};
  f.customer = "%";  // a wildcard is a character to find, not everything
  EXPECT_TRUE(ids(f).empty());

  InvoiceFilter paged;
  paged.pageSize = 2;
  // Pages count from 0. With two rows a page, the five invoices split into 5 4, 3 2 and 1, so page
  // 1 starts at id 3, while the total still counts all five.
  paged.page = 1;
  const InvoicePage page = invoices().listInvoices(paged);
  EXPECT_EQ(page.total, 5);
  ASSERT_EQ(page.rows.size(), 2u);
  EXPECT_EQ(page.rows[0].id, 3);
  EXPECT_EQ(page.rows[0].customer_name, "Bilal");
  paged.page = 2;
  const InvoicePage last = invoices().listInvoices(paged);
  ASSERT_EQ(last.rows.size(), 1u);
  EXPECT_EQ(last.rows[0].profit, 10);
  EXPECT_EQ(last.rows[0].customer_name, "Ayesha Khan");
  // Without lines the profit is empty, not 0, so an invoice with nothing to work from can be told
  // from one that made no profit.
  EXPECT_FALSE(page.rows[0].profit);  // no lines

  InvoiceFilter bad;
  bad.pageSize = 101;
  EXPECT_EQ(refusal([&] { invoices().listInvoices(bad); }), "pageSize must be between 1 and 100.");
  bad = {};
  // Well formed but not a day in the calendar, so checking the pattern alone would let it through.
  bad.from = "2026-02-30";
  bad.to = "2026-03-01";
  EXPECT_THAT(refusal([&] { invoices().listInvoices(bad); }), HasSubstr("YYYY-MM-DD"));
}

TEST_F(SalesTest, CustomersAreAddedOnceByPhoneAndSearchedByNameOrPhone) {
  // The name is stored without its outer spaces, and the user name is built from the digits of the
  // phone number with the dash left out.
  const AddCustomerResult added = invoices().addCustomer({" Sara ", "0300-1234567", "Mall Road", kMain});
  ASSERT_TRUE(added.added);
  ASSERT_TRUE(added.customer);
  EXPECT_EQ(added.customer->name, "Sara");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1 AND username = 'u_03001234567' AND is_synced = 0"
                  " AND address_line1 = 'Mall Road'",
                  {*added.customer->id}),
            1);
  // Being a customer is this membership row, not the user row. The customer search relies on the
  // distinction, as the vendor check further down shows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_companies WHERE user_id = ?1 AND role_type = 'customer'",
                  {*added.customer->id}),
            1);

  const std::int64_t usersBefore = count("SELECT COUNT(*) FROM users");
  // The same phone under another name is not an error: the call reports that nothing was added,
  // returns no customer, and leaves the existing one unchanged in number.
  const AddCustomerResult again = invoices().addCustomer({"Sara Two", "0300-1234567", "", kMain});
  EXPECT_FALSE(again.added);
  EXPECT_FALSE(again.customer);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), usersBefore);
  EXPECT_EQ(refusal([&] { invoices().addCustomer({"  ", "1", "", kMain}); }), "Customer name is required.");

  // Two customers without a phone are both kept.
  EXPECT_TRUE(invoices().addCustomer({"Walk A", "", "", kMain}).added);
  // Twelve more customers make sure that more than 10 exist, so the result of 10 comes from the
  // limit. Their phones start with 555 and cannot match the search for Sara's.
  for (int i = 0; i < 12; ++i) invoices().addCustomer({"Bulk " + std::to_string(i), "555" + std::to_string(i), "", kMain});
  EXPECT_EQ(invoices().customers("", 10).size(), 10u);
  const auto byPhone = invoices().customers("1234567", 10);
  ASSERT_EQ(byPhone.size(), 1u);
  EXPECT_EQ(byPhone[0].name, "Sara");
  EXPECT_EQ(byPhone[0].address, "Mall Road");
  // Users that are not customers (the vendors) are not offered.
  EXPECT_TRUE(invoices().customers("Vendor", 10).empty());
  EXPECT_EQ(refusal([&] { invoices().customers("", 11); }), "limit must be between 1 and 10.");
}

TEST_F(SalesTest, PackagesKeepTheirLinesTheirBillFieldsAndGiveRealOnHand) {
  receive(tea_, 4, kNorth);
  PackageRequest p;
  p.name = "Tea party";
  p.cart = {line(tea_, 2, 100, 5, 10), customEntry("Cups", 4, 2.5)};
  p.discount = 10;
  p.finalTax = 5;
  const PackageSaved saved = invoices().savePackage(p);
  // 189 + 10 = 199, less 10 % = 179.1, plus 5 % = 188.055: the deal's total
  // is the counter's figure, bill discount and tax included.
  EXPECT_DOUBLE_EQ(saved.totalAmount, 188.06);
  const PackagePage list = invoices().packages("party", 0, 50);
  ASSERT_EQ(list.total, 1);
  EXPECT_EQ(list.rows[0].package_name, "Tea party");
  EXPECT_EQ(list.rows[0].customer_name, "Walk-in Customer");
  EXPECT_EQ(list.rows[0].customer_id, 0);
  EXPECT_DOUBLE_EQ(list.rows[0].total_amount, 188.06);
  EXPECT_THAT(*list.rows[0].notes, HasSubstr("Saved at "));

  // The branch is chosen when the package is read, not when it is saved: the same package offers 4
  // tea at North and 10 at Main.
  const PackageContents north = invoices().packageItems(saved.id, kNorth);
  EXPECT_DOUBLE_EQ(north.discount, 10);
  // The request left the discount type unset, so this also pins the default as a percentage.
  EXPECT_EQ(north.discountType, "%");
  EXPECT_DOUBLE_EQ(north.finalTax, 5);
  const auto& items = north.items;
  ASSERT_EQ(items.size(), 2u);  // the bill fields are no lines
  EXPECT_EQ(items[0].skuId, tea_);
  EXPECT_EQ(items[0].productId, teaProduct_);
  EXPECT_DOUBLE_EQ(items[0].tax, 5);
  EXPECT_DOUBLE_EQ(items[0].discount, 10);
  EXPECT_EQ(items[0].maxStock, 4);
  EXPECT_EQ(invoices().packageItems(saved.id, kMain).items[0].maxStock, 10);
  EXPECT_TRUE(items[1].custom);
  EXPECT_FALSE(items[1].maxStock);
  EXPECT_DOUBLE_EQ(items[1].total, 10);
  // Put back into a cart with its bill fields, the deal comes to its total.
  std::vector<FigureLine> back;
  // The items are fed to the same calculation the counter uses, showing that the stored lines and
  // bill fields are enough to rebuild the total without storing anything else.
  for (const PackageItem& i : items) back.push_back({i.qty, i.price, i.tax, i.discount, false, false});
  EXPECT_DOUBLE_EQ(computeFigures(back, {0, north.discount, north.discountType, north.finalTax}).netTotal, 188.06);

  // A package with a bad line, or a fixed discount above what it comes to,
  // leaves nothing behind.
  PackageRequest bad;
  bad.cart = {line(tea_, 1, 10), line(9999, 1, 10)};
  EXPECT_EQ(refusal([&] { invoices().savePackage(bad); }), "Unknown SKU id 9999.");
  PackageRequest over;
  over.cart = {line(tea_, 1, 10)};
  over.discountType = "Rs";
  // One cent above the 10 the cart comes to, the smallest step that must be refused.
  over.discount = 10.01;
  EXPECT_EQ(refusal([&] { invoices().savePackage(over); }), "The discount is more than the bill.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM packages"), 1);
  // The two lines of the first package plus one row each for its bill discount and bill tax. The
  // good line that preceded the unknown SKU is not among them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM package_items"), 4);
  EXPECT_EQ(invoices().packages("", 0, 50).rows.size(), 1u);
}

}  // namespace
}  // namespace tradevane::sales
