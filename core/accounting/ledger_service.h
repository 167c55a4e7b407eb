#pragma once
// Reading the book: an account's ledger a page at a time with its balance
// brought forward and running balances, and the trial balance of a period.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/accounting/book.h"
#include "db/database.h"

namespace tradevane::accounting {

struct LedgerAccount {
  Id id = 0;
  std::string name;
  OptText code;
  std::string type;
  bool is_group = false;
  Cents opening_balance_cents = 0;
};

// A voucher line of the account. running: the balance after it.
struct LedgerRow {
  Id id = 0;
  Id voucher_id = 0;
  std::string date;
  std::string voucher_type;
  OptText description;
  Cents debit = 0;
  Cents credit = 0;
  Cents running = 0;
};

struct LedgerPage {
  std::optional<LedgerAccount> account;  // none: no such account
  Cents opening = 0;  // the opening balance plus every line dated before `from`
  Cents closing = 0;  // the balance after the last line of the range
  std::int64_t total = 0;  // lines in the range
  std::vector<LedgerRow> rows;
};

struct LedgerQuery {
  Id accountId = 0;
  std::string from;  // YYYY-MM-DD, both included
  std::string to;
  int offset = 0;
  int limit = 100;
};

struct TrialRow {
  Id id = 0;
  OptText code;
  std::string name;
  std::string type;
  Cents debit = 0;
  Cents credit = 0;
};

struct TrialPage {
  std::vector<TrialRow> rows;
  std::int64_t total = 0;  // accounts with lines in the period
  Cents debit = 0;         // over every account, not only the page
  Cents credit = 0;
};

inline constexpr int kMaxLedgerPage = 5000;  // a print reads the ledger in pages this big

class LedgerService {
 public:
  LedgerService(BookCache& cache, std::shared_ptr<db::Database> db) : cache_(cache), db_(std::move(db)) {}

  // Lines dated from..to (text order, both included) in ledger order: date,
  // then voucher, then line. A From after the To gives no lines; the balance
  // brought forward still counts everything before From.
  LedgerPage ledger(const LedgerQuery& query);

  // Debits and credits per account of the vouchers dated from..to, in code order.
  TrialPage trialBalance(const std::string& from, const std::string& to, int offset, int limit);

 private:
  BookCache& cache_;
  std::shared_ptr<db::Database> db_;
};

}  // namespace tradevane::accounting
