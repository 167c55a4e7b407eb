/*
 * Checks purchase orders from the typed figures to the stock they bring in. The first tests work
 * on the arithmetic alone; the rest use a shop database, either through PurchaseService or through
 * the router commands that pages call. An order is saved first, with its lines, supplier row and
 * reference, and receiving it later writes the stock. Refused calls are checked by comparing row
 * counts before and after, so a save or receipt has to take effect as a whole or not at all.
 * Several tests write rows with direct SQL to create states that save would refuse.
 */
#include "core/purchasing/purchase_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "common/decimal.h"
#include "core/inventory/inventory_fixture.h"
#include "core/purchasing/purchase_commands.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"
#include "support/command_failure.h"

namespace tradevane::purchasing {
namespace {

using ipc::Json;

// The shared table of cases: the entry screen's figures are tested against the same file.
TEST(PurchaseFigures, SharedTableOfCases) {
  // The path starts from the source folder set at build time, so the test does not depend on the
  // folder it is run from.
  std::ifstream file(std::string(TRADEVANE_SOURCE_DIR) + "/tests/fixtures/purchase_totals.json");
  ASSERT_TRUE(file) << "the purchase totals table is missing";
  const auto table = nlohmann::json::parse(file);
  // An empty table would let the loop pass without checking anything.
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    std::vector<LineFigures> lines;
    for (const auto& l : c.at("lines")) {
      // Quantities and costs are texts in the table, as they are when typed. value() throws if one
      // can't be parsed, so a broken entry fails the test.
      lines.push_back({parseDecimal(l.at("qty").get<std::string>()).value(),
                       parseDecimal(l.at("cost").get<std::string>()).value()});
    }
    const OrderFigures f = orderFigures(lines);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(f.lineCents.size(), c.at("lineTotals").size());
    for (std::size_t i = 0; i < f.lineCents.size(); ++i) {
      // Cents are turned back into a two-decimal text for comparison, so the table can hold
      // amounts as the screen shows them.
      EXPECT_EQ(toFixed2(static_cast<double>(f.lineCents[i]) / 100), c.at("lineTotals")[i].get<std::string>());
    }
    EXPECT_EQ(toFixed2(static_cast<double>(f.totalCents) / 100), c.at("total").get<std::string>());
    EXPECT_DOUBLE_EQ(f.totalQty, c.at("totalQty").get<double>());
  }
}

TEST(PurchaseFigures, CentsOfNegativeAndHalfAmounts) {
  // 20.625 is 2062.5 cents. The half goes away from zero, to 2063, and the negative amount mirrors
  // it.
  EXPECT_EQ(toCents(20.625), 2063);
  EXPECT_EQ(toCents(-20.625), -2063);
  EXPECT_EQ(toCents(1.005), 101);  // stored as 1.00499999...: the decimal decides
  // 0.4 of a cent rounds down to nothing.
  EXPECT_EQ(toCents(0.004), 0);
}

// A shop with two SKUs, a supplier party, a customer party and three branches.
class PurchaseTest : public inventory::InventoryTest {
 protected:
  // Gives parties 50 and 51 their roles, so one is a valid supplier and the other is not. The SKU
  // ids are looked up after the products are added, and the commands get an actor named Ana, whom
  // the access-log check expects.
  PurchaseTest() {
    db().execute("INSERT INTO user_companies (user_id, role_type) VALUES (50, 'supplier'), (51, 'customer')");
    addProduct("Basmati Rice", {"RICE-5KG"});
    addProduct("Green Tea", {"TEA-100"});
    rice_ = skuId("RICE-5KG");
    tea_ = skuId("TEA-100");
    registerPurchaseCommands(router_, service_, [] { return Actor{"Ana"}; });
  }

  PurchaseService purchases() { return PurchaseService(db()); }
  Json call(const std::string& name, const Json& args) { return router_.call(name, args); }

  // Builds a valid order from the supplier. Tests change one field of it, so a refusal can only
  // come from that field.
  OrderInput order(std::vector<OrderLineInput> lines, Id branch = kMain) {
    OrderInput in;
    in.supplierId = kVendor;
    in.branchId = branch;
    in.orderDate = "2026-03-02";
    in.lines = std::move(lines);
    return in;
  }

  // Everything an order writes, so a refusal can be shown to write nothing.
  std::vector<std::int64_t> written() {
    return {count("SELECT COUNT(*) FROM purchase_orders"), count("SELECT COUNT(*) FROM purchase_order_items"),
            count("SELECT COUNT(*) FROM purchase_order_status_history"), count("SELECT COUNT(*) FROM suppliers"),
            count("SELECT COUNT(*) FROM stock_transactions"), count("SELECT COUNT(*) FROM audit_logs")};
  }

  // Filled in by the constructor once the products exist.
  Id rice_ = 0, tea_ = 0;
  ipc::Router router_;
};

TEST_F(PurchaseTest, SaveStoresOneOrderForTheActiveBranchWithItsSupplierAndNotes) {
  // Line amounts are 3 x 10.50 = 31.50 and 5 x 4.125 = 20.625, which rounds to 20.63, so the total
  // is 52.13.
  OrderInput in = order({{rice_, 3, 10.50}, {tea_, 5, 4.125}}, kNorth);
  in.notes = "  Urgent delivery  ";
  in.reference = "PO-424242";
  const SavedOrder saved = purchases().save(in);

  EXPECT_EQ(saved.reference, "PO-424242");
  EXPECT_DOUBLE_EQ(saved.total, 52.13);
  EXPECT_EQ(saved.status, "ordered");
  // The answer already offers a reference for the following order, and it must differ from the one
  // just used.
  EXPECT_NE(saved.nextReference, saved.reference);
  // The branch is the one passed in, not the default, and the supplier, date, status and total are
  // all checked on one row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders WHERE id = ?1 AND branch_id = ?2 AND company_id = 1 "
                  "AND supplier_id = 50 AND status = 'ordered' AND order_date = '2026-03-02' AND total = 52.13",
                  {saved.id, kNorth}),
            1);
  // Each line must match its own SKU, quantity and cost. A count of 2 rules out both a missing
  // line and mixed-up values.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_order_items WHERE purchase_order_id = ?1 AND "
                  "((product_id = ?2 AND quantity = 3 AND cost_price = 10.5) OR "
                  "(product_id = ?3 AND quantity = 5 AND cost_price = 4.125))",
                  {saved.id, rice_, tea_}),
            2);
  // The supplier's row carries the party's id and name, so the foreign key holds.
  EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE id = 50 AND name = 'Vendor One'"), 1);
  EXPECT_EQ(count("PRAGMA foreign_key_check(purchase_orders)"), -1);  // no row: nothing dangles

  const OrderDetail detail = purchases().open(saved.id);
  EXPECT_EQ(detail.notes, "Urgent delivery");
  EXPECT_EQ(detail.order.supplier_name, "Vendor One");
  EXPECT_EQ(detail.order.branch_name, "North");
  ASSERT_EQ(detail.lines.size(), 2u);
  EXPECT_EQ(detail.lines[0].product_name, "Basmati Rice");
  EXPECT_EQ(detail.lines[0].sku, "RICE-5KG");
  // The cost keeps its third decimal. Only the line amounts and the total are rounded to cents.
  EXPECT_DOUBLE_EQ(detail.lines[1].cost, 4.125);

  // A party renamed since: the next order brings its row up to date.
  db().execute("UPDATE users SET name = 'Vendor One Traders' WHERE id = 50");
  // No reference is given here, so save has to find one by itself. The supplier row is updated
  // under the same id instead of being added again.
  purchases().save(order({{rice_, 1, 1}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE id = 50 AND name = 'Vendor One Traders'"), 1);
}

TEST_F(PurchaseTest, RefusalsWriteNothing) {
  // A case changes a valid order in one way and names the exact message expected.
  struct Case {
    const char* what;
    std::function<void(OrderInput&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no supplier", [](OrderInput& in) { in.supplierId.reset(); }, "Please select a supplier and add items."},
      {"no lines", [](OrderInput& in) { in.lines.clear(); }, "Please select a supplier and add items."},
      {"zero quantity", [](OrderInput& in) { in.lines[1].qty = 0; }, "Line 2: the quantity must be greater than 0."},
      {"negative quantity", [](OrderInput& in) { in.lines[0].qty = -4; },
       "Line 1: the quantity must be greater than 0."},
      {"negative cost", [](OrderInput& in) { in.lines[1].cost = -0.01; }, "Line 2: the unit cost cannot be negative."},
      {"unknown SKU", [](OrderInput& in) { in.lines[1].skuId = 999; }, "Line 2: unknown SKU id 999."},
      {"a customer, not a supplier", [](OrderInput& in) { in.supplierId = kOtherVendor; },
       "Party #51 is not a supplier."},
      {"unknown branch", [](OrderInput& in) { in.branchId = 99; }, "Unknown branch id 99."},
      {"no order date", [](OrderInput& in) { in.orderDate = ""; }, "The order date must be a date (YYYY-MM-DD)."},
      {"a date the calendar lacks", [](OrderInput& in) { in.orderDate = "2026-02-30"; },
       "The order date must be a date (YYYY-MM-DD)."},
  };
  // Taken once before the loop, so rows left by any case would show in that case and the ones
  // after it.
  const auto before = written();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew each time, so only the current change is in it.
    OrderInput in = order({{rice_, 2, 5}, {tea_, 1, 3}});
    c.change(in);
    try {
      purchases().save(in);
      // Reports an order that was wrongly accepted, without ending the loop, so the remaining
      // cases still run.
      ADD_FAILURE() << "saved";
    } catch (const ipc::CommandError& e) {
      EXPECT_EQ(e.status(), 400);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // The counts include suppliers and the access log, so a refusal may not leave a supplier row
    // or a log entry behind either.
    EXPECT_EQ(written(), before);
  }
}

TEST_F(PurchaseTest, ATakenReferenceIsDrawnAgain) {
  OrderInput first = order({{rice_, 1, 1}});
  first.reference = "PO-000777";
  // A copy, so both orders ask for the same reference.
  OrderInput second = first;
  const SavedOrder a = purchases().save(first);
  const SavedOrder b = purchases().save(second);
  EXPECT_EQ(a.reference, "PO-000777");
  // The second save succeeds under another reference instead of failing. The new one keeps the
  // form PO- and six digits, nine characters in all.
  EXPECT_NE(b.reference, "PO-000777");
  EXPECT_EQ(b.reference.size(), 9u);
  EXPECT_EQ(b.reference.rfind("PO-", 0), 0u);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT reference) FROM purchase_orders"), 2);

  // Every number the clock is about to give is taken: the next free one is drawn.
  const std::int64_t start = sales::support::nowMillis() % 1'000'000;
  // One transaction covers up to 3000 inserts, which would be slow if each were committed on its
  // own.
  db::Transaction tx(db());
  auto taken = db().prepare("INSERT INTO purchase_orders (reference, order_date, status) VALUES (?1, '2026-01-01', 'ordered')");
  // Takes 3000 numbers in a row, about three seconds of the clock, but stops at 999999 because a
  // higher number would not fit six digits.
  for (std::int64_t n = start; n < start + 3000 && n < 1'000'000; ++n) {
    std::string digits = std::to_string(n);
    // Pads with zeros on the left: 777 becomes PO-000777.
    taken.bindValues("PO-" + std::string(6 - digits.size(), '0') + digits);
    taken.run();
    // The statement has to be reset before it can take the next reference.
    taken.reset();
  }
  tx.commit();
  const std::string drawn = purchases().newReference();
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders WHERE reference = ?1", {drawn}), 0) << drawn;
}

TEST_F(PurchaseTest, ReceivingPutsTheLinesIntoTheOrdersBranchOnce) {
  // Rice is already in stock at the main branch, so a receipt booked to the wrong branch would
  // change that amount.
  inventory::ProcureLine opening;
  opening.skuId = rice_;
  opening.quantity = 10;
  opening.branchId = kMain;
  stock().procure(opening);
  const SavedOrder saved = purchases().save(order({{rice_, 3, 10.50}, {tea_, 5, 4.125}}, kNorth));
  // Read after the order is saved but before it is received, for comparison with the amount
  // afterwards.
  const auto mainRice = stock().onHand(rice_, kMain);

  const Json answer = call("purchasing.receive", {{"id", saved.id}});
  EXPECT_EQ(answer["status"], "received");
  EXPECT_EQ(answer["branchId"], kNorth);
  // The answer gives the new stock for each line in the order of the lines. Rice is 3 and not 13,
  // so the main branch's 10 are not mixed in.
  EXPECT_EQ(answer["onHand"], (Json::array({{{"skuId", rice_}, {"branchId", kNorth}, {"onHand", 3.0}},
                                            {{"skuId", tea_}, {"branchId", kNorth}, {"onHand", 5.0}}})));
  // One "in" row per line, at the order's branch, with its reference, cost and supplier.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions WHERE reference = ?1", {saved.reference}), 2);
  // Each row must match in all columns at once. The total of 2 above shows that there are no
  // further rows under this reference.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions WHERE reference = ?1 AND type = 'in' AND branch_id = ?2 "
                  "AND supplier_id = 50 AND ((sku_id = ?3 AND quantity = 3 AND cost_price = 10.5) OR "
                  "(sku_id = ?4 AND quantity = 5 AND cost_price = 4.125))",
                  {saved.reference, kNorth, rice_, tea_}),
            2);
  EXPECT_DOUBLE_EQ(stock().onHand(rice_, kNorth), 3);
  // The main branch keeps what it had, although it stocks the same SKU.
  EXPECT_DOUBLE_EQ(stock().onHand(rice_, kMain), mainRice);
  EXPECT_EQ(purchases().open(saved.id).order.status, "received");
  // The log row names Ana, the actor that the fixture handed to the commands.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'Purchase order received' AND record_id = ?1 "
                  "AND json_extract(payload, '$.user') = 'Ana'",
                  {saved.id}),
            1);

  // A retry, or a second click, is refused and writes nothing.
  const auto before = written();
  // The second call answers 409, since the order exists but is in the wrong state, where an
  // unknown id gets 404. Stock stays at 3 and does not become 6.
  EXPECT_EQ(test::failureOf(router_, "purchasing.receive", {{"id", saved.id}}),
            (std::pair<int, std::string>{409, "Order already received"}));
  EXPECT_EQ(written(), before);
  EXPECT_DOUBLE_EQ(stock().onHand(rice_, kNorth), 3);

  EXPECT_EQ(test::failureOf(router_, "purchasing.receive", {{"id", 4040}}),
            (std::pair<int, std::string>{404, "Purchase order not found."}));
}

// What other writers may have left: a receipt that cannot take every line
// takes none of them.
TEST_F(PurchaseTest, AReceiptThatFailsPartWayLeavesNothing) {
  // A valid order, whose second SKU is then deleted. The first line could still be received, which
  // is what makes a half-done receipt possible.
  const SavedOrder goneSku = purchases().save(order({{rice_, 2, 1}, {tea_, 1, 1}}));
  db().execute("DELETE FROM product_skus WHERE id = ?1", {tea_});
  db().execute("INSERT INTO purchase_orders (id, reference, order_date, status, supplier_id) "
               "VALUES (900, 'PO-900900', '2026-01-01', 'ordered', 50)");  // no branch
  db().execute("INSERT INTO purchase_order_items (purchase_order_id, product_id, quantity) VALUES (900, ?1, 1)",
               {rice_});
  db().execute("INSERT INTO purchase_orders (id, reference, order_date, status, branch_id) "
               "VALUES (901, 'PO-901901', '2026-01-01', 'ordered', 1)");
  db().execute("INSERT INTO purchase_order_items (purchase_order_id, product_id, quantity) VALUES (901, ?1, 4), "
               "(901, ?1, -4)",
               {rice_});

  // Taken after the direct inserts, so only what the receipts do can change the counts.
  const auto before = written();
  const std::vector<std::pair<Id, std::string>> cases = {
      {goneSku.id, "Line 2: its SKU no longer exists."},
      {900, "This order names no branch to receive it into."},
      {901, "Line 2: the quantity must be greater than 0."},
  };
  for (const auto& [id, message] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(test::failureOf(router_, "purchasing.receive", {{"id", id}}),
              (std::pair<int, std::string>{400, message}));
    // Each order is still ordered, so it can be received once its trouble has been put right.
    EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders WHERE id = ?1 AND status = 'ordered'", {id}), 1);
  }
  // Stock rows are part of these counts, so no first line has stayed behind from an order that
  // failed on its second.
  EXPECT_EQ(written(), before);
}

TEST_F(PurchaseTest, HistoryIsPagedAndSearchedByReference) {
  // Seven orders with the references PO-100001 to PO-100007, saved in that order.
  for (int i = 1; i <= 7; ++i) {
    OrderInput in = order({{rice_, 1, 1}});
    in.reference = "PO-10000" + std::to_string(i);
    purchases().save(in);
  }
  // Written by another program: no supplier, no date, no status.
  db().execute("INSERT INTO purchase_orders (reference, order_date, status, total) VALUES ('po-legacy', '', NULL, 3)");
  // With no creation time either, the row must still come first as the newest, so the listing
  // can't depend on that column being filled.
  db().execute("UPDATE purchase_orders SET created_at = NULL WHERE reference = 'po-legacy'");

  // Page numbers start at 0. The total counts all eight orders, not just the three on the page.
  const OrderPage first = purchases().list("", 0, 3);
  EXPECT_EQ(first.total, 8);
  ASSERT_EQ(first.rows.size(), 3u);
  EXPECT_EQ(first.rows[0].reference, "po-legacy");  // newest first
  // Missing values come back as texts the page can show, not as null: a supplier name, a date and
  // a status.
  EXPECT_EQ(first.rows[0].supplier_name, "Unknown Supplier");
  EXPECT_EQ(first.rows[0].date, "No Date");
  EXPECT_EQ(first.rows[0].status, "pending");
  EXPECT_EQ(first.rows[1].reference, "PO-100007");
  EXPECT_EQ(first.rows[1].date, "2026-03-02");
  EXPECT_EQ(first.rows[1].supplier_name, "Vendor One");
  // Pages 0 and 1 hold six of the eight rows, which leaves two for page 2.
  EXPECT_EQ(purchases().list("", 2, 3).rows.size(), 2u);

  const std::vector<std::pair<std::string, std::int64_t>> searches = {
      {"PO-", 8}, {"po-1", 7}, {"00003", 1}, {" LEGACY ", 1}, {"%", 0}, {"_", 0}, {"PO-2", 0}};
  // Searching ignores case and trims spaces, so PO- also finds po-legacy and gives 8. A % or _ is
  // looked for as typed and matches no reference.
  for (const auto& [text, matches] : searches) {
    SCOPED_TRACE(text);
    EXPECT_EQ(purchases().list(text, 0, 50).total, matches);
  }
  // A page size above the limit is refused with 400, not cut down.
  EXPECT_EQ(test::failureOf(router_, "purchasing.list", {{"pageSize", 101}}).first, 400);
}

TEST_F(PurchaseTest, ALineWhoseSkuIsGoneShowsAsUnknown) {
  const SavedOrder saved = purchases().save(order({{rice_, 2, 1}, {tea_, 1, 1}}));
  // Removed after the order was saved, so its line points to a SKU that no longer exists.
  db().execute("DELETE FROM product_skus WHERE id = ?1", {tea_});
  const OrderDetail detail = purchases().open(saved.id);
  // Both lines are still listed. Leaving out the one without a SKU would make the order look
  // smaller than it was.
  ASSERT_EQ(detail.lines.size(), 2u);
  EXPECT_EQ(detail.lines[1].product_name, "Unknown Product");
  EXPECT_EQ(detail.lines[1].sku, "N/A");
  // The line keeps its SKU id, so it can still be told which one was ordered.
  EXPECT_EQ(detail.lines[1].sku_id, tea_);
  // No notes were given, and they are reported as absent, not as an empty text.
  EXPECT_FALSE(detail.notes.has_value());
}

TEST_F(PurchaseTest, SkuSearchIsBoundedAndCaseBlind) {
  // Together with Basmati Rice this makes six products with the same word in their names, enough
  // to go past a small limit.
  for (int i = 0; i < 5; ++i) addProduct("Basmati Extra " + std::to_string(i), {"BX-" + std::to_string(i)});
  // Each case gives the search text, the limit, the codes expected in order and whether more
  // matches remain. Six products match basmati: a limit of 3 returns three and sets the flag, and
  // a limit of 50 returns all six without it. A blank search finds nothing instead of listing
  // everything.
  const std::vector<std::tuple<std::string, int, std::vector<std::string>, bool>> cases = {
      {"rice", 50, {"RICE-5KG"}, false},
      {"  tea-1 ", 50, {"TEA-100"}, false},  // by code, trimmed
      {"BASMATI", 3, {"RICE-5KG", "BX-0", "BX-1"}, true},
      {"basmati", 50, {"RICE-5KG", "BX-0", "BX-1", "BX-2", "BX-3", "BX-4"}, false},
      {"%", 50, {}, false},
      {"   ", 50, {}, false},
  };
  for (const auto& [text, limit, codes, more] : cases) {
    SCOPED_TRACE(text);
    const SkuMatches found = purchases().skus(text, limit);
    std::vector<std::string> got;
    for (const auto& row : found.rows) got.push_back(row.sku);
    EXPECT_EQ(got, codes);
    EXPECT_EQ(found.more, more);
  }
  const SkuMatches rice = purchases().skus("rice", 50);
  EXPECT_EQ(rice.rows[0].product_name, "Basmati Rice");
  EXPECT_DOUBLE_EQ(rice.rows[0].base_price, 6);  // the SKU's cost price
  // The command refuses 51 where 50 is accepted, so one request can't ask for an unbounded list.
  EXPECT_EQ(test::failureOf(router_, "purchasing.skus", {{"search", "a"}, {"limit", 51}}).first, 400);
}

TEST_F(PurchaseTest, SetupOffersActiveSupplierPartiesOnly) {
  // Party 52 is both supplier and customer and must appear once. Party 53 is a supplier but
  // inactive, and 51 is only a customer, so both stay out and two names remain.
  db().execute("INSERT INTO users (id, name, is_active) VALUES (52, 'aardvark supplies', 1), (53, 'Zed Wholesale', 0)");
  db().execute("INSERT INTO user_companies (user_id, role_type) VALUES (52, 'supplier'), (52, 'customer'), "
               "(53, 'supplier')");
  const EntrySetup setup = purchases().setup();
  ASSERT_EQ(setup.suppliers.size(), 2u);
  EXPECT_EQ(setup.suppliers[0].name, "aardvark supplies");  // by name, ignoring case
  EXPECT_EQ(setup.suppliers[1].id, kVendor);
  // Counts the two SKUs that the fixture added.
  EXPECT_EQ(setup.skuCount, 2);
  EXPECT_EQ(setup.reference.rfind("PO-", 0), 0u);
}

// Over the wire the page sends what was typed: the total is exact to the cent.
TEST_F(PurchaseTest, SaveOverTheWireTakesTypedText) {
  // The first quantity is a text and the second a number, and one cost has a space in front. All
  // are accepted and give the same 52.13 as the order saved directly.
  const Json saved = call("purchasing.save", {{"supplierId", kVendor},
                                              {"branchId", kSouth},
                                              {"orderDate", "2026-03-02"},
                                              {"notes", ""},
                                              {"lines", Json::array({{{"skuId", rice_}, {"qty", "3"}, {"cost", "10.50"}},
                                                                     {{"skuId", tea_}, {"qty", 5}, {"cost", " 4.125"}}})}});
  EXPECT_EQ(saved["total"], 52.13);
  EXPECT_EQ(saved["status"], "ordered");
  // Searches with the reference from the answer, so the order must be found under the number the
  // page was told.
  const Json page = call("purchasing.list", {{"search", saved["reference"]}});
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(page["rows"][0]["branch_name"], "South");
  // A cost that is no number is refused by field name, not read as 0.
  EXPECT_EQ(test::failureOf(router_, "purchasing.save",
                            {{"supplierId", kVendor},
                             {"branchId", kSouth},
                             {"orderDate", "2026-03-02"},
                             {"lines", Json::array({{{"skuId", rice_}, {"qty", "3"}, {"cost", "ten"}}})}}),
            (std::pair<int, std::string>{400, "cost must be a number"}));
  // Only the first order is stored, so the refused one left no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders"), 1);
}

}  // namespace
}  // namespace tradevane::purchasing
