// What the stock screens rely on: a batch received whole or not at all, the
// audit's variance read inside its write, and the ledger reports filtered and
// paged in SQL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/inventory/stock_commands.h"
#include "core/inventory/stock_reports.h"
#include "inventory_fixture.h"
#include "ipc/router.h"

namespace tradevane::inventory {
namespace {

using ::testing::ElementsAre;

// Starts each test with three one-SKU products whose lookups collide by name: two categories
// called "Phones" and two brands called "Acme". A filter that matched on the name instead of the
// id would pick up the wrong product, which the summary test depends on to tell the two apart.
class StockScreensTest : public InventoryTest {
 protected:
  StockScreensTest() {
    // The two flags decide what a batch line must carry: category 1 asks for serials, category 2
    // for an expiry date, category 3 for neither. Phone, Milk and Cable are put in them in that
    // order below, so the refusal cases depend on these values.
    db().execute("INSERT INTO categories (id, name, is_serial_enabled, is_expiry_enabled) VALUES"
                 " (1, 'Phones', 1, 0), (2, 'Dairy', 0, 1), (3, 'Phones', 0, 0)");
    db().execute("INSERT INTO brands (id, name) VALUES (1, 'Acme'), (2, 'Acme')");
    addProduct("Phone", {"PH-1"});
    addProduct("Milk", {"MLK-1"});
    addProduct("Cable", {"CB-1"});
    phone = skuId("PH-1");
    milk = skuId("MLK-1");
    cable = skuId("CB-1");
    db().execute("UPDATE products SET category_id = 1, brand_id = 1 WHERE name = 'Phone'");
    db().execute("UPDATE products SET category_id = 2 WHERE name = 'Milk'");
    db().execute("UPDATE products SET category_id = 3, brand_id = 2 WHERE name = 'Cable'");
  }

  // Snapshot for the tests of refused input: equal text before and after means no ledger, serial
  // or expiry row came, went or changed its listed value. The letter tag and the sort by tag and
  // id make the text independent of the order in which SQLite happens to return the rows.
  std::string ledgerState() {
    std::string out;
    auto st = db().prepare(
        "SELECT 't', id, quantity FROM stock_transactions UNION ALL "
        "SELECT 's', id, serial_number FROM serial_registry UNION ALL "
        "SELECT 'e', id, expiry_date FROM stock_expiry_log ORDER BY 1, 2");
    while (st.step()) out += st.getText(0) + st.getText(1) + "=" + st.getOptText(2).value_or("") + ";";
    return out;
  }

  // Fills in a branch, a supplier and a reference that are accepted, so that when a batch built
  // here is refused the cause lies in its lines.
  Batch batch(std::vector<BatchLine> lines) { return Batch{kMain, kVendor, "BILL-1", std::move(lines)}; }

  // Overwrites the time a row was written. The text is read as UTC by the reports, which shift the
  // edges of a local day instead of the stored value.
  void setTime(Id row, const std::string& time) {
    db().execute("UPDATE stock_transactions SET created_at = ?1 WHERE id = ?2", {time, row});
  }

  // Filled by the constructor in the order the products were added. The paging tests count on
  // phone, milk, cable also being the order of the reports.
  Id phone = 0, milk = 0, cable = 0;
};

TEST_F(StockScreensTest, ABatchIsPostedWholeWithItsSerialsAndExpiry) {
  // One line per kind of tracking: serials only, expiry only, neither. The blanks round SN-2 are
  // there to be trimmed.
  const BatchResult r = stock().procureBatch(batch({{phone, 2, 100, {"SN,1", " SN-2 "}, ""},
                                                     {milk, 5, 1.5, {}, "2027-01-31"},
                                                     {cable, 3, 2, {}, ""}}));
  // An assertion that stops the test, because the ids are indexed below. They come back in line
  // order: ids[0] is the phone receipt, ids[1] the milk.
  ASSERT_EQ(r.ids.size(), 3u);
  // A serial holding a comma is kept whole, and trimmed.
  EXPECT_THAT(stock().availableSerials(phone, kMain), ElementsAre("SN,1", "SN-2"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM serial_registry WHERE transaction_id = ?1 AND reference = 'BILL-1'", {r.ids[0]}),
            2);
  // The lot hangs on the milk line's own ledger row and starts with that line's quantity, 5.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_expiry_log WHERE transaction_id = ?1 AND expiry_date = '2027-01-31'"
                  " AND initial_quantity = 5",
                  {r.ids[1]}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions WHERE type = 'in' AND supplier_id = ?1 AND "
                  "reference = 'BILL-1'",
                  {kVendor}),
            3);
  ASSERT_EQ(r.stock.size(), 3u);
  EXPECT_EQ(stock().onHand(milk, kMain), 5);
}

// The second line is bad: the first is not posted either, and the fault names its item.
TEST_F(StockScreensTest, ABadLineAnywherePostsNothing) {
  // Registered before the snapshot is taken, so that the "already registered" case has a serial to
  // collide with and the snapshot includes it.
  stock().procureBatch(batch({{phone, 1, 100, {"OLD-1"}, ""}}));
  const std::string before = ledgerState();
  // Placed ahead of the bad line in most cases. If lines were posted one by one without undoing
  // them, this one would stay behind and change the snapshot.
  const BatchLine good{cable, 2, 3, {}, ""};
  struct Case {
    const char* name;
    Batch batch;
    std::string message;
  };
  // Some cases show more than their name says. A serial of one blank counts as no serial at all,
  // and an expiry of blanks as missing. The repeated serial X sits on a Phone and a Cable line, so
  // the check spans the whole batch and includes items that do not require serials.
  const std::vector<Case> cases = {
      {"too few serials", batch({good, {phone, 3, 100, {"A", "B"}, ""}}), "Item \"Phone\" requires 3 serial numbers."},
      {"no serials on a tracked item", batch({good, {phone, 1, 100, {" "}, ""}}),
       "Item \"Phone\" requires 1 serial numbers."},
      {"serial repeated across lines", batch({{phone, 1, 100, {"X"}, ""}, {cable, 1, 1, {"X"}, ""}}),
       "Serial X is repeated in the batch."},
      {"serial already registered", batch({good, {phone, 1, 100, {"OLD-1"}, ""}}), "Serial OLD-1 already exists."},
      {"missing expiry", batch({good, {milk, 4, 1, {}, "  "}}), "Item \"Milk\" is missing an expiry date."},
      {"expiry not on the calendar", batch({good, {milk, 4, 1, {}, "2027-02-30"}}),
       "Item \"Milk\": expiry date must be a date (YYYY-MM-DD)."},
      {"zero quantity", batch({good, {cable, 0, 1, {}, ""}}), "Item \"Cable\": quantity must be greater than 0."},
      {"negative cost", batch({good, {cable, 1, -1, {}, ""}}), "Item \"Cable\": unit cost cannot be negative."},
      {"unknown SKU", batch({good, {4242, 1, 1, {}, ""}}), "Unknown SKU id 4242."},
      {"no supplier", Batch{kMain, std::nullopt, "B", {good}}, "Please select a Branch, Supplier, and add Items."},
      {"no lines", batch({}), "Please select a Branch, Supplier, and add Items."},
  };
  for (const auto& c : cases) {
    try {
      stock().procureBatch(c.batch);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const InvalidInput& e) {
      EXPECT_EQ(e.what(), c.message) << c.name;
    }
    // Compared inside the loop, so that a leftover row is blamed on the case that wrote it.
    EXPECT_EQ(ledgerState(), before) << c.name;
  }
}

// The screen showed 10; a sale took 2 before the count of 7 was confirmed.
TEST_F(StockScreensTest, AuditVarianceIsReadInsideTheWrite) {
  // Received without serials although Phone is in a serial category: the single receipt accepts
  // this, while the batch refuses it.
  stock().procure({phone, 10, 5, kMain, kVendor, "B", {}, ""});
  stock().adjust({phone, 2, "adjustment_out", kMain, "Invoice: MB00001"});  // the sale in between
  // The ledger holds 10 - 2 = 8 at this point, so counting 7 gives -1. Had the variance been taken
  // from the 10 on the screen, it would be -3 and the stock would end at 5 instead of the counted
  // 7.
  const AuditResult r = stock().audit({phone, kMain, 7, ""});
  EXPECT_EQ(r.previous, 8);
  EXPECT_EQ(r.variance, -1);
  EXPECT_EQ(stock().onHand(phone, kMain), 7);
  // With an empty memo the reference ends in a default text after the generated number.
  EXPECT_THAT(r.reference, ::testing::MatchesRegex("AUDIT-[0-9]+ Manual Stock Audit"));

  // The count equals the on-hand, and a row with quantity 0 is still stored, so there is a record
  // that the shelf was counted.
  const AuditResult same = stock().audit({phone, kMain, 7, "Shelf count"});
  EXPECT_EQ(same.variance, 0);  // still written
  EXPECT_EQ(count("SELECT quantity FROM stock_transactions WHERE id = ?1", {same.id}), 0);

  // A missing count must not be read as zero, which would write off the whole stock; it is refused
  // just as a negative count is.
  for (std::optional<double> bad : {std::optional<double>{}, std::optional<double>{-1}}) {
    EXPECT_THROW(stock().audit({phone, kMain, bad, ""}), InvalidInput);
  }
  EXPECT_EQ(stock().onHand(phone, kMain), 7);
}

TEST_F(StockScreensTest, AdjustmentRefusesAShortfallReadInsideTheWrite) {
  stock().procure({cable, 3, 5, kMain, kVendor, "B", {}, ""});
  // The last three fields are the reason, its note and the flag that go with a screen adjustment.
  // A plain adjust without them may take the on-hand below zero, as the service tests show.
  AdjustLine decrease{cable, 5, "adjustment_out", kMain, "", "damage", "Broken on the shelf", true};
  try {
    stock().adjust(decrease);
    ADD_FAILURE() << "decrease past the on-hand accepted";
  } catch (const InvalidInput& e) {
    EXPECT_STREQ(e.what(), "Insufficient stock! Branch only has 3 units.");
  }
  // The refused attempt left the 3 units alone, so taking 2 now leaves 1. The quantity is given as
  // a positive number and comes back signed, -2.
  decrease.quantity = 2;
  const AdjustResult r = stock().adjust(decrease);
  EXPECT_EQ(r.quantity, -2);
  EXPECT_EQ(r.on_hand, 1);
  // The reference is put together from a generated number, the reason and the note.
  EXPECT_THAT(r.reference, ::testing::MatchesRegex("ADJ-[0-9]+ damage: Broken on the shelf"));
}

TEST_F(StockScreensTest, AuditLogShowsTheCountOfEachAuditNewestFirstInEveryBranch) {
  stock().procure({phone, 10, 5, kMain, kVendor, "B", {}, ""});
  stock().procure({phone, 4, 5, kNorth, kVendor, "B", {}, ""});
  // Stock of 10 counted as 8 gives a variance of -2. The log has to keep showing 8, although the
  // adjustment that follows brings the on-hand to 13.
  const AuditResult first = stock().audit({phone, kMain, 8, ""});
  stock().adjust({phone, 5, "adjustment_in", kMain, "later receipt"});  // after the audit: not in its count
  // North held 4 and is counted as 6, so the variance is 2.
  const AuditResult second = stock().audit({phone, kNorth, 6, ""});
  // Only the two audits are moved in time. The receipts and the later adjustment keep the moment
  // they were written, so a count summed by created_at would not come to 8; it has to follow the
  // order of the rows.
  setTime(first.id, "2026-03-01 10:00:00");
  setTime(second.id, "2026-03-02 10:00:00");

  StockReports reports(db());
  // No cursor and a limit of 1: the newest audit alone, with a cursor for the rest. No branch is
  // given, so North and the main branch share one list.
  const AuditLogPage page = reports.auditLog({std::nullopt, 1});
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].id, second.id);
  EXPECT_EQ(page.rows[0].actual, 6);
  EXPECT_EQ(page.rows[0].variance, 2);
  EXPECT_EQ(page.rows[0].branch_name, "North");
  ASSERT_TRUE(page.next);
  const AuditLogPage rest = reports.auditLog({page.next, 100});
  ASSERT_EQ(rest.rows.size(), 1u);
  EXPECT_EQ(rest.rows[0].id, first.id);
  EXPECT_EQ(rest.rows[0].actual, 8);
  EXPECT_EQ(rest.rows[0].variance, -2);
  // A missing cursor is how the caller knows the last page has been reached.
  EXPECT_FALSE(rest.next);
}

// Karachi (UTC+5): the local days 2026-03-01..2026-03-02 run from
// 2026-02-28 19:00:00 to 2026-03-02 19:00:00 UTC.
TEST_F(StockScreensTest, InventoryReportFiguresAroundTheRangesEdges) {
  struct Row {
    Id sku;
    double quantity;
    const char* time;
  };
  // For the phone this makes an opening of 10, 2 issued, 5 received and a closing of 10 - 2 + 5 =
  // 13; the -4 lies one second past the range and must not count. Moving either edge by a second
  // changes the figures.
  for (const Row& r : std::vector<Row>{{phone, 10, "2026-02-28 18:59:59"},  // opening
                                       {phone, -2, "2026-02-28 19:00:00"},  // issued, first moment
                                       {phone, 5, "2026-03-02 18:59:59"},   // received, last moment
                                       {phone, -4, "2026-03-02 19:00:00"},  // after the range
                                       {cable, 3, "2026-03-05 10:00:00"},   // only after: not listed
                                       {milk, 7, "2026-01-01 08:00:00"}}) {  // opening only
    // The kind has to be picked from the sign, because adjust derives the stored sign from the
    // kind and ignores the one it is given.
    setTime(stock().adjust({r.sku, r.quantity, r.quantity < 0 ? "adjustment_out" : "adjustment_in", kMain, "x"}).id,
            r.time);
  }
  // The adjustments above carry no cost, so the price comes from the SKU itself: 13 x 2.5 = 32.5.
  db().execute("UPDATE product_skus SET cost_price = 2.5 WHERE id = ?1", {phone});
  StockReports reports(db());
  // The offset is in minutes, positive to the east: 300 is five hours. The last two values are the
  // cursor and the page size.
  const InventoryPage page = reports.inventory({kMain, "2026-03-01", "2026-03-02", 300, std::nullopt, 100});
  // Phone and milk only. Milk is listed for its opening stock alone, while cable, whose single row
  // comes after the range, is left out.
  ASSERT_EQ(page.rows.size(), 2u);
  const InventoryRow& p = page.rows[0];
  EXPECT_EQ(p.sku_id, phone);
  EXPECT_EQ(p.opening, 10);
  EXPECT_EQ(p.received, 5);
  EXPECT_EQ(p.issued, 2);
  EXPECT_EQ(p.closing, 13);
  EXPECT_EQ(p.unit_price, 2.5);
  EXPECT_EQ(p.total_value, 32.5);
  const InventoryRow& m = page.rows[1];
  EXPECT_EQ(m.sku_id, milk);
  EXPECT_EQ(m.opening, 7);
  EXPECT_EQ(m.closing, 7);

  // The same days read in UTC move the edges: the 19:00 rows fall inside.
  const InventoryPage utc = reports.inventory({kMain, "2026-03-01", "2026-03-02", 0, std::nullopt, 100});
  // The -2 of 28 February now lies before the first day and joins the opening, 10 - 2 = 8. The -4
  // at 19:00 on 2 March now lies within the last day, so 4 are issued.
  EXPECT_EQ(utc.rows[0].opening, 8);
  EXPECT_EQ(utc.rows[0].issued, 4);

  // A range that ends before it starts yields an empty page, not an error.
  EXPECT_TRUE(reports.inventory({kMain, "2026-03-03", "2026-03-02", 300, std::nullopt, 100}).rows.empty());
  // The cursor is the SKU id of the last row shown, and the next page begins after it.
  const InventoryPage first = reports.inventory({kMain, "2026-03-01", "2026-03-02", 300, std::nullopt, 1});
  ASSERT_EQ(first.next, phone);
  EXPECT_EQ(reports.inventory({kMain, "2026-03-01", "2026-03-02", 300, first.next, 1}).rows[0].sku_id, milk);
  // The right shape but no such day, so it must be refused and not rolled over into March.
  EXPECT_THROW(reports.inventory({kMain, "2026-02-30", "2026-03-02", 0, std::nullopt, 10}), InvalidInput);
}

TEST_F(StockScreensTest, LedgerFiltersFollowsReferencesExactlyAndPagesByCursor) {
  stock().procure({phone, 6, 5, kMain, kVendor, "BILL-9", {}, ""});
  const TransferResult t = stock().transfer({phone, 2, kMain, kNorth, "", {}});
  // The transfer's reference with one more digit. Matching by prefix would return this row too,
  // three instead of two.
  stock().adjust({cable, 1, "adjustment_in", kMain, t.reference + "0"});  // shares a prefix only
  const Id gone = stock().adjust({cable, 4, "adjustment_in", kSouth, "stray"}).id;
  // The SKU goes while its two ledger rows stay. The ledger must still list them and name them by
  // SKU id, so it cannot depend on a matching product row.
  db().execute("DELETE FROM product_skus WHERE id = ?1", {cable});
  // Every row at one moment: the id breaks the tie.
  db().execute("UPDATE stock_transactions SET created_at = '2026-03-01 10:00:00'");

  StockReports reports(db());
  LedgerFilter follow;
  follow.reference = t.reference;
  const LedgerPage both = reports.ledger(follow);
  ASSERT_EQ(both.rows.size(), 2u);
  // The two halves of a transfer, -2 and 2, cancel out.
  EXPECT_EQ(both.rows[0].quantity + both.rows[1].quantity, 0);

  LedgerFilter deleted;
  deleted.search = "stray";
  const LedgerPage stray = reports.ledger(deleted);
  ASSERT_EQ(stray.rows.size(), 1u);
  EXPECT_EQ(stray.rows[0].id, gone);
  EXPECT_EQ(stray.rows[0].product_name, "deleted SKU " + std::to_string(cable));
  EXPECT_EQ(stray.rows[0].bname, "South");

  // The filters narrow one another: the phone has three rows, two of them transfers, and one of
  // those arrived in North.
  LedgerFilter byName;
  byName.search = "phON";
  byName.type = "transfer";
  byName.branchId = kNorth;
  EXPECT_EQ(reports.ledger(byName).rows.size(), 1u);

  // The text is looked for in the SKU code, the product name and the
  // reference, ignoring case.
  struct Case {
    const char* text;
    std::size_t rows;
  };
  // The phone's receipt and two transfer rows make the three for the code and the name. "TRF-"
  // also gives three, but a different set: the two transfer rows and the cable adjustment that
  // borrowed the reference, found even though its SKU is gone.
  for (const Case& c : {Case{"ph-1", 3}, Case{"hone", 3}, Case{"bill-9", 1}, Case{"TRF-", 3}, Case{"nowhere", 0}}) {
    LedgerFilter text;
    text.search = c.text;
    EXPECT_EQ(reports.ledger(text).rows.size(), c.rows) << c.text;
  }

  LedgerFilter paged;
  paged.limit = 2;
  std::set<Id> seen;
  std::vector<Id> order;
  // Five rows at two per page need three rounds. The guard ends the loop if the cursor never runs
  // out.
  for (int guard = 0; guard < 10; ++guard) {
    const LedgerPage page = reports.ledger(paged);
    for (const auto& r : page.rows) {
      seen.insert(r.id);
      order.push_back(r.id);
    }
    if (!page.next) break;
    paged.before = page.next;
  }
  // Both counts are needed: the list shows that no row was skipped, the set that none came twice.
  EXPECT_EQ(order.size(), 5u);
  EXPECT_EQ(seen.size(), 5u);
  // Read backwards the ids ascend, so the pages run from the highest id to the lowest, which is
  // the tie-break for rows of the same moment.
  EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend()));

  LedgerFilter dated;
  // A start date on its own does filter here, unlike in the stock list, where one date alone is
  // ignored.
  dated.from = "2026-03-02";
  EXPECT_TRUE(reports.ledger(dated).rows.empty());
  dated.from = "2026-03-01";
  dated.to = "2026-03-01";
  dated.tzOffset = 300;  // 15:00 local
  EXPECT_EQ(reports.ledger(dated).rows.size(), 5u);
}

TEST_F(StockScreensTest, SummaryFiltersByIdsAndPages) {
  stock().procure({phone, 4, 5, kMain, kVendor, "B", {}, ""});
  stock().procure({cable, 9, 5, kNorth, kVendor, "B", {}, ""});
  StockReports reports(db());
  SummaryFilter filter;
  filter.branchId = kMain;
  filter.categoryId = 1;  // "Phones" id 1, not the other "Phones"
  SummaryPage page = reports.summary(filter);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].sku_id, phone);
  EXPECT_EQ(page.rows[0].available_stock, 4);
  EXPECT_EQ(page.rows[0].brand_name, "Acme");

  // The category has to be cleared first, or the two filters together would match nothing: brand 2
  // belongs to cable, which is in category 3.
  filter.categoryId.reset();
  filter.brandId = 2;
  page = reports.summary(filter);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].sku_id, cable);
  // Tests whether a value is present, not whether it is zero; a stored 0 would fail here. Cable
  // was received in North only.
  EXPECT_FALSE(page.rows[0].available_stock);  // no rows at this branch

  SummaryFilter all;
  all.branchId = kMain;
  all.limit = 2;
  // The total is asked for separately and counts all matching SKUs, 3, not the 2 on the page.
  all.withTotal = true;
  page = reports.summary(all);
  EXPECT_EQ(page.total, 3);
  ASSERT_EQ(page.next, milk);
  all.after = page.next;
  page = reports.summary(all);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].sku_id, cable);
  EXPECT_FALSE(page.next);

  // Starts from a fresh filter, since the old cursor would skip the SKUs up to milk, including the
  // one searched for.
  all = {};
  all.branchId = kMain;
  // Found through the SKU code MLK-1; the letters do not occur in the name "Milk".
  all.search = "mlk";
  EXPECT_EQ(reports.summary(all).rows.at(0).cat_name, "Dairy");
}

TEST_F(StockScreensTest, RowEditorKeepsTheIdAndLogsEachWrite) {
  const Id row = stock().procure({phone, 4, 5, kMain, kVendor, "B", {"S1", "S2", "S3", "S4"}, ""});
  // Rewrites the receipt in place: from 4 at the main branch to 3 in North, as an adjustment.
  // Because on-hand is summed from the rows, the main branch drops to 0 without a balancing entry.
  StockRow edit{row, phone, 1, kNorth, kVendor, "adjustment", 3, 7, std::string("fixed"), std::nullopt};
  const StockRow saved = stock().updateRow(edit);
  EXPECT_EQ(saved.id, row);
  EXPECT_EQ(stock().onHand(phone, kNorth), 3);
  EXPECT_EQ(stock().onHand(phone, kMain), 0);
  edit.type = "bogus";
  EXPECT_THROW(stock().updateRow(edit), InvalidInput);
  stock().deleteRow(row);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions"), 0);
  EXPECT_THROW(stock().deleteRow(row), InvalidInput);
  // One log row for the edit and one for the delete. The refused edit and the second delete add
  // none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action IN ('Stock row edited', 'Stock row deleted')"), 2);

  stock().procure({cable, 1, 1, kMain, kVendor, "ref-77", {}, ""});
  StockReports reports(db());
  // Part of the reference, the row type and the SKU id as text each find the one remaining row,
  // whatever the letter case. The deletion above matters, as the phone row would otherwise be in
  // the ledger too.
  for (const std::string& text : {std::string("REF-7"), std::string("IN"), std::to_string(cable)}) {
    EXPECT_EQ(reports.rows({text, std::nullopt, 100}).rows.size(), 1u) << text;
  }
}

// The stock list is written as text: it must read as the records would.
TEST_F(StockScreensTest, StockListAnswerTextMatchesTheRecords) {
  // A quote, a backslash and a tab all have to be escaped in JSON; left raw, they would break the
  // answer or come back changed.
  db().execute("UPDATE products SET name = 'Quote \"and\" back\\slash\ttab' WHERE name = 'Phone'");
  // Both numbers are exact in binary, so they can be compared for equality after the trip through
  // text.
  stock().procure({phone, 2.5, 12.25, kMain, kVendor, "B", {}, ""});
  ipc::Router router;
  registerStockCommands(router, service_);
  // Goes through the router as the screen would, while the next call asks the service for the same
  // list directly.
  const ipc::Json all = router.call("stock.refreshInventory", {{"branchId", kMain}});
  const std::vector<StockRecord> records = stock().refreshInventory({kMain, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_EQ(all.at("stockList").size(), records.size());
  const ipc::Json& first = all.at("stockList").at(0);
  EXPECT_EQ(first.at("sku_id"), phone);
  EXPECT_EQ(first.at("product_name"), "Quote \"and\" back\\slash\ttab");
  EXPECT_EQ(first.at("current_stock"), 2.5);
  EXPECT_EQ(first.at("cost_price"), 12.25);
  EXPECT_EQ(all.at("branches").size(), 3u);

  const ipc::Json few =
      router.call("stock.refreshInventory", {{"branchId", kMain}, {"fields", {"sku_id", "current_stock"}}});
  // Compares the whole object, so a field that was not asked for would fail as surely as a missing
  // one.
  EXPECT_EQ(few.at("stockList").at(0), (ipc::Json{{"sku_id", phone}, {"current_stock", 2.5}}));
  // An unknown field name is refused instead of being dropped silently from the answer.
  EXPECT_THROW(router.call("stock.refreshInventory", {{"branchId", kMain}, {"fields", {"price"}}}), ipc::CommandError);
}

}  // namespace
}  // namespace tradevane::inventory
