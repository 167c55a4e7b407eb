#pragma once
// The double-entry book: what every accounting service shares. Money is whole
// cents (int64) from the database to the page; a balance is the opening
// balance plus debits minus credits, whatever the account type.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"

namespace tradevane::accounting {

using Id = std::int64_t;
using Cents = std::int64_t;
using OptText = std::optional<std::string>;

// The account types the schema allows, lower case as stored.
inline const std::vector<std::string>& accountTypes() {
  static const std::vector<std::string> types{"asset", "liability", "equity", "income", "expense"};
  return types;
}

// The one rule of a balanced voucher, for the journal's badge, its button and
// the core alike: lines are rounded to cents first, then debits must equal
// credits and be more than nothing.
inline bool voucherBalances(Cents debit, Cents credit) { return debit == credit && debit > 0; }

// An account of the chart with its money: `balance` its own (opening plus its
// lines), `rollup` its own plus every account under it.
struct AccountNode {
  Id id = 0;
  std::optional<Id> parent_id;  // as stored
  OptText code;
  std::string name;
  std::string type;
  bool is_group = false;
  std::optional<Id> user_id;
  OptText account_relation_type;
  Cents opening_balance_cents = 0;
  Cents balance = 0;
  Cents rollup = 0;
  // Where the account hangs in the tree as drawn: -1 for a root (no parent,
  // a missing one, or one that would close a loop).
  int parent = -1;
  int depth = 0;
  std::vector<int> children;  // in code order
};

// The whole chart as of one state of the book: accounts in code order (text
// order, then id), their tree and their balances. Built in one pass over the
// accounts and one grouped sum over the voucher lines.
struct Chart {
  std::vector<AccountNode> accounts;
  std::vector<int> roots;     // in code order
  std::vector<int> preorder;  // every account, depth first, children in code order
  int indexOf(Id id) const;

 private:
  friend std::shared_ptr<const Chart> buildChart(db::Database& db);
  std::vector<std::pair<Id, int>> byId_;  // sorted by id
};

std::shared_ptr<const Chart> buildChart(db::Database& db);

// One account's voucher lines in ledger order (voucher date, then voucher id,
// then line id) with the running sum of debit minus credit after each line,
// opening balance not included. Dates are kept as positions in `dates`.
struct LedgerIndex {
  Id accountId = 0;
  std::vector<std::string> dates;     // distinct voucher dates, in text order
  std::vector<std::int32_t> dateOf;   // per line: index into dates
  std::vector<Id> voucherIds;
  std::vector<Id> lineIds;
  std::vector<Cents> runningSum;

  std::size_t size() const { return lineIds.size(); }
  // The first line dated on or after `date`, and the first dated after it.
  std::size_t lowerBound(const std::string& date) const;
  std::size_t upperBound(const std::string& date) const;
  // Debit minus credit of the lines before position i.
  Cents before(std::size_t i) const { return i == 0 ? 0 : runningSum[i - 1]; }
};

// Voucher dates as runs of voucher ids. When every date's vouchers carry ids
// above the previous date's (vouchers entered in date order, as a shop mostly
// does), a date is one id range and an account's lines of a period are one
// range of the lines-by-account index: a ledger is then read from SQL without
// putting all its lines in order first.
struct DateRuns {
  std::vector<std::string> dates;  // text order
  std::vector<Id> low, high;       // per date: its vouchers' lowest and highest id
  std::size_t size() const { return dates.size(); }
  // The first date on or after `date`, and the first after it.
  std::size_t lowerBound(const std::string& date) const;
  std::size_t upperBound(const std::string& date) const;
};

// An account's lines counted and summed per date of a DateRuns: position i
// holds what comes before date i (size: dates + 1).
struct LedgerDays {
  Id accountId = 0;
  std::vector<std::int64_t> countBefore;
  std::vector<Cents> sumBefore;
};

// How a ledger is read: from a kept index of its lines, or (vouchers in date
// order) from the account's per-date sums and SQL.
struct LedgerSource {
  std::shared_ptr<const LedgerIndex> index;
  std::shared_ptr<const DateRuns> runs;
  std::shared_ptr<const LedgerDays> days;
};

// What the services keep between calls for one connection: the chart and the
// ledgers lately read. Temporary triggers on the connection count every write
// to the book and log the vouchers whose lines changed, so a write from
// anywhere on this connection (a posting, the database tool) is seen by the
// next read: the chart is read again, a kept ledger takes in the changed
// vouchers' lines. A commit from another connection (another program, the
// sqlite3 shell, a second connection of this one) fires none of them; SQLite's
// data_version tells, and everything kept is dropped.
class BookCache {
 public:
  // Ledgers kept at once, and lines across them (about 28 bytes a line).
  static constexpr std::size_t kMaxLedgers = 8;
  static constexpr std::size_t kMaxLedgerLines = 2'000'000;
  // Beyond this many changed vouchers at once the kept ledgers are read anew.
  static constexpr std::size_t kMaxLoggedVouchers = 2'000;
  static constexpr std::int64_t kMaxLogRows = 100'000;

  // The caller holds the connection (db.hold()) while it uses what it got, so
  // nothing changes the book in between.
  std::shared_ptr<const Chart> chart(const std::shared_ptr<db::Database>& db);
  std::shared_ptr<const LedgerIndex> ledger(const std::shared_ptr<db::Database>& db, Id accountId);
  // A kept ledger index when there is one; else the per-date sums when the
  // vouchers are in date order; else the index, built and kept.
  LedgerSource ledgerSource(const std::shared_ptr<db::Database>& db, Id accountId);

  // How many times each was built, or a ledger brought up to date (tests of
  // the invalidation).
  std::int64_t chartBuilds() const;
  std::int64_t ledgerBuilds() const;
  std::int64_t ledgerUpdates() const;

 private:
  void refresh(const std::shared_ptr<db::Database>& db);
  void dropAll();
  std::shared_ptr<const LedgerIndex> keptOrBuilt(db::Database& db, Id accountId);

  mutable std::mutex mutex_;
  std::weak_ptr<db::Database> connection_;
  std::int64_t generation_ = -1;
  std::int64_t logEpoch_ = -1;
  std::int64_t logSeen_ = 0;  // the last row of the voucher log taken in
  // PRAGMA data_version when last looked: it moves when another connection
  // commits, and what that commit changed is unknown, so everything goes.
  std::int64_t dataVersion_ = -1;
  std::shared_ptr<const Chart> chart_;
  bool runsRead_ = false;  // runs_ is current (null: vouchers not in date order)
  std::shared_ptr<const DateRuns> runs_;
  std::vector<std::shared_ptr<const LedgerDays>> days_;  // most recent last
  std::vector<std::shared_ptr<const LedgerIndex>> ledgers_;  // most recent last
  std::int64_t chartBuilds_ = 0;
  std::int64_t ledgerBuilds_ = 0;
  std::int64_t ledgerUpdates_ = 0;
};

// Installs the change counter on a connection (idempotent) and reads it.
std::int64_t bookGeneration(db::Database& db);

// Text helpers of the book's refusals and searches.
[[noreturn]] void refuse(const std::string& message);  // 400
// Whether `haystack` contains `needle`, ignoring ASCII case; `needle` lower case.
bool containsFolded(std::string_view haystack, std::string_view needle);

}  // namespace tradevane::accounting
