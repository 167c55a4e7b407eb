/*
 * Drives the stock service against the fixture's database and checks both sides of each movement:
 * the rows it stores, read back with plain SQL, and the figures the service then derives from
 * them. Stock is kept as signed ledger rows per SKU and branch, so on-hand, stock list and summary
 * are sums that have to agree. Most tests first book receipts through one helper, then adjust,
 * transfer or query. Tests of refused input take a text snapshot of the ledger, serial and expiry
 * tables beforehand and expect it unchanged after the refusal.
 */
#include "core/inventory/stock_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "inventory_fixture.h"

namespace tradevane::inventory {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Phone has two SKUs so that the tests can tell a SKU from its product: a serial of PH-2 must not
// leave with PH-1, and a sibling without movements must still be listed.
class StockServiceTest : public InventoryTest {
 protected:
  StockServiceTest() {
    addProduct("Phone", {"PH-1", "PH-2"});
    addProduct("Cable", {"CB-1"});
    phone = skuId("PH-1");
    phone2 = skuId("PH-2");
    cable = skuId("CB-1");
  }

  // Everything a stock operation may write, as one comparable text.
  std::string ledgerState() {
    std::string out;
    // The serial is joined with its ledger row id, so a serial pointed at another movement changes
    // the text even if its branch stays the same. The tags and the sort keep the order fixed.
    auto st = db().prepare(
        "SELECT 't', id, sku_id, branch_id, quantity FROM stock_transactions UNION ALL "
        "SELECT 's', id, sku_id, branch_id, serial_number || '@' || transaction_id FROM serial_registry UNION ALL "
        "SELECT 'e', id, sku_id, branch_id, expiry_date FROM stock_expiry_log ORDER BY 1, 2");
    while (st.step()) {
      // NULL is spelled out so that it differs from an empty text, and the bars keep neighbouring
      // columns from running together.
      for (int i = 0; i < 5; ++i) out += st.getOptText(i).value_or("NULL") + "|";
      out += "\n";
    }
    return out;
  }

  std::vector<std::string> serialsAt(Id sku, Id branch) { return stock().availableSerials(sku, branch); }

  // Returns a reference into the given list, so the list must be held in a variable for as long as
  // the record is used. A SKU that is not listed throws and fails the test at once.
  const StockRecord& recordOf(const std::vector<StockRecord>& list, Id sku) {
    for (const auto& r : list) {
      if (r.sku_id == sku) return r;
    }
    throw std::runtime_error("SKU not listed");
  }

  // A receipt from kVendor under BILL-7, with defaults for what a test does not care about.
  // Serials are given as one comma-separated text and split by the service's own splitSerials, so
  // tests that pass them cover the splitting too.
  ProcureLine receipt(Id sku, double qty, double cost = 10, Id branch = kMain, std::string serials = "",
                      std::string expiry = "") {
    return {sku, qty, cost, branch, kVendor, "BILL-7", splitSerials(serials), std::move(expiry)};
  }

  Id phone = 0, phone2 = 0, cable = 0;
};

TEST_F(StockServiceTest, ProcureRecordsTheReceipt) {
  const Id row = stock().procure(receipt(phone, 5, 12.5));
  auto st = db().prepare(
      "SELECT sku_id, user_id, branch_id, supplier_id, type, quantity, cost_price, reference, is_synced, "
      "created_at IS NOT NULL, batch_id, source_type, related_branch_id FROM stock_transactions WHERE id = ?1");
  // The columns are read by position below, so their order in the SELECT must match the numbers
  // used.
  st.bindValues(row);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), phone);
  // The line names no user; the service fills in the acting one.
  EXPECT_EQ(st.getInt(1), 1);
  EXPECT_EQ(st.getInt(2), kMain);
  EXPECT_EQ(st.getInt(3), kVendor);
  EXPECT_EQ(st.getText(4), "in");
  EXPECT_EQ(st.getDouble(5), 5);
  EXPECT_EQ(st.getDouble(6), 12.5);
  EXPECT_EQ(st.getText(7), "BILL-7");
  // A new movement starts out as not synced.
  EXPECT_EQ(st.getInt(8), 0);
  EXPECT_EQ(st.getInt(9), 1);
  // The batch, the source type and the related branch stay NULL on a plain receipt; they are not
  // filled with empty text or zero.
  EXPECT_TRUE(st.isNull(10));
  EXPECT_TRUE(st.isNull(11));
  EXPECT_TRUE(st.isNull(12));
}

TEST_F(StockServiceTest, ProcureRegistersSerialsAndExpiry) {
  // The blank entry and the trailing comma are dropped, which leaves two serials for the two
  // units.
  const Id row = stock().procure(receipt(phone, 2, 10, kMain, "A1, ,A2,", "2027-01-31"));
  EXPECT_THAT(serialsAt(phone, kMain), ElementsAre("A1", "A2"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM serial_registry WHERE transaction_id = ?1 AND reference = 'BILL-7' "
                  "AND status = 'available' AND branch_id = ?2",
                  {row, kMain}),
            2);
  auto st = db().prepare(
      "SELECT transaction_id, batch_reference, expiry_date, initial_quantity, remaining_quantity "
      "FROM stock_expiry_log");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), row);
  EXPECT_EQ(st.getText(1), "BILL-7");
  EXPECT_EQ(st.getText(2), "2027-01-31");
  // Nothing has been taken from the lot yet, so the remaining quantity equals the initial one.
  EXPECT_EQ(st.getDouble(3), 2);
  EXPECT_EQ(st.getDouble(4), 2);
  // One lot row for the whole receipt, not one per serial or unit.
  EXPECT_FALSE(st.step());
}

// A single receipt does not insist on serials: the movement is stored, and the empty pieces must
// not end up as serials with a blank number.
TEST_F(StockServiceTest, SerialTextOfOnlyCommasAndBlanksRecordsNoSerial) {
  stock().procure(receipt(phone, 1, 10, kMain, " , ,, "));
  EXPECT_EQ(count("SELECT COUNT(*) FROM serial_registry"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions"), 1);
}

TEST_F(StockServiceTest, RefusedReceiptsWriteNothing) {
  // Puts A1 in the registry before the snapshot, for the first case to collide with.
  stock().procure(receipt(phone, 1, 10, kMain, "A1"));
  const std::string before = ledgerState();
  struct Case {
    const char* name;
    ProcureLine line;
  };
  // In "B1,A1" the good serial comes first, so a receipt that stopped at A1 without undoing its
  // work would leave B1 and a ledger row behind. NaN compares false with any number, so a check
  // for "zero or less" alone would let it through. 1e308 is finite and positive, so it takes an
  // upper bound to refuse it.
  const std::vector<Case> cases = {
      {"serial already registered", receipt(phone2, 1, 10, kMain, "B1,A1")},
      {"serial repeated within the text", receipt(phone2, 2, 10, kMain, "C1,C1")},
      {"unknown SKU", receipt(9999, 1)},
      {"unknown branch", receipt(phone, 1, 10, 77)},
      {"quantity not a number", receipt(phone, std::numeric_limits<double>::quiet_NaN())},
      {"cost not a number", receipt(phone, 1, std::numeric_limits<double>::infinity())},
      {"negative quantity", receipt(phone, -5)},
      {"zero quantity", receipt(phone, 0)},
      {"quantity past any stock", receipt(phone, 1e308)},
      {"negative cost", receipt(phone, 1, -1e308)},
      {"cost past any price", receipt(phone, 1, 1e300)},
      {"expiry not a date", receipt(phone, 1, 10, kMain, "", "31/01/2027")},
      {"expiry not on the calendar", receipt(phone, 1, 10, kMain, "", "2027-02-30")},
  };
  for (const auto& c : cases) {
    // The kind of exception is left open here; what counts is that the receipt is refused and the
    // tables are as before.
    EXPECT_THROW(stock().procure(c.line), std::exception) << c.name;
    EXPECT_EQ(ledgerState(), before) << c.name;
  }
}

TEST_F(StockServiceTest, AdjustSignsByKind) {
  struct Case {
    double quantity;
    const char* kind;
    double recorded;
  };
  // The kind alone decides the sign and only the size of the quantity is used: 3 and -3 with
  // adjustment_out both store -3. Zero is accepted, unlike in a receipt.
  for (const Case& c : std::vector<Case>{{3, "adjustment_out", -3},
                                         {-3, "adjustment_out", -3},
                                         {5, "adjustment_in", 5},
                                         {-5, "adjustment_in", 5},
                                         {0, "adjustment_in", 0}}) {
    const Id row = stock().adjust({phone, c.quantity, c.kind, kNorth, "AUDIT-1"}).id;
    auto st = db().prepare(
        "SELECT type, quantity, branch_id, reference, user_id, is_synced FROM stock_transactions "
        "WHERE id = ?1");
    st.bindValues(row);
    ASSERT_TRUE(st.step());
    // Both kinds are stored under the same type, so the direction of an adjustment can be read
    // only from the sign of its quantity.
    EXPECT_EQ(st.getText(0), "adjustment");
    EXPECT_EQ(st.getDouble(1), c.recorded) << c.quantity << " " << c.kind;
    EXPECT_EQ(st.getInt(2), kNorth);
    // A reference given by the caller is stored as it stands, with no generated number in front.
    EXPECT_EQ(st.getText(3), "AUDIT-1");
    EXPECT_EQ(st.getInt(4), 1);
    EXPECT_EQ(st.getInt(5), 0);
  }
}

TEST_F(StockServiceTest, AdjustRefusesUnknownKindsAndHugeCounts) {
  const std::string before = ledgerState();
  struct Case {
    double quantity;
    const char* kind;
    const char* message;
  };
  // The limit applies to the size, not the signed value: -1e300 is below 1000000000 as a number,
  // yet it is refused. An unknown kind is quoted in the message as it came, even when empty.
  for (const Case& c : std::vector<Case>{
           {2, "bogus_kind", "Unknown adjustment kind bogus_kind: use adjustment_in or adjustment_out."},
           {2, "", "Unknown adjustment kind : use adjustment_in or adjustment_out."},
           {-1e300, "adjustment_out", "Quantity must be at most 1000000000."},
       }) {
    try {
      stock().adjust({phone, c.quantity, c.kind, kNorth, "AUDIT-1"});
      ADD_FAILURE() << c.kind << ": accepted";
    } catch (const InvalidInput& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Quick entry obeys the same limit on size.
  EXPECT_THROW(stock().quickEntry({phone, -1e300, "adjustment", kMain}), InvalidInput);
  EXPECT_EQ(ledgerState(), before);
}

// Each movement leaves one access-log row naming its ledger row; a refused
// one leaves none.
TEST_F(StockServiceTest, EachMovementWritesOneAccessLogRow) {
  const Id in = stock().procure(receipt(phone, 10));
  const Id adjusted = stock().adjust({phone, 3, "adjustment_out", kMain, "damage"}).id;
  // A transfer stores two ledger rows but logs one movement, under the id of the arriving row.
  const Id arrived = stock().transfer({phone, 4, kMain, kNorth, "", {}}).arrivingId;
  // Only 10 - 3 - 4 = 3 are left at the main branch, so 400 is refused.
  EXPECT_THROW(stock().transfer({phone, 400, kMain, kNorth, "", {}}), InvalidInput);
  auto rows = db().prepare(
      "SELECT record_id FROM audit_logs WHERE action = 'Stock moved' AND table_name = 'stock_transactions' "
      "ORDER BY id");
  std::vector<Id> logged;
  while (rows.step()) logged.push_back(rows.getInt(0));
  // Comparing the whole list checks the number of log rows and their order, and shows that the
  // refused transfer added none.
  EXPECT_EQ(logged, (std::vector<Id>{in, adjusted, arrived}));
}

TEST_F(StockServiceTest, OnHandAfterMixedMovements) {
  stock().procure(receipt(phone, 10));
  stock().adjust({phone, 3, "adjustment_out", kMain, "damage"});
  stock().transfer({phone, 4, kMain, kNorth, "", {}});
  // A sale line as the invoice service writes it.
  db().execute(
      "INSERT INTO stock_transactions (sku_id, user_id, branch_id, type, quantity, source_type, reference) "
      "VALUES (?1, 1, ?2, 'out', -2, 'sale', 'Invoice: MB00001')",
      {phone, kMain});
  stock().adjust({phone, 5, "adjustment_out", kMain, "theft"});  // goes negative, still recorded

  // Comes to -4: the sum is not cut off at zero, and it includes the sale row that was inserted
  // without going through the service.
  EXPECT_EQ(stock().onHand(phone, kMain), 10 - 3 - 4 - 2 - 5);
  EXPECT_EQ(stock().onHand(phone, kNorth), 4);
  // A branch without rows has an on-hand of 0, not an error or a missing value.
  EXPECT_EQ(stock().onHand(phone, kSouth), 0);
  const auto list = stock().refreshInventory({kMain, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(recordOf(list, phone).current_stock, -4);
  // Still the cost of the receipt; the later movements have not changed it.
  EXPECT_EQ(recordOf(list, phone).cost_price, 10);
}

// Quantities are typed decimals (kilograms, metres): the on-hand of 0.1 and
// 0.2 received is 0.3, and selling that 0.3 leaves exactly nothing.
TEST_F(StockServiceTest, DecimalQuantitiesAddUpExactly) {
  // Added as doubles, 0.1 + 0.2 gives 0.30000000000000004 and 1.1 + 2.2 gives 3.3000000000000003.
  // The exact comparisons below therefore fail on a plain sum.
  stock().procure(receipt(phone, 0.1));
  stock().procure(receipt(phone, 0.2));
  stock().procure(receipt(cable, 1.1));
  stock().procure(receipt(cable, 2.2));
  // Reads the same balance in three ways, by on-hand, stock list and summary, so that none of them
  // can drift from the others. The summary value stays empty if the SKU is not found there.
  const auto sumsAt = [&](Id sku) {
    const auto list = stock().refreshInventory({kMain, std::nullopt, std::nullopt, std::nullopt});
    std::optional<double> summary;
    for (const auto& r : stock().getStockSummary(kMain)) {
      if (r.sku_id == sku) summary = r.available_stock;
    }
    return std::make_tuple(stock().onHand(sku, kMain), recordOf(list, sku).current_stock, summary);
  };
  EXPECT_EQ(sumsAt(phone), std::make_tuple(0.3, 0.3, std::optional<double>(0.3)));
  EXPECT_EQ(sumsAt(cable), std::make_tuple(3.3, 3.3, std::optional<double>(3.3)));

  // Without exact sums this would leave a tiny remainder, and the SKU would look as if it still
  // had stock.
  stock().adjust({phone, 0.3, "adjustment_out", kMain, "sold by weight"});
  const auto [onHand, listed, summary] = sumsAt(phone);
  EXPECT_EQ(onHand, 0);
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(summary, 0.0);
  // Negative zero equals zero, so the comparison above cannot see it; on a screen it could appear
  // as "-0".
  EXPECT_FALSE(std::signbit(listed));
}

TEST_F(StockServiceTest, StockListCoversEverySku) {
  stock().procure(receipt(phone, 5, 8));
  stock().procure(receipt(phone, 1, 12));
  // The latest cost, 9, is lower than the 12 before it, so that the highest and the latest price
  // can be told apart.
  stock().procure(receipt(phone, 1, 9));
  stock().procure(receipt(cable, 1, 99, kNorth));  // another branch does not count
  // SKUs of soft-deleted products stay listed.
  db().execute("UPDATE products SET deleted_at = CURRENT_TIMESTAMP WHERE name = 'Cable'");

  const auto list = stock().refreshInventory({kMain, std::nullopt, std::nullopt, std::nullopt});
  // PH-2 has no movements and the cable's product is soft-deleted, yet both have a line, in SKU
  // order.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].sku_id, phone);
  EXPECT_EQ(list[1].sku_id, phone2);
  EXPECT_EQ(list[2].sku_id, cable);
  EXPECT_EQ(list[0].product_name, "Phone");
  EXPECT_EQ(list[0].sku, "PH-1");
  EXPECT_EQ(list[0].current_stock, 7);
  EXPECT_EQ(list[0].cost_price, 12);  // the highest "in" cost, not the latest
  EXPECT_EQ(list[1].current_stock, 0);
  EXPECT_EQ(list[1].cost_price, 0);
  EXPECT_EQ(list[2].current_stock, 0);
  // The 99 paid in North does not appear here: the cost is looked up per branch, as the stock is.
  EXPECT_EQ(list[2].cost_price, 0);
}

TEST_F(StockServiceTest, SupplierAndDateFilters) {
  // Each of the five rows has its own quantity, so the sums in the table spell out which rows were
  // counted. Only this one costs 20, for the cost check further down.
  const Id early = stock().procure(receipt(phone, 5, 20));
  const Id onFrom = stock().procure({phone, 7, 5, kMain, kOtherVendor, "B2", {}, ""});
  const Id onTo = stock().procure(receipt(phone, 11, 5));
  const Id late = stock().procure(receipt(phone, 13, 5));
  const Id noTime = stock().adjust({phone, 17, "adjustment_in", kMain, "x"}).id;
  // The next four rows sit on the edges of February: the last second before it, its first, its
  // last, and the first second after it.
  db().execute("UPDATE stock_transactions SET created_at = '2026-01-31 23:59:59' WHERE id = ?1", {early});
  db().execute("UPDATE stock_transactions SET created_at = '2026-02-01 00:00:00' WHERE id = ?1", {onFrom});
  db().execute("UPDATE stock_transactions SET created_at = '2026-02-28 23:59:59' WHERE id = ?1", {onTo});
  db().execute("UPDATE stock_transactions SET created_at = '2026-03-01 00:00:00' WHERE id = ?1", {late});
  // A date without a time. As text it sorts before "2026-02-01 00:00:00", so comparing it with a
  // full timestamp would lose it from its own day.
  db().execute("UPDATE stock_transactions SET created_at = '2026-02-01' WHERE id = ?1", {noTime});

  struct Case {
    const char* name;
    std::optional<Id> supplier;
    std::optional<std::string> from, to;
    double stock;
  };
  // A range filters only when both dates are given; one alone, or two empty ones, leaves the full
  // 53. The adjustment of 17 has no supplier and so drops out of the supplier cases.
  const std::vector<Case> cases = {
      {"no filter", std::nullopt, std::nullopt, std::nullopt, 5 + 7 + 11 + 13 + 17},
      {"supplier", kVendor, std::nullopt, std::nullopt, 5 + 11 + 13},
      {"other supplier", kOtherVendor, std::nullopt, std::nullopt, 7},
      {"dates inclusive", std::nullopt, "2026-02-01", "2026-02-28", 7 + 11 + 17},
      {"supplier and dates", kVendor, "2026-02-01", "2026-02-28", 11},
      {"one date alone does not filter", std::nullopt, "2026-02-01", std::nullopt, 5 + 7 + 11 + 13 + 17},
      {"empty dates do not filter", std::nullopt, "", "", 5 + 7 + 11 + 13 + 17},
      {"a single day", std::nullopt, "2026-03-01", "2026-03-01", 13},
  };
  for (const auto& c : cases) {
    const auto list = stock().refreshInventory({kMain, c.supplier, c.from, c.to});
    EXPECT_EQ(recordOf(list, phone).current_stock, c.stock) << c.name;
    // The 20 comes from the January receipt, which the February and the other-supplier cases leave
    // out of the stock; the cost is still taken from the whole branch.
    EXPECT_EQ(recordOf(list, phone).cost_price, 20) << c.name;  // filters leave the cost alone
  }
  // Dates that are present but malformed raise an error, unlike missing ones. Ignoring them would
  // show the whole history as if it had been filtered.
  EXPECT_THROW(stock().refreshInventory({kMain, std::nullopt, "1/2/2026", "2026-02-28"}), InvalidInput);
  EXPECT_THROW(stock().refreshInventory({kMain, std::nullopt, "2026-02-01", "2026-02-30"}), InvalidInput);
}

TEST_F(StockServiceTest, TransferMovesQuantityAndSerials) {
  stock().procure(receipt(phone, 6, 10, kMain, "S1,S2,S3"));
  // The sign is ignored, so -4 moves four units. Naming two serials for four units is accepted:
  // the serials say which pieces go, the quantity how many.
  const TransferResult r = stock().transfer({phone, -4, kMain, kNorth, "Rebalance", {"S1", "S3"}});

  // The memo is kept behind a generated number and does not replace it.
  EXPECT_THAT(r.reference, MatchesRegex("TRF-[0-9]+ Rebalance"));
  EXPECT_EQ(stock().onHand(phone, kMain), 2);
  EXPECT_EQ(stock().onHand(phone, kNorth), 4);
  // The leaving row is written before the arriving one, so ordering by id gives the source first.
  // Both carry the same reference, which is what ties them together.
  auto st = db().prepare(
      "SELECT id, branch_id, quantity, type, reference, user_id, is_synced FROM stock_transactions "
      "WHERE type = 'transfer' ORDER BY id");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), r.leavingId);
  EXPECT_EQ(st.getInt(1), kMain);
  EXPECT_EQ(st.getDouble(2), -4);
  EXPECT_EQ(st.getText(4), r.reference);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), r.arrivingId);
  EXPECT_EQ(st.getInt(1), kNorth);
  EXPECT_EQ(st.getDouble(2), 4);
  EXPECT_EQ(st.getText(4), r.reference);
  EXPECT_EQ(st.getInt(5), 1);
  EXPECT_EQ(st.getInt(6), 0);
  EXPECT_FALSE(st.step());

  EXPECT_THAT(serialsAt(phone, kMain), ElementsAre("S2"));
  EXPECT_THAT(serialsAt(phone, kNorth), ElementsAre("S1", "S3"));
  // The serials that moved now point at the arriving row, so their last movement can be looked up
  // from the registry. S2 stays with its receipt.
  EXPECT_EQ(count("SELECT COUNT(*) FROM serial_registry WHERE transaction_id = ?1", {r.arrivingId}), 2);
}

TEST_F(StockServiceTest, TransferWithoutMemoGetsATrfReference) {
  stock().procure(receipt(cable, 3));
  const TransferResult r = stock().transfer({cable, 1, kMain, kSouth, "  ", {}});
  // rfind with position 0 tests only the start of the text, so 0 means it begins with "TRF-". A
  // memo of blanks counts as none.
  EXPECT_EQ(r.reference.rfind("TRF-", 0), 0u);
  EXPECT_GT(r.reference.size(), 10u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions WHERE reference = ?1", {r.reference}), 2);
}

// One memo on two transfers: two documents, each with its own two rows.
TEST_F(StockServiceTest, TransfersWithOneMemoKeepTheirOwnReferences) {
  stock().procure(receipt(cable, 6));
  const TransferResult first = stock().transfer({cable, 1, kMain, kSouth, "Rebalance", {}});
  const TransferResult second = stock().transfer({cable, 2, kMain, kSouth, "Rebalance", {}});
  // The generated number has to differ even when the memo, SKU and branches are the same;
  // otherwise following one reference would bring up four rows of two transfers.
  EXPECT_NE(first.reference, second.reference);
  for (const auto& r : {first, second}) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions WHERE reference = ?1", {r.reference}), 2) << r.reference;
  }
  EXPECT_EQ(second.stock.size(), 2u);
  // 6 - 1 - 2 = 3 are left at the source, and 1 + 2 = 3 have arrived.
  EXPECT_EQ(second.stock[0].on_hand, 3);  // the source afterwards
  EXPECT_EQ(second.stock[1].on_hand, 3);  // the destination afterwards
}

TEST_F(StockServiceTest, RefusedTransfersWriteNothing) {
  // One serial for each way to be wrong: P2 belongs to the sibling SKU, S9 is at another branch,
  // and S1 and S2 are where they should be.
  stock().procure(receipt(phone, 6, 10, kMain, "S1,S2"));
  stock().procure(receipt(phone2, 1, 10, kMain, "P2"));
  stock().procure(receipt(phone, 1, 10, kSouth, "S9"));
  const std::string before = ledgerState();
  struct Case {
    const char* name;
    TransferLine line;
    std::string message;
  };
  // S1 is valid and comes before ZZ, so the failure happens partway and S1 must be back at the
  // source afterwards. A serial named twice gets the same answer as a missing one. In the last
  // case the size is compared, 6.5 against 6, so a minus sign does not get round the stock check.
  const std::vector<Case> cases = {
      {"unknown serial", {phone, 2, kMain, kNorth, "T", {"S1", "ZZ"}}, "Serial ZZ not found."},
      {"serial of another SKU", {phone, 1, kMain, kNorth, "T", {"P2"}}, "Serial P2 not found."},
      {"serial at another branch", {phone, 1, kMain, kNorth, "T", {"S9"}}, "Serial S9 not found."},
      {"same serial twice", {phone, 2, kMain, kNorth, "T", {"S2", "S2"}}, "Serial S2 not found."},
      {"same branch",
       {phone, 1, kMain, kMain, "T", {}},
       "Invalid destination branch. You must select a different branch to receive stock."},
      {"unknown destination", {phone, 1, kMain, 42, "T", {}}, "Unknown branch id 42."},
      {"unknown SKU", {4242, 1, kMain, kNorth, "T", {}}, "Unknown SKU id 4242."},
      {"quantity not a number", {phone, std::nan(""), kMain, kNorth, "T", {}}, "Quantity must be a number."},
      {"nothing to move", {phone, 0, kMain, kNorth, "T", {}}, "Quantity must be greater than 0."},
      {"more than the source holds", {phone, 7, kMain, kNorth, "T", {}},
       "Insufficient stock. Available: 6"},
      {"more than the source holds, given negative", {phone, -6.5, kMain, kNorth, "T", {}},
       "Insufficient stock. Available: 6"},
  };
  for (const auto& c : cases) {
    try {
      stock().transfer(c.line);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::exception& e) {
      // One side is a std::string, so the texts are compared and not the pointers.
      EXPECT_EQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(ledgerState(), before) << c.name;
  }
}

TEST_F(StockServiceTest, StockSummaryAndMasterData) {
  const Id brand = catalog().addLookup(CatalogView::Inventory, "brands", {{"name", "Acme"}});
  const Id cat = catalog().addLookup(CatalogView::Inventory, "categories", {{"name", "Phones"}});
  // Only Phone gets a brand and a category; Cable is left without, to show the texts used in their
  // place.
  db().execute("UPDATE products SET brand_id = ?1, category_id = ?2 WHERE name = 'Phone'", {brand, cat});
  stock().procure(receipt(phone, 3));
  // Brings the phone back to 3 - 3 = 0, which the summary must report as 0 and not as missing.
  // Cable, with no rows, is the opposite case.
  stock().adjust({phone, 3, "adjustment_out", kMain, "count"});

  const auto summary = stock().getStockSummary(kMain);
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[0].sku_id, phone);
  EXPECT_EQ(summary[0].brand_name, "Acme");
  EXPECT_EQ(summary[0].cat_name, "Phones");
  EXPECT_EQ(summary[0].available_stock, 0.0);  // rows summing to zero
  EXPECT_EQ(summary[2].sku_id, cable);
  EXPECT_EQ(summary[2].brand_name, "No Brand");
  EXPECT_EQ(summary[2].cat_name, "General");
  EXPECT_FALSE(summary[2].available_stock.has_value());  // no rows at all

  const MasterData data = stock().getMasterData();
  // Master data lists the plain names, without ids.
  EXPECT_THAT(data.cats, ElementsAre("Phones"));
  EXPECT_THAT(data.brands, ElementsAre("Acme"));
  ASSERT_EQ(stock().branches().size(), 3u);
  EXPECT_EQ(stock().branches()[1].name, "North");
}

TEST_F(StockServiceTest, QuickEntryBooksIntoTheBranch) {
  struct Case {
    const char* type;
    double quantity;
    const char* stored;
    double recorded;
  };
  // A purchase or a return is incoming stock whatever the sign, so -4 is stored as 4. An
  // adjustment keeps its sign, as here the sign is the only thing that gives its direction.
  for (const Case& c :
       std::vector<Case>{{"purchase", -4, "in", 4}, {"return", 2, "in", 2}, {"adjustment", -3, "adjustment", -3}}) {
    const Id row = stock().quickEntry({phone, c.quantity, c.type, kSouth}).id;
    auto st = db().prepare("SELECT type, quantity, branch_id, reference FROM stock_transactions WHERE id = ?1");
    st.bindValues(row);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getText(0), c.stored) << c.type;
    EXPECT_EQ(st.getDouble(1), c.recorded) << c.type;
    EXPECT_EQ(st.getInt(2), kSouth);
    // The entry has no reference field filled in, so one is generated, with the same prefix for
    // all three types.
    EXPECT_EQ(st.getText(3).rfind("ADJ-", 0), 0u);
  }
  // "transfer" is a type the ledger does use, but quick entry names one branch and could write
  // only half of it, so it is refused like the unknown "gift".
  EXPECT_THROW(stock().quickEntry({phone, 1, "transfer", kSouth}), InvalidInput);
  EXPECT_THROW(stock().quickEntry({phone, 1, "gift", kSouth}), InvalidInput);
  // The three accepted entries and nothing from the two refused ones.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions"), 3);
}

TEST_F(StockServiceTest, SplitSerials) {
  EXPECT_THAT(splitSerials("A1, ,A2,"), ElementsAre("A1", "A2"));
  // Trimming covers tabs and line breaks as well as blanks, so pasted text gives clean serials.
  // Only the comma separates.
  EXPECT_THAT(splitSerials(" x ,\ty\n"), ElementsAre("x", "y"));
  // Pieces that are empty after trimming are dropped, so the result may be an empty list but holds
  // no empty serial.
  EXPECT_TRUE(splitSerials(", , ,").empty());
  EXPECT_TRUE(splitSerials("").empty());
}

}  // namespace
}  // namespace tradevane::inventory
