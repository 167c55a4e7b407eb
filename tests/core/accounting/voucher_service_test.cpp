// Posting the book on a real pos.db: the balance rule, the refusals (with
// nothing written), one transaction per voucher, repeated posts and the
// cash desk.
#include "core/accounting/voucher_service.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "book_fixture.h"
#include "core/accounting/accounting_commands.h"
#include "ipc/router.h"
#include "support/command_failure.h"

namespace tradevane::accounting {
namespace {

// Three posting accounts and one group make up the chart, and nothing is posted in the
// constructor: several tests expect a count of zero vouchers after a refusal, so a voucher added
// here would break them.
class VoucherTest : public BookTest {
 protected:
  VoucherTest() {
    cash_ = add("1001", "Cash in Hand", "asset");
    bank_ = add("1002", "Bank Loan", "liability");
    sales_ = add("4001", "Sales", "income");
    // A group only heads other accounts. The refusal tests use it to show that neither a journal
    // line nor a desk entry may name it.
    assets_ = group("1", "Assets", "asset");
  }
  std::int64_t vouchersStored() { return count("SELECT COUNT(*) FROM vouchers"); }
  std::int64_t linesStored() { return count("SELECT COUNT(*) FROM voucher_lines"); }
  // Debits minus credits in cents, so an account that was only credited reads negative. The
  // opening balance is not counted, and COALESCE turns the NULL sum of an account without lines
  // into 0.
  Cents balanceOf(Id account) {
    return count("SELECT COALESCE(SUM(debit_cents), 0) - COALESCE(SUM(credit_cents), 0) FROM voucher_lines"
                 " WHERE account_id = ?1",
                 {account});
  }
  // Party and cash are optional so that a test can leave either out, and the amount stays text as
  // typed. Every entry gets the same date, which leaves the order of entry to tell them apart in
  // the history test.
  DeskEntry desk(const std::string& mode, std::optional<Id> party, std::optional<Id> cash, const std::string& amount,
                 const std::string& narration = "") {
    DeskEntry e;
    e.mode = mode;
    e.date = "2026-03-07";
    e.partyAccountId = party;
    e.cashAccountId = cash;
    e.amount = amount;
    e.narration = narration;
    return e;
  }

  Id cash_ = 0, bank_ = 0, sales_ = 0, assets_ = 0;
};

// The rule the journal's badge and button use too: each voucher of the
// shared table is stored exactly when it balances, with its rounded lines.
TEST_F(VoucherTest, StoresAVoucherExactlyWhenItsRoundedLinesBalance) {
  std::ifstream file(std::string(TRADEVANE_SOURCE_DIR) + "/tests/fixtures/book_cents.json");
  ASSERT_TRUE(file);
  const auto cases = nlohmann::json::parse(file).at("vouchers");
  // An empty table would let the loop below pass without checking a single voucher.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    JournalVoucher v;
    v.date = "2026-03-01";
    // Lines alternate between the two accounts: first Cash, then Sales, then Cash again. This
    // picks only the account; both the debit and the credit come from the table's pair, so a
    // "debit side" line may well carry a credit.
    bool debitSide = true;
    for (const auto& line : c.at("lines")) {
      v.lines.push_back({debitSide ? cash_ : sales_, line.at(0).get<std::string>(), line.at(1).get<std::string>()});
      debitSide = !debitSide;
    }
    const std::int64_t before = vouchersStored();
    const std::string outcome = refusal([&] { vouchers().postJournal(v); });
    if (c.at("balances").get<bool>()) {
      EXPECT_EQ(outcome, "(accepted)");
      // The posted result is dropped inside the lambda, so the voucher is found again as the
      // highest id, the last one inserted.
      const Id id = count("SELECT MAX(id) FROM vouchers");
      // Summed from the stored cents, so it is the rounded lines that must cancel out, not the
      // amounts as typed.
      EXPECT_EQ(count("SELECT SUM(debit_cents) - SUM(credit_cents) FROM voucher_lines WHERE voucher_id = ?1", {id}), 0);
    } else {
      EXPECT_EQ(outcome, "Voucher is not balanced!");
      // Compared with the count taken before the post, because balanced cases earlier in the loop
      // stay in the book.
      EXPECT_EQ(vouchersStored(), before);
    }
  }
}

TEST_F(VoucherTest, JournalStoresTheVoucherAndItsLinesAsTheBookKeepsThem) {
  // 1.005 rounds up to 101 cents and so equals the 1.01 on the other side: this voucher balances
  // only once its lines are rounded.
  const Posted posted = journal("2026-03-01", {{cash_, "1.005", "0"}, {sales_, "0", "1.01"}, {bank_, "0", "0"}},
                                "Opening sale");
  EXPECT_FALSE(posted.repeated);
  EXPECT_EQ(posted.total, 101);
  ASSERT_EQ(posted.lines.size(), 2u);  // the line of zeros is left out
  auto v = db().prepare(
      "SELECT voucher_type, status, branch_id, currency_id, exchange_rate, description, voucher_date, uuid,"
      " total_debit_cents, total_credit_cents, reference, posted_at FROM vouchers WHERE id = ?1");
  v.bindValues(posted.id);
  ASSERT_TRUE(v.step());
  EXPECT_EQ(v.getText(0), "journal");
  EXPECT_EQ(v.getText(1), "posted");
  EXPECT_EQ(v.getInt(2), 1);
  EXPECT_EQ(v.getInt(3), 1);
  EXPECT_EQ(v.getDouble(4), 1.0);
  EXPECT_EQ(v.getText(5), "Opening sale");
  EXPECT_EQ(v.getText(6), "2026-03-01");
  EXPECT_EQ(v.getText(7), posted.uuid);
  EXPECT_EQ(v.getText(7).size(), 36u);
  EXPECT_EQ(v.getInt(8), 0);  // totals are summed from the lines, never stored
  EXPECT_EQ(v.getInt(9), 0);
  EXPECT_TRUE(v.isNull(10));
  EXPECT_TRUE(v.isNull(11));
  EXPECT_EQ(balanceOf(cash_), 101);
  EXPECT_EQ(balanceOf(sales_), -101);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines WHERE party_id IS NOT NULL OR description IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'Voucher posted' AND record_id = ?1", {posted.id}), 1);
}

// Each refusal is a 400 with its text and leaves the book as it was.
TEST_F(VoucherTest, JournalRefusalsWriteNothing) {
  using Lines = std::vector<JournalLine>;
  // Some cases have equal totals and must still be refused: 5 and 5 on one line, or no amounts at
  // all, where 0 equals 0. The missing account and the group stand on zero lines beside a balanced
  // pair, so accounts are checked even on lines that would not be stored. Messages count lines
  // from 1.
  const struct {
    const char* name;
    std::string date;
    Lines lines;
    std::string message;
  } cases[] = {
      {"negative debit", "2026-03-01", {{cash_, "-100", "0"}, {sales_, "-100", "0"}}, "Line 1: the debit cannot be negative."},
      {"negative credit against a debit", "2026-03-01", {{cash_, "100", "0"}, {sales_, "0", "-100"}},
       "Line 2: the credit cannot be negative."},
      {"not a number", "2026-03-01", {{cash_, "12abc", "0"}, {sales_, "0", "12"}}, "Line 1: the debit is not a number."},
      {"both sides on one line", "2026-03-01", {{cash_, "5", "5"}, {sales_, "0", "0"}},
       "Line 1: a line carries either a debit or a credit, not both."},
      {"unbalanced", "2026-03-01", {{cash_, "100", "0"}, {sales_, "0", "90"}}, "Voucher is not balanced!"},
      {"no amounts at all", "2026-03-01", {{cash_, "", ""}, {sales_, "0", "0"}}, "Voucher is not balanced!"},
      {"a line without an account", "2026-03-01", {{cash_, "100", "0"}, {sales_, "0", "100"}, {std::nullopt, "0", "0"}},
       "Please select accounts for all lines."},
      {"a group account", "2026-03-01", {{assets_, "100", "0"}, {sales_, "0", "100"}},
       "\"Assets\" is a group account: choose a posting account."},
      {"a zero line on a group", "2026-03-01", {{cash_, "100", "0"}, {sales_, "0", "100"}, {assets_, "0", "0"}},
       "\"Assets\" is a group account: choose a posting account."},
      {"an unknown account", "2026-03-01", {{cash_, "100", "0"}, {9999, "0", "100"}}, "Account #9999 does not exist."},
      {"no date", "", {{cash_, "100", "0"}, {sales_, "0", "100"}}, "Voucher date must be a date (YYYY-MM-DD)."},
      {"a date the calendar lacks", "2026-02-30", {{cash_, "100", "0"}, {sales_, "0", "100"}},
       "Voucher date must be a date (YYYY-MM-DD)."},
      {"not a date", "07/03/2026", {{cash_, "100", "0"}, {sales_, "0", "100"}}, "Voucher date must be a date (YYYY-MM-DD)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JournalVoucher v;
    v.date = c.date;
    v.lines = c.lines;
    // Caught by hand because the status is checked along with the text. ADD_FAILURE records an
    // accepted voucher and lets the remaining cases run.
    try {
      vouchers().postJournal(v);
      ADD_FAILURE() << "accepted";
    } catch (const ipc::CommandError& e) {
      EXPECT_EQ(e.status(), 400);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Zero holds for every round since no case may store anything; a row left by one case would
    // fail the later ones too.
    EXPECT_EQ(vouchersStored(), 0);
    EXPECT_EQ(linesStored(), 0);
  }
}

// A failure after the voucher row went in (here a line the database refuses)
// takes the voucher and its lines back with it.
TEST_F(VoucherTest, AFailurePartWayLeavesNothing) {
  // The account id is written into the SQL because a trigger cannot hold bound parameters.
  // RAISE(ABORT) undoes only the failing insert and keeps the transaction open, so the voucher row
  // disappears only if the posting rolls back its whole transaction.
  db().execute(
      "CREATE TRIGGER refuse_sales_line BEFORE INSERT ON voucher_lines WHEN NEW.account_id = " +
      std::to_string(sales_) + " BEGIN SELECT RAISE(ABORT, 'line refused'); END");
  EXPECT_NE(refusal([&] { move("2026-03-01", cash_, sales_, "10"); }).find("line refused"), std::string::npos);
  EXPECT_EQ(vouchersStored(), 0);
  EXPECT_EQ(linesStored(), 0);
  // The audit entry belongs to the same unit of work: a voucher that was not kept must not be
  // logged as posted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'Voucher posted'"), 0);
}

TEST_F(VoucherTest, ARepeatedPostOfOneVoucherStoresItOnce) {
  JournalVoucher v;
  v.uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";  // the page's, in any case
  v.date = "2026-03-01";
  v.lines = {{cash_, "40", "0"}, {sales_, "0", "40"}};
  const Posted first = vouchers().postJournal(v);
  // The uuid identifies the voucher, so the second post returns the first one's id and total and
  // adds no lines: Cash stays at 4000 rather than 8000.
  const Posted again = vouchers().postJournal(v);
  EXPECT_FALSE(first.repeated);
  EXPECT_TRUE(again.repeated);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.total, 4000);
  EXPECT_EQ(first.uuid, "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(vouchersStored(), 1);
  EXPECT_EQ(balanceOf(cash_), 4000);

  // The second value is well formed but its third group starts with 1, and that digit is the
  // version, which has to be 4.
  for (const char* bad : {"not-a-uuid", "0f8fad5b-d9cb-169f-a165-70867728950e"}) {
    v.uuid = bad;
    EXPECT_EQ(refusal([&] { vouchers().postJournal(v); }), "uuid must be a version-4 UUID.") << bad;
  }
  EXPECT_EQ(vouchersStored(), 1);
}

TEST_F(VoucherTest, DeskReceiptAndPaymentPostTwoOppositeLines) {
  const Id party = add("2001", "Bilal Traders", "asset");
  const Posted receipt = vouchers().postDesk(desk("receipt", party, cash_, "250.50"));
  const Posted payment = vouchers().postDesk(desk("payment", party, bank_, "100", "Bill #102 payment"));

  auto v = db().prepare("SELECT voucher_type, description, voucher_date FROM vouchers ORDER BY id");
  ASSERT_TRUE(v.step());
  EXPECT_EQ(v.getText(0), "receipt");
  EXPECT_EQ(v.getText(1), "Quick receipt");
  EXPECT_EQ(v.getText(2), "2026-03-07");
  ASSERT_TRUE(v.step());
  EXPECT_EQ(v.getText(0), "payment");
  EXPECT_EQ(v.getText(1), "Bill #102 payment");

  ASSERT_EQ(receipt.lines.size(), 2u);
  EXPECT_EQ(receipt.lines[0].accountId, cash_);  // a receipt debits the cash side
  EXPECT_EQ(receipt.lines[0].debit, 25050);
  EXPECT_EQ(receipt.lines[1].accountId, party);
  EXPECT_EQ(receipt.lines[1].credit, 25050);
  EXPECT_EQ(payment.lines[0].accountId, party);  // a payment debits the party
  EXPECT_EQ(payment.lines[1].accountId, bank_);
  EXPECT_EQ(balanceOf(cash_), 25050);
  // The receipt credited the party 25050 and the payment debited it 10000, which leaves -15050.
  EXPECT_EQ(balanceOf(party), -25050 + 10000);
  EXPECT_EQ(balanceOf(bank_), -10000);

  // The same account on both sides: two lines that cancel out.
  vouchers().postDesk(desk("receipt", cash_, cash_, "5"));
  EXPECT_EQ(balanceOf(cash_), 25050);
  // One line from the first receipt and two from this one, 500 debit and 500 credit, which is why
  // the balance above did not move.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines WHERE account_id = ?1", {cash_}), 3);
}

TEST_F(VoucherTest, DeskRefusalsWriteNothing) {
  const Id party = add("2001", "Bilal Traders", "asset");
  // 0.004 rounds to 0 cents and is answered like a blank or zero amount, as is text that is no
  // number. A negative amount has its own message.
  const struct {
    const char* name;
    DeskEntry entry;
    std::string message;
  } cases[] = {
      {"no party", desk("receipt", std::nullopt, cash_, "10"), "Please fill all fields"},
      {"no cash account", desk("receipt", party, std::nullopt, "10"), "Please fill all fields"},
      {"no amount", desk("receipt", party, cash_, ""), "Please fill all fields"},
      {"zero", desk("receipt", party, cash_, "0"), "Please fill all fields"},
      {"less than a cent", desk("receipt", party, cash_, "0.004"), "Please fill all fields"},
      {"not a number", desk("receipt", party, cash_, "ten"), "Please fill all fields"},
      {"negative", desk("payment", party, cash_, "-50"), "Amount cannot be negative."},
      {"a group account", desk("receipt", assets_, cash_, "10"),
       "\"Assets\" is a group account: choose a posting account."},
      {"an unknown mode", desk("refund", party, cash_, "10"), "mode must be \"receipt\" or \"payment\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal([&] { vouchers().postDesk(c.entry); }), c.message);
  }
  EXPECT_EQ(vouchersStored(), 0);
}

TEST_F(VoucherTest, DeskHistoryListsTheLatestReceiptsAndPayments) {
  const Id party = add("2001", "Bilal Traders", "asset");
  move("2026-03-01", cash_, sales_, "999");  // a journal voucher is not desk work
  // The amount doubles as the entry's number: odd ones are receipts, even ones payments. Of the 16
  // entries the list holds 15, so it runs from 16 (1600 cents) down to 2 (200 cents) and the first
  // drops out.
  for (int i = 1; i <= 16; ++i) {
    vouchers().postDesk(desk(i % 2 ? "receipt" : "payment", party, cash_, std::to_string(i)));
  }
  const auto rows = vouchers().deskHistory();
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows.front().total_cents, 1600);  // newest first
  EXPECT_EQ(rows.front().voucher_type, "payment");
  EXPECT_EQ(rows.front().dr_account, "Bilal Traders");
  EXPECT_EQ(rows.front().cr_account, "Cash in Hand");
  EXPECT_EQ(rows.front().description, "Quick payment");
  EXPECT_EQ(rows.back().total_cents, 200);
  EXPECT_EQ(rows[1].dr_account, "Cash in Hand");  // a receipt
}

// Over the wire the amounts may come as numbers: they are read as the
// decimal they print as, never through a float's binary value.
TEST_F(VoucherTest, CommandsReadTypedAmountsAsDecimals) {
  ipc::Router router;
  registerAccountingCommands(router, databases_);
  // The debit is a JSON number and the credit a string, and both must become 101 cents.
  // Multiplying the double 1.005 by 100 gives slightly less than 100.5, which would round to 100
  // and leave the voucher unbalanced.
  const ipc::Json posted = router.call(
      "accounting.postJournal",
      {{"voucher",
        {{"date", "2026-03-01"},
         {"description", ""},
         {"lines", {{{"accountId", cash_}, {"debit", 1.005}, {"credit", 0}}, {{"accountId", sales_}, {"debit", ""}, {"credit", "1.005"}}}}}}});
  EXPECT_EQ(posted["total"], 101);
  EXPECT_EQ(balanceOf(cash_), 101);
  // An accountId that is text is refused by the command with a message naming the field. The
  // voucher is unbalanced as well, so this also shows that the field's type is checked first.
  const auto [status, message] = test::failureOf(
      router, "accounting.postJournal",
      {{"voucher", {{"date", "2026-03-01"}, {"lines", {{{"accountId", "1; DROP TABLE vouchers"}, {"debit", 1}}}}}}});
  EXPECT_EQ(status, 400);
  EXPECT_NE(message.find("accountId"), std::string::npos);
}

}  // namespace
}  // namespace tradevane::accounting
