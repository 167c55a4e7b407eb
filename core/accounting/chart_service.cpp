/*
 * Answers questions about the chart of accounts and adds accounts to it. The chart reads all work
 * alike: check the window, fold the search text, take one shared chart from the cache, pick
 * accounts by their position in it and copy them into rows. Parent and child links inside that
 * chart are positions, not ids, so they mean nothing outside the chart they came from. The party
 * search reads the users table directly instead. Adding an account goes to the database in one
 * transaction, with its checks first, and hands back a row built from the checked input.
 */
#include "core/accounting/chart_service.h"

#include <algorithm>

#include "common/decimal.h"
#include "common/text.h"
#include "core/org/audit_log.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::accounting {
namespace {

constexpr const char* kRequired = "Name and Code are required!";

// Runs before the casts to size_t in the readers below, where a negative offset would turn into a
// huge position.
void requireWindow(int offset, int limit, int maxLimit) {
  if (offset < 0) refuse("offset must be 0 or more.");
  if (limit < 1 || limit > maxLimit) refuse("limit must be between 1 and " + std::to_string(maxLimit) + ".");
}

// Leaves `match` at its default; only the search sets it. `child_count` counts direct children,
// while `rollup` covers everything underneath.
ChartRow rowOf(const AccountNode& a) {
  ChartRow r;
  r.id = a.id;
  r.parent_id = a.parent_id;
  r.code = a.code;
  r.name = a.name;
  r.type = a.type;
  r.is_group = a.is_group;
  r.user_id = a.user_id;
  r.account_relation_type = a.account_relation_type;
  r.opening_balance_cents = a.opening_balance_cents;
  r.balance = a.balance;
  r.rollup = a.rollup;
  r.child_count = static_cast<int>(a.children.size());
  r.depth = a.depth;
  return r;
}

// `needle` has to come from folded(). An account without a code is matched by its name alone.
bool matches(const AccountNode& a, const std::string& needle) {
  return containsFolded(a.name, needle) || (a.code && containsFolded(*a.code, needle));
}

// Lower case is what containsFolded requires of its needle; trimming makes a search of blanks
// count as empty.
std::string folded(const std::string& search) { return text::lowerAscii(text::trim(search)); }

// Goes by the wording of SQLite's message, so it holds only while the database layer passes that
// text through in what().
bool isUniqueFailure(const std::exception& e) {
  return std::string(e.what()).find("UNIQUE constraint failed") != std::string::npos;
}

// Accounts above a new child of `parent`, counted up the stored links; a loop
// in them (stored data) ends the count where it closes.
int depthUnder(db::Database& db, Id parent) {
  // Serves as both loop guard and count. With 7 under 3 and 3 a root, a new child of 7 finds {7,
  // 3} and gets depth 2. A parent of 0 or a missing row ends the climb uncounted.
  std::vector<Id> seen;
  auto up = db.prepare("SELECT parent_id FROM accounts WHERE id = ?1");
  for (std::optional<Id> at = parent; at && *at != 0 && std::find(seen.begin(), seen.end(), *at) == seen.end();) {
    // SQLite takes new bindings only on a reset statement, and this one is stepped once per level.
    up.reset();
    up.bindValues(*at);
    if (!up.step()) break;
    seen.push_back(*at);
    at = up.getOptInt(0);
  }
  return static_cast<int>(seen.size());
}

}  // namespace

// "Petty  Cash" gives "petty-cash". Only ASCII letters are lowered; other characters are copied as
// they are.
std::string slugBase(const std::string& name) {
  // Runs of blanks (as the screens trim them) become one "-".
  std::string out;
  bool inBlank = false;
  for (std::size_t at = 0; at < name.size();) {
    const auto [cp, length] = text::decodeAt(name, at);
    // A length of 0 would keep the loop on the same byte for ever, so that byte is copied and
    // passed singly.
    const std::size_t step = length == 0 ? 1 : length;
    if (length != 0 && text::isBlank(cp)) {
      inBlank = true;
    } else {
      // The dash waits for the next non-blank character, which is how a run of any length yields
      // just one.
      if (inBlank) out += '-';
      inBlank = false;
      out += text::lowerAscii(name.substr(at, step));
    }
    at += step;
  }
  // A run at the very end has no following character to write its dash.
  if (inBlank) out += '-';
  return out;
}

// No parent means the roots. An offset past the end gives no rows but still the full total.
ChartPage ChartService::children(std::optional<Id> parentId, int offset, int limit) {
  requireWindow(offset, limit, kMaxChartPage);
  const auto chart = cache_.chart(db_);
  // Points into the chart, so `chart` must stay in scope as long as the list is read.
  const std::vector<int>* list = &chart->roots;
  if (parentId) {
    const int parent = chart->indexOf(*parentId);
    if (parent < 0) throw ipc::CommandError(404, "Account not found.");
    list = &chart->accounts[parent].children;
  }
  ChartPage page;
  page.total = static_cast<std::int64_t>(list->size());
  for (std::size_t i = static_cast<std::size_t>(offset); i < list->size() && page.rows.size() < static_cast<std::size_t>(limit); ++i) {
    page.rows.push_back(rowOf(chart->accounts[(*list)[i]]));
  }
  return page;
}

// Two passes: the first marks the matches and everything above them, the second emits the marked
// accounts in tree order, so a parent precedes its children. The limit counts matches only: with
// limit 1, a match at depth 2 returns three rows.
ChartPage ChartService::search(const std::string& text, int limit) {
  requireWindow(0, limit, kMaxChartPage);
  const std::string needle = folded(text);
  if (needle.empty()) return children(std::nullopt, 0, limit);
  const auto chart = cache_.chart(db_);
  std::vector<char> shown(chart->accounts.size(), 0), self(chart->accounts.size(), 0);
  ChartPage page;
  for (int i : chart->preorder) {
    if (!matches(chart->accounts[i], needle)) continue;
    // Matches beyond the limit are still counted, so `total` tells how many there are in all.
    if (++page.total > limit) continue;
    self[i] = 1;
    // A marked account has all its ancestors marked already, so the climb can stop there. It
    // follows `parent`, the tree as drawn, which ends at -1 even where stored links loop.
    for (int at = i; at >= 0 && !shown[at]; at = chart->accounts[at].parent) shown[at] = 1;
  }
  for (int i : chart->preorder) {
    if (!shown[i]) continue;
    ChartRow row = rowOf(chart->accounts[i]);
    row.match = self[i] != 0;
    page.rows.push_back(std::move(row));
  }
  return page;
}

// A flat list in tree order, each with its depth. Unlike the search, it does not add the groups
// above a match.
std::vector<GroupChoice> ChartService::groups(const std::string& search, int limit) {
  requireWindow(0, limit, kMaxChartPage);
  const std::string needle = folded(search);
  const auto chart = cache_.chart(db_);
  std::vector<GroupChoice> out;
  for (int i : chart->preorder) {
    const AccountNode& a = chart->accounts[i];
    if (!a.is_group || !matches(a, needle)) continue;
    if (out.size() >= static_cast<std::size_t>(limit)) break;
    out.push_back({a.id, a.code, a.name, a.type, a.depth});
  }
  return out;
}

PostingPage ChartService::postingAccounts(const std::string& search, const std::string& order, bool cashOrBank,
                                          int limit) {
  requireWindow(0, limit, 200);
  if (order != "code" && order != "name") refuse("order must be \"code\" or \"name\".");
  const std::string needle = folded(search);
  const auto chart = cache_.chart(db_);
  // Pointers into the shared chart, valid while `chart` is held.
  std::vector<const AccountNode*> found;
  for (const AccountNode& a : chart->accounts) {
    if (a.is_group || !matches(a, needle)) continue;
    // Any asset passes, and so does an account of another type with "cash" or "bank" in its name,
    // such as a liability called "Bank Overdraft".
    if (cashOrBank && text::lowerAscii(a.type) != "asset" && !containsFolded(a.name, "cash") &&
        !containsFolded(a.name, "bank")) {
      continue;
    }
    found.push_back(&a);
  }
  // The chart is already in code order.
  if (order == "name") {
    // Stable, so names equal but for ASCII case stay in code order.
    std::stable_sort(found.begin(), found.end(), [](const AccountNode* a, const AccountNode* b) {
      return text::lowerAscii(a->name) < text::lowerAscii(b->name);
    });
  }
  PostingPage page;
  page.total = static_cast<std::int64_t>(found.size());
  for (std::size_t i = 0; i < found.size() && i < static_cast<std::size_t>(limit); ++i) {
    page.rows.push_back({found[i]->id, found[i]->code, found[i]->name, found[i]->type});
  }
  return page;
}

std::vector<PartyChoice> ChartService::parties(const std::string& search, int limit) {
  requireWindow(0, limit, 50);
  // The empty-search arm also lets through users with a null name, which LIKE would drop; they are
  // listed with an empty name.
  auto st = db_->prepare(
      "SELECT id, name FROM users WHERE ?1 = '' OR name LIKE ?2 ESCAPE '\\' ORDER BY name, id LIMIT ?3");
  const std::string trimmed = text::trim(search);
  st.bindValues(trimmed, sales::support::containsPattern(trimmed), static_cast<std::int64_t>(limit));
  std::vector<PartyChoice> out;
  while (st.step()) out.push_back({st.getInt(0), st.getOptText(1).value_or("")});
  return out;
}

// `total` and `sum` cover every account the filter lets through, not just the page. The sum adds
// own balances rather than roll-ups, which would count a child again in each group above it.
// Equity accounts have no filter of their own.
ClosingPage ChartService::closing(const std::string& filter, int offset, int limit) {
  requireWindow(offset, limit, kMaxChartPage);
  static const std::vector<std::pair<std::string, std::string>> kClasses{
      {"assets", "asset"}, {"liabilities", "liability"}, {"income", "income"}, {"expenses", "expense"}};
  std::optional<std::string> type;
  if (filter != "all" && filter != "parties") {
    const auto it = std::find_if(kClasses.begin(), kClasses.end(), [&](const auto& c) { return c.first == filter; });
    if (it == kClasses.end()) refuse("filter must be all, parties, assets, liabilities, income or expenses.");
    type = it->second;
  }
  const auto chart = cache_.chart(db_);
  ClosingPage page;
  for (const AccountNode& a : chart->accounts) {
    if (filter == "parties" && !a.user_id) continue;
    if (type && a.type != *type) continue;
    ++page.total;
    page.sum += a.balance;
    // `total` already includes this account: with offset 2, the third match (total 3) is the first
    // row.
    if (page.total > offset && page.rows.size() < static_cast<std::size_t>(limit)) {
      page.rows.push_back({a.id, a.code, a.name, a.type, a.balance});
    }
  }
  return page;
}

ChartRow ChartService::addAccount(const NewAccount& in) {
  // Every refusal comes before the first write.
  const std::string name = text::trim(in.name);
  const std::string code = text::trim(in.code);
  if (name.empty() || code.empty()) refuse(kRequired);
  const std::string type = text::lowerAscii(text::trim(in.type));
  const auto& types = accountTypes();
  if (std::find(types.begin(), types.end(), type) == types.end()) {
    refuse("Type must be asset, liability, equity, income or expense.");
  }
  const std::string typed = text::trim(in.openingBalance);
  // A blank opening balance means zero; text that does not parse is refused rather than taken as
  // zero.
  const auto opening = typed.empty() ? std::optional<Cents>(0) : parseCents(typed);
  if (!opening) refuse("Opening Balance must be a number.");

  db::Database& db = *db_;
  ChartRow row;
  try {
    db::Transaction tx(db);
    int depth = 0;
    if (in.parentId) {
      auto parent = db.prepare("SELECT is_group FROM accounts WHERE id = ?1");
      parent.bindValues(*in.parentId);
      if (!parent.step()) refuse("The parent account does not exist.");
      // A posting account's own money is all a row shows of it: accounts under
      // it would vanish from the roll-ups.
      if (!parent.getFlag(0)) refuse("Only a group account can have accounts under it.");
      // Read inside the transaction, from the stored links rather than the cached chart.
      depth = depthUnder(db, *in.parentId);
    }
    if (in.userId && !db.queryInt("SELECT 1 FROM users WHERE id = ?1", {*in.userId})) {
      refuse("The party to link does not exist.");
    }
    // The same name or code (ignoring case) among the accounts of the chosen
    // category: the whole chart for a root, the parent's own children else.
    const bool clash =
        db.queryInt(
              "SELECT 1 FROM accounts WHERE (?1 IS NULL OR parent_id = ?1)"
              " AND (lower(name) = lower(?2) OR lower(code) = lower(?3)) LIMIT 1",
              {in.parentId ? db::Value(*in.parentId) : db::Value(nullptr), name, code})
            .has_value();
    if (clash) {
      refuse("Error: An account with the name \"" + name + "\" or code \"" + code +
             "\" already exists in this category!");
    }
    // The creation time keeps equal names apart; two in one millisecond take the next one.
    const std::string base = slugBase(name) + "-";
    // If "petty-cash-1000" is taken, the loop moves on to "petty-cash-1001".
    std::int64_t millis = sales::support::nowMillis();
    while (db.queryInt("SELECT 1 FROM accounts WHERE slug = ?1", {base + std::to_string(millis)})) ++millis;
    // A linked party is a customer on an asset account and a vendor on any other type; without a
    // party the relation is null.
    const db::Value relation =
        in.userId ? db::Value(std::string(type == "asset" ? "customer" : "vendor")) : db::Value(nullptr);
    const Id id =
        db.execute(
              "INSERT INTO accounts (parent_id, branch_id, currency_id, name, code, slug, type, is_group,"
              " opening_balance_cents, user_id, account_relation_type) VALUES (?1, 1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
              {in.parentId ? db::Value(*in.parentId) : db::Value(nullptr), name, code, base + std::to_string(millis),
               type, static_cast<std::int64_t>(in.isGroup ? 1 : 0), *opening,
               in.userId ? db::Value(*in.userId) : db::Value(nullptr), relation})
            .lastInsertId;
    // Written before the commit, so the account and its audit entry are stored together.
    audit::record(db, audit::kAccountCreated, "accounts", id, std::nullopt,
                  ipc::Json{{"account", name}, {"code", code}, {"type", type}});
    tx.commit();

    row.id = id;
    row.parent_id = in.parentId;
    row.code = code;
    row.name = name;
    row.type = type;
    row.is_group = in.isGroup;
    row.user_id = in.userId;
    // Only a linked account's relation holds a string; std::get would throw on the null one.
    if (in.userId) row.account_relation_type = std::get<std::string>(relation);
    // A new account has no voucher lines and no children, so all three amounts equal the opening
    // balance.
    row.opening_balance_cents = row.balance = row.rollup = *opening;
    row.depth = depth;
  } catch (const ipc::CommandError& e) {
    // A unique index can still reject an insert that passed the checks above; that becomes a 400
    // with the database's text. Everything else, refusals included, is rethrown with its own type
    // and status.
    if (dynamic_cast<const db::DbError*>(&e) && isUniqueFailure(e)) {
      throw ipc::CommandError(400, std::string("Database Error: ") + e.what());
    }
    throw;
  }
  return row;
}

}  // namespace tradevane::accounting
