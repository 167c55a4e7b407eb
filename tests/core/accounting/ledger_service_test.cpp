// An account's ledger on a real pos.db: the balance brought forward (also
// when the ledger is the first thing read), running balances around the
// range's edges and across pages, the order of one day's lines, and the
// trial balance of a period.
#include "core/accounting/ledger_service.h"

#include <gtest/gtest.h>

#include "book_fixture.h"

namespace tradevane::accounting {
namespace {

class LedgerTest : public BookTest {
 protected:
  LedgerTest() {
    party_ = add("1201", "Bilal Traders", "asset", std::nullopt, false, "1000");
    cash_ = add("1001", "Cash", "asset");
    sales_ = add("4001", "Sales", "income");
  }
  LedgerPage read(Id account, const std::string& from, const std::string& to, int offset = 0, int limit = 100) {
    return ledgers().ledger(LedgerQuery{account, from, to, offset, limit});
  }
  static std::vector<Cents> running(const LedgerPage& page) {
    std::vector<Cents> out;
    for (const LedgerRow& r : page.rows) out.push_back(r.running);
    return out;
  }

  Id party_ = 0, cash_ = 0, sales_ = 0;
};

TEST_F(LedgerTest, BroughtForwardAndRunningBalanceOnTheFirstRead) {
  move("2025-12-31", party_, sales_, "200");  // before the range
  move("2026-02-10", cash_, party_, "50");    // inside it
  // The ledger is the first thing this cache reads: the opening balance
  // comes with the rows, not from a tree loaded elsewhere.
  BookCache fresh;
  const LedgerPage page = LedgerService(fresh, db_).ledger({party_, "2026-01-01", "2026-12-31", 0, 100});
  ASSERT_TRUE(page.account);
  EXPECT_EQ(page.account->name, "Bilal Traders");
  EXPECT_EQ(page.account->opening_balance_cents, 100000);
  EXPECT_EQ(page.opening, 120000);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].credit, 5000);
  EXPECT_EQ(page.rows[0].debit, 0);
  EXPECT_EQ(page.rows[0].running, 115000);
  EXPECT_EQ(page.rows[0].voucher_type, "journal");
  EXPECT_EQ(page.closing, 115000);
  EXPECT_EQ(page.total, 1);
}

TEST_F(LedgerTest, RangeEdges) {
  move("2026-01-01", party_, sales_, "1");  // on From
  move("2026-01-15", party_, sales_, "2");
  move("2026-01-31", party_, sales_, "4");  // on To
  move("2026-02-01", party_, sales_, "8");  // the day after

  const struct {
    const char* name;
    const char* from;
    const char* to;
    Cents opening;
    std::vector<Cents> running;
    Cents closing;
  } cases[] = {
      {"both edges inside", "2026-01-01", "2026-01-31", 100000, {100100, 100300, 100700}, 100700},
      {"one day", "2026-01-15", "2026-01-15", 100100, {100300}, 100300},
      {"no lines in the range", "2026-03-01", "2026-03-31", 101500, {}, 101500},
      {"From after To", "2026-01-20", "2026-01-10", 100300, {}, 100300},
      {"everything", "2000-01-01", "2099-12-31", 100000, {100100, 100300, 100700, 101500}, 101500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LedgerPage page = read(party_, c.from, c.to);
    EXPECT_EQ(page.opening, c.opening);
    EXPECT_EQ(running(page), c.running);
    EXPECT_EQ(page.closing, c.closing);
    EXPECT_EQ(page.total, static_cast<std::int64_t>(c.running.size()));
  }
}

// One day's lines follow their vouchers, then their own ids: a voucher
// entered later but dated earlier goes before the day's others.
TEST_F(LedgerTest, OneDaysLinesInVoucherThenLineOrder) {
  const Posted late = move("2026-01-10", cash_, sales_, "1");
  const Posted early = move("2026-01-09", cash_, sales_, "2");
  const Posted split = journal("2026-01-10", {{cash_, "3", "0"}, {cash_, "4", "0"}, {sales_, "0", "7"}});
  const LedgerPage page = read(cash_, "2026-01-01", "2026-01-31");
  std::vector<std::pair<Id, Cents>> order;
  for (const LedgerRow& r : page.rows) order.emplace_back(r.voucher_id, r.debit);
  EXPECT_EQ(order, (std::vector<std::pair<Id, Cents>>{{early.id, 200}, {late.id, 100}, {split.id, 300}, {split.id, 400}}));
  EXPECT_EQ(running(page), (std::vector<Cents>{200, 300, 600, 1000}));
}

TEST_F(LedgerTest, PagesCarryTheRunningBalanceOn) {
  for (int day = 1; day <= 9; ++day) move("2026-01-0" + std::to_string(day), party_, sales_, std::to_string(day));
  const LedgerPage second = read(party_, "2026-01-03", "2026-01-31", 2, 3);
  EXPECT_EQ(second.total, 7);  // the 3rd to the 9th
  EXPECT_EQ(second.opening, 100000 + 100 + 200);
  // Lines 5, 6 and 7 of the month.
  EXPECT_EQ(running(second), (std::vector<Cents>{100000 + 1500, 100000 + 2100, 100000 + 2800}));
  EXPECT_EQ(second.closing, 100000 + 4500);
  EXPECT_TRUE(read(party_, "2026-01-03", "2026-01-31", 7, 3).rows.empty());
}

TEST_F(LedgerTest, ReadsFollowNewPostingsAndRefuseBadQueries) {
  move("2026-01-05", cash_, sales_, "10");
  EXPECT_EQ(read(cash_, "2026-01-01", "2026-01-31").closing, 1000);
  move("2026-01-04", cash_, sales_, "5");  // dated before the first
  const LedgerPage after = read(cash_, "2026-01-01", "2026-01-31");
  EXPECT_EQ(running(after), (std::vector<Cents>{500, 1500}));

  const LedgerPage unknown = read(9999, "2026-01-01", "2026-01-31");
  EXPECT_FALSE(unknown.account);
  EXPECT_EQ(unknown.closing, 0);
  EXPECT_TRUE(unknown.rows.empty());

  const struct {
    LedgerQuery query;
    std::string message;
  } bad[] = {
      {{cash_, "", "2026-01-31", 0, 10}, "From Date must be a date (YYYY-MM-DD)."},
      {{cash_, "2026-01-01", "2026-13-01", 0, 10}, "To Date must be a date (YYYY-MM-DD)."},
      {{cash_, "2026-01-01", "2026-01-31", -1, 10}, "offset must be 0 or more."},
      {{cash_, "2026-01-01", "2026-01-31", 0, 5001}, "limit must be between 1 and 5000."},
  };
  for (const auto& c : bad) EXPECT_EQ(refusal([&] { ledgers().ledger(c.query); }), c.message);
}

// The ledger is read two ways: from the account's per-date sums when every
// date's vouchers carry ids above the previous date's, from a kept index of
// its lines in ledger order otherwise (busy and rare accounts by different
// paths). Each must agree with the plain SQL of the ledger's order.
class LedgerAgreementTest : public LedgerTest {
 protected:
  LedgerAgreementTest() { rare_ = add("1301", "Rarely used", "asset"); }

  // 60 vouchers over 20 days of January, several a day, some of four lines.
  void postBook(bool inDateOrder) {
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    struct Draft {
      std::uint32_t day;
      std::string amount;
      bool split;
      bool onCash;
    };
    std::vector<Draft> drafts;
    for (int i = 0; i < 60; ++i) {
      const std::uint32_t day = 1 + next(20);
      const std::string amount = std::to_string(1 + next(500)) + "." + std::to_string(10 + next(90));
      drafts.push_back({day, amount, i % 20 == 5, next(2) == 1});
    }
    if (inDateOrder) std::stable_sort(drafts.begin(), drafts.end(), [](auto& a, auto& b) { return a.day < b.day; });
    for (const Draft& d : drafts) {
      const std::string date = std::string(d.day < 10 ? "2026-01-0" : "2026-01-") + std::to_string(d.day);
      if (d.split) {
        journal(date, {{rare_, d.amount, "0"}, {rare_, d.amount, "0"}, {cash_, "0", d.amount}, {cash_, "0", d.amount}});
      } else {
        move(date, d.onCash ? cash_ : party_, sales_, d.amount);
      }
    }
  }

  // Reads the account's ledger of from..to in pages of 7 (so pages begin
  // inside a day) and compares every line, running balance, the balance
  // brought forward, the closing balance and the count with plain SQL.
  void expectAgreesWithSql(Id account, const std::string& from, const std::string& to) {
    SCOPED_TRACE(std::to_string(account) + " " + from + ".." + to);
    auto st = db().prepare(
        "SELECT l.id, v.voucher_date, (SELECT COALESCE(opening_balance_cents, 0) FROM accounts WHERE id = ?1) +"
        " SUM(l.debit_cents - l.credit_cents) OVER (ORDER BY v.voucher_date, v.id, l.id)"
        " FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id WHERE l.account_id = ?1"
        " ORDER BY v.voucher_date, v.id, l.id");
    st.bindValues(account);
    Cents opening = count("SELECT COALESCE(opening_balance_cents, 0) FROM accounts WHERE id = ?1", {account});
    Cents closing = opening;
    std::vector<std::pair<Id, Cents>> expected;
    while (st.step()) {
      const std::string date = st.getText(1);
      if (date < from) opening = closing = st.getInt(2);
      if (date >= from && date <= to) {
        expected.emplace_back(st.getInt(0), st.getInt(2));
        closing = st.getInt(2);
      }
    }
    std::vector<std::pair<Id, Cents>> got;
    for (int offset = 0;; offset += 7) {
      const LedgerPage page = read(account, from, to, offset, 7);
      EXPECT_EQ(page.opening, opening);
      EXPECT_EQ(page.closing, closing);
      EXPECT_EQ(page.total, static_cast<std::int64_t>(expected.size()));
      for (const LedgerRow& r : page.rows) got.emplace_back(r.id, r.running);
      if (page.rows.size() < 7) break;
    }
    EXPECT_EQ(got, expected);
  }

  void expectEveryAccountAgrees() {
    for (const Id account : {cash_, party_, sales_, rare_}) {
      for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
               {"2026-01-01", "2026-01-31"}, {"2026-01-05", "2026-01-14"}, {"2026-01-13", "2026-01-13"},
               {"2026-01-14", "2026-01-05"}, {"2025-01-01", "2025-12-31"}, {"2026-02-01", "2026-02-28"}}) {
        expectAgreesWithSql(account, from, to);
      }
    }
  }

  Id rare_ = 0;
};

TEST_F(LedgerAgreementTest, DatesOutOfVoucherOrderReadFromTheKeptIndex) {
  postBook(false);
  expectEveryAccountAgrees();
  EXPECT_GT(cache_.ledgerBuilds(), 0);
}

TEST_F(LedgerAgreementTest, DatesInVoucherOrderReadFromSql) {
  postBook(true);
  expectEveryAccountAgrees();
  EXPECT_EQ(cache_.ledgerBuilds(), 0);  // no account's lines were put in order in memory

  // A voucher on the last day keeps the order; one dated back breaks it and
  // the ledger is put in order in memory from then on.
  move("2026-01-20", cash_, sales_, "3.25");
  expectAgreesWithSql(cash_, "2026-01-01", "2026-01-31");
  EXPECT_EQ(cache_.ledgerBuilds(), 0);
  move("2026-01-02", cash_, sales_, "1.50");
  expectAgreesWithSql(cash_, "2026-01-01", "2026-01-31");
  expectAgreesWithSql(cash_, "2026-01-03", "2026-01-31");
  EXPECT_GT(cache_.ledgerBuilds(), 0);
}

// Another connection's commits (another program, the sqlite3 shell) fire no
// trigger of this one: the cache must still notice them.
TEST_F(LedgerAgreementTest, WritesOfAnotherConnectionAreSeen) {
  for (const bool inDateOrder : {true, false}) {
    SCOPED_TRACE(inDateOrder ? "dates in voucher order" : "dates out of voucher order");
    postBook(inDateOrder);
    expectAgreesWithSql(cash_, "2026-01-01", "2026-01-31");
    cache_.chart(db_);  // the chart read and kept

    db::Database other(db().path());
    const Id voucher = other.execute(
        "INSERT INTO vouchers (uuid, branch_id, currency_id, exchange_rate, voucher_type, status, voucher_date)"
        " VALUES (lower(hex(randomblob(16))), 1, 1, 1, 'journal', 'posted', '2026-01-31')").lastInsertId;
    other.execute("INSERT INTO voucher_lines (voucher_id, account_id, debit_cents, credit_cents) VALUES"
                  " (?1, ?2, 777, 0), (?1, ?3, 0, 777)",
                  {voucher, cash_, sales_});
    other.execute("UPDATE voucher_lines SET debit_cents = debit_cents + 5 WHERE id ="
                  " (SELECT MIN(id) FROM voucher_lines WHERE account_id = ?1 AND debit_cents > 0)",
                  {party_});

    expectAgreesWithSql(cash_, "2026-01-01", "2026-01-31");
    expectAgreesWithSql(party_, "2026-01-01", "2026-01-31");
    const auto tree = cache_.chart(db_);
    for (const Id account : {cash_, party_, sales_}) {
      EXPECT_EQ(tree->accounts[tree->indexOf(account)].balance,
                count("SELECT COALESCE(opening_balance_cents, 0) + (SELECT COALESCE(SUM(debit_cents - credit_cents), 0)"
                      " FROM voucher_lines WHERE account_id = ?1) FROM accounts WHERE id = ?1",
                      {account}));
    }
    db().executeScript("DELETE FROM vouchers");
  }
}

// A ledger kept by the cache takes in what changed, from a posting or from
// the database tool, and reads as one built afresh would.
TEST_F(LedgerTest, AKeptLedgerFollowsEveryKindOfChange) {
  const Posted first = move("2026-01-10", cash_, sales_, "10");
  move("2026-01-12", cash_, sales_, "20");
  move("2026-01-11", party_, sales_, "40");
  const auto compare = [&](const char* step) {
    SCOPED_TRACE(step);
    BookCache fresh;
    const LedgerPage expected = LedgerService(fresh, db_).ledger({cash_, "2026-01-01", "2026-12-31", 0, 100});
    const LedgerPage got = read(cash_, "2026-01-01", "2026-12-31");
    std::vector<std::tuple<Id, std::string, Cents>> want, have;
    for (const LedgerRow& r : expected.rows) want.emplace_back(r.id, r.date, r.running);
    for (const LedgerRow& r : got.rows) have.emplace_back(r.id, r.date, r.running);
    EXPECT_EQ(have, want);
    EXPECT_EQ(got.closing, expected.closing);
  };
  compare("first read");
  const std::int64_t builds = cache_.ledgerBuilds();

  move("2026-01-05", cash_, sales_, "1");  // a posting dated before the others
  compare("a posting");
  const std::int64_t updates = cache_.ledgerUpdates();
  EXPECT_GE(updates, 1);
  move("2026-01-06", party_, sales_, "2");  // nothing of Cash
  compare("another account's posting");
  db().execute("UPDATE vouchers SET voucher_date = '2026-02-01' WHERE id = ?1", {first.id});
  compare("a voucher moved to another date");
  db().execute("UPDATE voucher_lines SET debit_cents = 999 WHERE voucher_id = ?1 AND account_id = ?2", {first.id, cash_});
  compare("an amount changed");
  db().execute("UPDATE voucher_lines SET account_id = ?1 WHERE account_id = ?2 AND debit_cents = 4000", {cash_, party_});
  compare("a line moved onto the account");
  db().execute("DELETE FROM vouchers WHERE id = ?1", {first.id});
  compare("a voucher deleted with its lines");
  db().execute("UPDATE accounts SET opening_balance_cents = 123 WHERE id = ?1", {cash_});
  compare("the opening balance changed");
  EXPECT_EQ(cache_.ledgerBuilds(), builds);  // brought up to date, never read again
}

TEST_F(LedgerTest, TrialBalanceOfAPeriod) {
  move("2025-12-31", cash_, sales_, "100");  // before the period
  move("2026-01-10", cash_, sales_, "20");
  move("2026-01-20", party_, cash_, "5.5");
  move("2026-02-01", cash_, sales_, "7");  // after it
  const TrialPage page = ledgers().trialBalance("2026-01-01", "2026-01-31", 0, 100);
  ASSERT_EQ(page.rows.size(), 3u);
  EXPECT_EQ(page.rows[0].name, "Cash");  // code order
  EXPECT_EQ(page.rows[0].debit, 2000);
  EXPECT_EQ(page.rows[0].credit, 550);
  EXPECT_EQ(page.rows[1].name, "Bilal Traders");
  EXPECT_EQ(page.rows[1].debit, 550);
  EXPECT_EQ(page.rows[2].credit, 2000);
  EXPECT_EQ(page.debit, 2550);
  EXPECT_EQ(page.credit, 2550);
  const TrialPage second = ledgers().trialBalance("2026-01-01", "2026-01-31", 1, 1);
  EXPECT_EQ(second.total, 3);
  ASSERT_EQ(second.rows.size(), 1u);
  EXPECT_EQ(second.rows[0].name, "Bilal Traders");
  EXPECT_EQ(second.debit, 2550);  // over every account, not the page
}

}  // namespace
}  // namespace tradevane::accounting
