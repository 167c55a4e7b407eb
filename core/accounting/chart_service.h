#pragma once
// The chart of accounts: its tree with roll-ups, searched and opened a level
// at a time, the choices the accounting screens offer (groups, posting
// accounts, parties), the closing balances, and adding an account.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/accounting/book.h"
#include "db/database.h"

namespace tradevane::accounting {

// An account as the tree shows it. balance: its own money; rollup: its own
// plus everything under it (what a group shows). depth: 0 for a root.
struct ChartRow {
  Id id = 0;
  std::optional<Id> parent_id;
  OptText code;
  std::string name;
  std::string type;
  bool is_group = false;
  std::optional<Id> user_id;
  OptText account_relation_type;
  Cents opening_balance_cents = 0;
  Cents balance = 0;
  Cents rollup = 0;
  int child_count = 0;
  int depth = 0;
  bool match = false;  // a search: the account matches itself (not only a descendant)
};

struct ChartPage {
  std::vector<ChartRow> rows;
  std::int64_t total = 0;  // children of the parent; with a search, matching accounts
};

struct GroupChoice {
  Id id = 0;
  OptText code;
  std::string name;
  std::string type;
  int depth = 0;
};

struct PostingAccount {
  Id id = 0;
  OptText code;
  std::string name;
  std::string type;
};

struct PostingPage {
  std::vector<PostingAccount> rows;
  std::int64_t total = 0;
};

struct PartyChoice {
  Id id = 0;
  std::string name;
};

struct ClosingRow {
  Id id = 0;
  OptText code;
  std::string name;
  std::string type;
  Cents closing = 0;
};

struct ClosingPage {
  std::vector<ClosingRow> rows;
  std::int64_t total = 0;
  Cents sum = 0;  // of every listed account, not only the page
};

// What the account dialog saves.
struct NewAccount {
  std::optional<Id> parentId;
  std::string name;
  std::string code;
  std::string type = "asset";
  std::string openingBalance = "0";  // a decimal amount as typed; blank is 0
  bool isGroup = false;
  std::optional<Id> userId;  // a party to link the account to
};

inline constexpr int kMaxChartPage = 500;

class ChartService {
 public:
  ChartService(BookCache& cache, std::shared_ptr<db::Database> db) : cache_(cache), db_(std::move(db)) {}

  // The accounts directly under `parentId` (the roots when none), in code
  // order; 404 for an unknown parent.
  ChartPage children(std::optional<Id> parentId, int offset, int limit);
  // The first `limit` accounts (in tree order) whose name or code contains the
  // text, ignoring case, each with its ancestors, as rows in tree order.
  ChartPage search(const std::string& text, int limit);

  // Group accounts in tree order (the dialog's parent choice), optionally
  // those whose name or code holds `search`.
  std::vector<GroupChoice> groups(const std::string& search, int limit);
  // Posting accounts whose name or code holds `search`, by code or by name;
  // `cashOrBank`: only assets and accounts named like a cash or bank account.
  PostingPage postingAccounts(const std::string& search, const std::string& order, bool cashOrBank, int limit);
  // Parties to link an account to, by name.
  std::vector<PartyChoice> parties(const std::string& search, int limit);

  // Every account of a class with its own balance (no roll-up), in code
  // order. filter: all, parties, assets, liabilities, income, expenses.
  ClosingPage closing(const std::string& filter, int offset, int limit);

  // One transaction with its access-log row; refusals carry the dialog's texts.
  ChartRow addAccount(const NewAccount& account);

 private:
  BookCache& cache_;
  std::shared_ptr<db::Database> db_;
};

// "Petty  Cash" -> "petty-cash": the name part of an account's slug.
std::string slugBase(const std::string& name);

}  // namespace tradevane::accounting
