/*
 * Checks how saved deals are edited, listed, read and deleted through the "packages." commands,
 * run against a real router and database. Deals are created directly through
 * invoices().savePackage, then changed by command, and the outcome is compared with both the
 * command's reply and the rows read back by SQL. Refused commands are judged by status and text,
 * with the stored deal compared before and after. Tests find lines by position, so the order in
 * which a deal's cart is filled matters.
 */
#include "core/sales/package_service.h"

#include <gtest/gtest.h>

#include "core/sales/package_commands.h"
#include "ipc/router.h"
#include "sales_fixture.h"
#include "support/command_failure.h"

namespace tradevane::sales {
namespace {

using ipc::Json;

class PackagesTest : public SalesTest {
 protected:
  // router_ is already constructed when this body runs, even though it is declared at the end of
  // the class, because members are initialised before the constructor body.
  PackagesTest() { registerPackageCommands(router_, service_); }

  // A deal as the point of sale saves it: tea 2 x 100 at 10 % off, a custom
  // entry 1 x 50 with 5 % tax.
  Id saveDeal(const std::string& name = "Breakfast") {
    PackageRequest r;
    r.name = name;
    r.cart = {line(tea_, 2, 100, 0, 10), customEntry("Gift wrap", 1, 50)};
    r.cart[1].tax = 5;
    return invoices().savePackage(r).id;
  }
  // Ordering by id gives the lines in the order they were saved: for saveDeal(), index 0 is the
  // tea and index 1 the gift wrap. A deal without lines gives an empty vector, so check the size
  // before indexing.
  std::vector<Id> lineIds(Id package) {
    std::vector<Id> out;
    auto st = db().prepare("SELECT id FROM package_items WHERE package_id = ?1 ORDER BY id");
    st.bindValues(package);
    while (st.step()) out.push_back(st.getInt(0));
    return out;
  }
  // name, total and each line's quantity/discount/tax/total as stored.
  std::string stored(Id package) {
    // One string holds the whole deal, so a single comparison before and after a command shows a
    // change to any of these columns. std::to_string prints six decimals, which is why expected
    // values read like 292.500000. A missing deal gives "none".
    auto st = db().prepare("SELECT package_name, total_amount FROM packages WHERE id = ?1");
    st.bindValues(package);
    if (!st.step()) return "none";
    std::string out = st.getText(0) + " " + std::to_string(st.getDouble(1));
    auto lines = db().prepare(
        "SELECT quantity, discount_val, tax_val, total FROM package_items WHERE package_id = ?1 ORDER BY id");
    lines.bindValues(package);
    while (lines.step()) {
      out += " |";
      for (int c = 0; c < 4; ++c) out += " " + std::to_string(lines.getDouble(c));
    }
    return out;
  }

  Json call(const std::string& name, const Json& args) { return router_.call(name, args); }
  std::pair<int, std::string> failure(const std::string& name, const Json& args) {
    return test::failureOf(router_, name, args);
  }

  ipc::Router router_;
};

TEST_F(PackagesTest, SavingRecomputesEveryLineAndTheTotalInOneGo) {
  const Id deal = saveDeal();
  const auto ids = lineIds(deal);
  ASSERT_EQ(ids.size(), 2u);

  // Tea: 3 x 100 less 20 % = 240; the gift wrap line is untouched: 50 + 5 % = 52.50.
  const Json saved = call("packages.save", {{"id", deal},
                                            {"name", "  Big breakfast "},
                                            {"lines", {{{"id", ids[0]}, {"quantity", "3"}, {"discount", 20}, {"tax", 0}}}}});
  // A line's total is quantity times price, before its own discount and tax: 3 x 100 = 300 and 1 x
  // 50 = 50. Those are applied only in the deal's total, 240 + 52.50 = 292.50. The reply covers
  // both lines although only the tea was sent.
  EXPECT_EQ(saved, Json::parse("{\"id\":" + std::to_string(deal) + ",\"totalAmount\":292.5,\"lines\":[{\"id\":" +
                               std::to_string(ids[0]) + ",\"total\":300.0},{\"id\":" + std::to_string(ids[1]) +
                               ",\"total\":50.0}]}"));
  EXPECT_EQ(stored(deal),
            "Big breakfast 292.500000 | 3.000000 20.000000 0.000000 300.000000 | 1.000000 0.000000 5.000000 50.000000");
  EXPECT_EQ(call("packages.list", {{"search", "BIG"}})["rows"][0]["total_amount"], 292.5);
  // The count spans saveDeal() and the edit together, so a second audit row from either would fail
  // here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE table_name = 'packages' AND record_id = ?1", {deal}), 1);
}

// A deal saved with a bill discount and tax keeps them through its edits:
// they are not lines to adjust, and its total stays the counter's figure.
TEST_F(PackagesTest, ABillDiscountAndTaxStayWithTheDealThroughItsEdits) {
  PackageRequest r;
  r.name = "Family";
  r.cart = {line(tea_, 2, 100)};
  r.discountType = "Rs";
  r.discount = 50;
  r.finalTax = 10;
  const PackageSaved saved = invoices().savePackage(r);
  EXPECT_DOUBLE_EQ(saved.totalAmount, 165);  // (200 - 50) + 10 %
  const Json items = call("packages.items", {{"packageId", saved.id}});
  // The bill discount and tax are kept as rows of package_items too, but the command leaves them
  // out, so the tea is the only item.
  ASSERT_EQ(items.size(), 1u);
  const Id tea = items[0]["id"];

  // 3 x 100 = 300, less 50 = 250, plus 10 % = 275.
  const Json edited = call("packages.save", {{"id", saved.id}, {"name", "Family"},
                                             {"lines", {{{"id", tea}, {"quantity", 3}, {"discount", 0}, {"tax", 0}}}}});
  EXPECT_EQ(edited["totalAmount"], 275.0);
  ASSERT_EQ(edited["lines"].size(), 1u);
  // Read back through the invoice side, the discount is again the fixed 50 and the tax the rate of
  // 10, not the amounts held in the rows below.
  const PackageContents back = invoices().packageItems(saved.id, kMain);
  EXPECT_DOUBLE_EQ(back.discount, 50);
  EXPECT_EQ(back.discountType, "Rs");
  EXPECT_DOUBLE_EQ(back.finalTax, 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM package_items WHERE package_id = ?1 AND product_name = 'Bill discount'"
                  " AND total = -50",
                  {saved.id}),
            1);
  // The tax amount follows the edit: 10 % of 150 was 15 at first, and 10 % of 250 is now 25. The
  // rows then add up to the deal's total, 300 - 50 + 25 = 275.
  EXPECT_EQ(count("SELECT COUNT(*) FROM package_items WHERE package_id = ?1 AND product_name = 'Bill tax'"
                  " AND total = 25",
                  {saved.id}),
            1);

  // Lowered below its fixed discount the deal would come to less than nothing.
  const std::string before = stored(saved.id);
  // 0.4 x 100 = 40, less 50 = -10. The fractional quantity itself is accepted; the refusal comes
  // from the bill as a whole.
  EXPECT_EQ(failure("packages.save", {{"id", saved.id}, {"name", "Family"},
                                      {"lines", {{{"id", tea}, {"quantity", 0.4}, {"discount", 0}, {"tax", 0}}}}}),
            (std::pair<int, std::string>{400, "The discount is more than the bill."}));
  EXPECT_EQ(stored(saved.id), before);
}

TEST_F(PackagesTest, BadEditsAreRefusedWithNothingWritten) {
  const Id deal = saveDeal();
  const Id other = saveDeal("Lunch");
  const auto ids = lineIds(deal);
  const Id foreign = lineIds(other)[0];
  const std::string before = stored(deal);
  // The valid gift wrap change to quantity 4 goes ahead of the line under test. If lines were
  // written as they were checked, that 4 would remain after the refusal and the comparison with
  // the stored deal would fail.
  const auto edit = [&](const Json& name, Json line) {
    return Json{{"id", deal}, {"name", name}, {"lines", {{{"id", ids[1]}, {"quantity", 4}, {"discount", 0}, {"tax", 0}}, line}}};
  };
  // Valid in every field, so in the blank name case only the name can cause the refusal.
  const Json good{{"id", ids[0]}, {"quantity", 1}, {"discount", 0}, {"tax", 0}};
  struct Case {
    const char* why;
    Json args;
    int status;
    std::string text;  // "" when only the status matters
  };
  const Case cases[] = {
      {"blank name", edit("   ", good), 400, "Deal name is required."},
      {"quantity 0", edit("X", {{"id", ids[0]}, {"quantity", 0}, {"discount", 0}, {"tax", 0}}), 400, ""},
      {"negative quantity", edit("X", {{"id", ids[0]}, {"quantity", "-1"}, {"discount", 0}, {"tax", 0}}), 400, ""},
      {"quantity as words", edit("X", {{"id", ids[0]}, {"quantity", "two"}, {"discount", 0}, {"tax", 0}}), 400, ""},
      {"discount over 100", edit("X", {{"id", ids[0]}, {"quantity", 1}, {"discount", 101}, {"tax", 0}}), 400, ""},
      {"negative tax", edit("X", {{"id", ids[0]}, {"quantity", 1}, {"discount", 0}, {"tax", -1}}), 400, ""},
      {"line of another deal", edit("X", {{"id", foreign}, {"quantity", 1}, {"discount", 0}, {"tax", 0}}), 400, ""},
      {"unknown deal", {{"id", 999}, {"name", "X"}, {"lines", Json::array()}}, 404, "Package not found."},
  };
  // The cases share one deal and one earlier snapshot, which works because each must leave the
  // deal as it found it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto [status, text] = failure("packages.save", c.args);
    EXPECT_EQ(status, c.status);
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(stored(deal), before);
  }
}

TEST_F(PackagesTest, ListItemsAndDelete) {
  const Id deal = saveDeal("Breakfast");
  saveDeal("Lunch");
  // Puts the search word in the other deal's customer name, so a search that also looked at
  // customers would find two deals instead of one.
  db().execute("UPDATE packages SET customer_name = 'Breakfast Club' WHERE package_name = 'Lunch'");
  // Renamed after the deal was saved: the items must show the product's current name, not the one
  // it was sold under at the time.
  db().execute("UPDATE products SET name = 'Green Tea' WHERE id = ?1", {teaProduct_});

  // The name only, not the customer.
  const Json found = call("packages.list", {{"search", "breakfast"}});
  EXPECT_EQ(found["total"], 1);
  EXPECT_EQ(found["rows"][0]["id"], deal);
  EXPECT_EQ(call("packages.list", Json::object())["rows"][0]["package_name"], "Lunch");  // newest first

  const Json items = call("packages.items", {{"packageId", deal}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["product_name"], "Green Tea");
  EXPECT_EQ(items[0]["discount_val"], 10.0);
  EXPECT_EQ(items[1]["product_name"], "");  // a custom entry has no product
  EXPECT_TRUE(items[1]["product_id"].is_string());

  EXPECT_EQ(call("packages.delete", {{"id", deal}}), Json::parse("{\"deleted\":" + std::to_string(deal) + "}"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM package_items WHERE package_id = ?1", {deal}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM packages WHERE id = ?1", {deal}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM packages"), 1);
  // Once deleted, a deal is reported as not found, both on a second delete and when its items are
  // asked for, rather than giving an empty list.
  EXPECT_EQ(failure("packages.delete", {{"id", deal}}).first, 404);
  EXPECT_EQ(failure("packages.items", {{"packageId", deal}}).first, 404);
}

}  // namespace
}  // namespace tradevane::sales
