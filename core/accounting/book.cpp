#include "core/accounting/book.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "common/text.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::accounting {
namespace {

// Any write to these changes a balance, a ledger or the tree.
constexpr const char* kWatched[] = {"accounts", "vouchers", "voucher_lines"};
constexpr const char* kEvents[] = {"INSERT", "UPDATE", "DELETE"};

// The vouchers whose lines changed, as the triggers log them: an account's
// ledger is brought up to date from these instead of read again.
constexpr const char* kVoucherLog =
    "CREATE TEMP TABLE IF NOT EXISTS book_voucher_log (voucher_id INTEGER);\n"
    // Bumped when the log is emptied: a reader that had not read it all starts over.
    "CREATE TEMP TABLE IF NOT EXISTS book_log_epoch (n INTEGER NOT NULL);\n"
    "INSERT INTO temp.book_log_epoch (n) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM temp.book_log_epoch);\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS book_log_line_insert AFTER INSERT ON main.voucher_lines"
    " BEGIN INSERT INTO book_voucher_log VALUES (NEW.voucher_id); END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS book_log_line_update AFTER UPDATE ON main.voucher_lines"
    " BEGIN INSERT INTO book_voucher_log VALUES (OLD.voucher_id), (NEW.voucher_id); END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS book_log_line_delete AFTER DELETE ON main.voucher_lines"
    " BEGIN INSERT INTO book_voucher_log VALUES (OLD.voucher_id); END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS book_log_voucher_update AFTER UPDATE ON main.vouchers"
    " BEGIN INSERT INTO book_voucher_log VALUES (OLD.id), (NEW.id); END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS book_log_voucher_delete AFTER DELETE ON main.vouchers"
    " BEGIN INSERT INTO book_voucher_log VALUES (OLD.id); END;\n";

void installWatch(db::Database& db) {
  std::string script =
      "CREATE TEMP TABLE IF NOT EXISTS book_generation (n INTEGER NOT NULL);\n"
      "INSERT INTO temp.book_generation (n) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM temp.book_generation);\n";
  for (const char* table : kWatched) {
    for (const char* event : kEvents) {
      script += std::string("CREATE TEMP TRIGGER IF NOT EXISTS book_") + table + "_" + event + " AFTER " + event +
                " ON main." + table + " BEGIN UPDATE book_generation SET n = n + 1; END;\n";
    }
  }
  db.executeScript(script + kVoucherLog);
}

std::optional<std::int64_t> readGeneration(db::Database& db) {
  try {
    return db.queryInt("SELECT n FROM temp.book_generation");
  } catch (const std::exception&) {
    return std::nullopt;  // not installed on this connection yet (or dropped from the console)
  }
}

// Breaks every loop of parent links at its account first in code order, so
// stored data that loops is drawn as a tree and never walked forever.
void breakLoops(std::vector<AccountNode>& accounts) {
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> state(accounts.size(), kNew);
  std::vector<int> path;
  for (int start = 0; start < static_cast<int>(accounts.size()); ++start) {
    path.clear();
    int at = start;
    while (at >= 0 && state[at] == kNew) {
      state[at] = kOnPath;
      path.push_back(at);
      at = accounts[at].parent;
    }
    if (at >= 0 && state[at] == kOnPath) {
      const auto loopStart = std::find(path.begin(), path.end(), at);
      accounts[*std::min_element(loopStart, path.end())].parent = -1;
    }
    for (int i : path) state[i] = kDone;
  }
}

}  // namespace

void refuse(const std::string& message) { throw ipc::CommandError(400, message); }

bool containsFolded(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(haystack[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

std::int64_t bookGeneration(db::Database& db) {
  auto generation = readGeneration(db);
  if (!generation) {
    installWatch(db);
    generation = readGeneration(db);
  }
  return generation.value_or(-1);
}

int Chart::indexOf(Id id) const {
  const auto it = std::lower_bound(byId_.begin(), byId_.end(), std::pair<Id, int>{id, -1});
  return it != byId_.end() && it->first == id ? it->second : -1;
}

std::shared_ptr<const Chart> buildChart(db::Database& db) {
  auto hold = db.hold();
  auto chart = std::make_shared<Chart>();
  auto& accounts = chart->accounts;
  {
    // Code in plain text order (so "10" sorts before "2"); accounts without a
    // code first, as SQL sorts NULL.
    auto st = db.prepare(
        "SELECT id, parent_id, code, name, type, is_group, user_id, account_relation_type,"
        " COALESCE(opening_balance_cents, 0) FROM accounts ORDER BY code, id");
    while (st.step()) {
      AccountNode a;
      a.id = st.getInt(0);
      a.parent_id = st.getOptInt(1);
      a.code = st.getOptText(2);
      a.name = st.getOptText(3).value_or("");
      a.type = st.getOptText(4).value_or("");
      a.is_group = st.getFlag(5);
      a.user_id = st.getOptInt(6);
      a.account_relation_type = st.getOptText(7);
      a.opening_balance_cents = st.getInt(8);
      a.balance = a.opening_balance_cents;
      accounts.push_back(std::move(a));
    }
  }
  chart->byId_.reserve(accounts.size());
  for (int i = 0; i < static_cast<int>(accounts.size()); ++i) chart->byId_.emplace_back(accounts[i].id, i);
  std::sort(chart->byId_.begin(), chart->byId_.end());
  {
    // Integer sums, read from the lines-by-account index alone.
    auto st = db.prepare(
        "SELECT account_id, COALESCE(SUM(debit_cents), 0) - COALESCE(SUM(credit_cents), 0)"
        " FROM voucher_lines GROUP BY account_id");
    while (st.step()) {
      const int i = chart->indexOf(st.getInt(0));
      if (i >= 0) accounts[i].balance += st.getInt(1);
    }
  }
  // A parent of NULL, 0, itself or no loaded account makes a root.
  for (AccountNode& a : accounts) {
    if (a.parent_id && *a.parent_id != a.id) a.parent = chart->indexOf(*a.parent_id);
  }
  breakLoops(accounts);
  for (int i = 0; i < static_cast<int>(accounts.size()); ++i) {
    if (accounts[i].parent < 0) {
      chart->roots.push_back(i);
    } else {
      accounts[accounts[i].parent].children.push_back(i);
    }
  }
  // Depths in pre-order, roll-ups in reverse: a child always comes after its
  // parent in pre-order. No recursion, so a chain of thousands of levels is fine.
  std::vector<int>& order = chart->preorder;
  order.reserve(accounts.size());
  std::vector<int> stack(chart->roots.rbegin(), chart->roots.rend());
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    order.push_back(i);
    const AccountNode& a = accounts[i];
    for (auto child = a.children.rbegin(); child != a.children.rend(); ++child) {
      accounts[*child].depth = a.depth + 1;
      stack.push_back(*child);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    AccountNode& a = accounts[*it];
    a.rollup = a.balance;
    for (int child : a.children) a.rollup += accounts[child].rollup;
  }
  return chart;
}

std::size_t LedgerIndex::lowerBound(const std::string& date) const {
  const auto d = static_cast<std::int32_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin());
  return static_cast<std::size_t>(std::lower_bound(dateOf.begin(), dateOf.end(), d) - dateOf.begin());
}

std::size_t LedgerIndex::upperBound(const std::string& date) const {
  const auto d = static_cast<std::int32_t>(std::upper_bound(dates.begin(), dates.end(), date) - dates.begin());
  return static_cast<std::size_t>(std::lower_bound(dateOf.begin(), dateOf.end(), d) - dateOf.begin());
}

std::size_t DateRuns::lowerBound(const std::string& date) const {
  return static_cast<std::size_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin());
}

std::size_t DateRuns::upperBound(const std::string& date) const {
  return static_cast<std::size_t>(std::upper_bound(dates.begin(), dates.end(), date) - dates.begin());
}

namespace {

struct LedgerLine {
  std::int32_t date;  // index into the dates met, then their rank in text order
  Id voucher;
  Id line;
  Cents net;
};

// Interns voucher dates as they are met.
class DateTable {
 public:
  explicit DateTable(std::vector<std::string>& dates) : dates_(dates) {}
  std::int32_t idOf(std::string_view date) {
    if (last_ < 0 || date != lastText_) {
      lastText_.assign(date);
      auto [it, added] = ids_.try_emplace(lastText_, static_cast<std::int32_t>(dates_.size()));
      if (added) dates_.push_back(lastText_);
      last_ = it->second;
    }
    return last_;
  }

 private:
  std::vector<std::string>& dates_;
  std::unordered_map<std::string, std::int32_t> ids_;
  std::string lastText_;
  std::int32_t last_ = -1;
};

bool inLedgerOrder(const LedgerLine& a, const LedgerLine& b) {
  if (a.date != b.date) return a.date < b.date;
  if (a.voucher != b.voucher) return a.voucher < b.voucher;
  return a.line < b.line;
}

// The index's arrays from its lines in ledger order.
void fill(LedgerIndex& index, const std::vector<LedgerLine>& lines) {
  index.dateOf.reserve(lines.size());
  index.voucherIds.reserve(lines.size());
  index.lineIds.reserve(lines.size());
  index.runningSum.reserve(lines.size());
  Cents sum = 0;
  for (const LedgerLine& l : lines) {
    sum += l.net;
    index.dateOf.push_back(l.date);
    index.voucherIds.push_back(l.voucher);
    index.lineIds.push_back(l.line);
    index.runningSum.push_back(sum);
  }
}

std::string_view textAt(const db::Statement& st, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), column));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st.handle(), column)))
              : std::string_view();
}

std::shared_ptr<const LedgerIndex> buildLedger(db::Database& db, Id accountId) {
  auto index = std::make_shared<LedgerIndex>();
  index->accountId = accountId;
  DateTable dates(index->dates);
  // The account's lines from the lines-by-account index, in voucher order.
  struct Part {
    Id voucher;
    Id line;
    Cents net;
  };
  std::vector<Part> parts;
  {
    auto st = db.prepare(
        "SELECT voucher_id, id, COALESCE(debit_cents, 0) - COALESCE(credit_cents, 0) FROM voucher_lines"
        " WHERE account_id = ?1");
    st.bindValues(accountId);
    while (st.step()) parts.push_back({st.getInt(0), st.getInt(1), st.getInt(2)});
  }
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.voucher != b.voucher ? a.voucher < b.voucher : a.line < b.line;
  });
  std::vector<LedgerLine> lines;
  lines.reserve(parts.size());
  const Id lastVoucher = db.queryInt("SELECT COALESCE(MAX(id), 0) FROM vouchers").value_or(0);
  const bool busy = !parts.empty() && static_cast<Id>(parts.size()) * 8 > lastVoucher;
  if (busy) {
    // Lines on most vouchers (the cash account): the vouchers walked once in
    // ledger order from the date index, their lines picked from the account's,
    // cost less than a lookup per line and need no sort.
    const Id low = parts.front().voucher, high = parts.back().voucher;
    std::vector<std::uint32_t> firstPart(static_cast<std::size_t>(high - low + 2), 0);
    for (const Part& p : parts) ++firstPart[static_cast<std::size_t>(p.voucher - low + 1)];
    for (std::size_t i = 1; i < firstPart.size(); ++i) firstPart[i] += firstPart[i - 1];
    auto st = db.prepare("SELECT id, voucher_date FROM vouchers ORDER BY voucher_date, id");
    while (st.step()) {
      const Id voucher = st.getInt(0);
      if (voucher < low || voucher > high) continue;
      const std::size_t at = static_cast<std::size_t>(voucher - low);
      if (firstPart[at] == firstPart[at + 1]) continue;
      const std::int32_t date = dates.idOf(textAt(st, 1));
      for (std::uint32_t k = firstPart[at]; k < firstPart[at + 1]; ++k) {
        lines.push_back({date, voucher, parts[k].line, parts[k].net});
      }
    }
  } else {
    auto st = db.prepare("SELECT voucher_date FROM vouchers WHERE id = ?1");
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (k == 0 || parts[k].voucher != parts[k - 1].voucher) {
        st.reset();
        st.bindValues(parts[k].voucher);
        if (!st.step()) continue;  // no voucher: the line cannot be dated (the schema cascades)
      }
      lines.push_back({dates.idOf(textAt(st, 0)), parts[k].voucher, parts[k].line, parts[k].net});
    }
  }
  // Dates ranked in text order, as the range filter compares them.
  std::vector<std::int32_t> rank(index->dates.size());
  {
    std::vector<std::int32_t> byText(index->dates.size());
    std::iota(byText.begin(), byText.end(), 0);
    std::sort(byText.begin(), byText.end(), [&](auto a, auto b) { return index->dates[a] < index->dates[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(byText.size());
    for (std::size_t r = 0; r < byText.size(); ++r) {
      rank[byText[r]] = static_cast<std::int32_t>(r);
      sorted.push_back(std::move(index->dates[byText[r]]));
    }
    index->dates = std::move(sorted);
  }
  for (LedgerLine& l : lines) l.date = rank[l.date];
  // Walked in ledger order already when busy; sorted otherwise.
  if (!std::is_sorted(lines.begin(), lines.end(), inLedgerOrder)) std::sort(lines.begin(), lines.end(), inLedgerOrder);
  fill(*index, lines);
  return index;
}

// The ledger after the lines of `changed` vouchers were written: the account's
// other lines stay where they are, the changed vouchers' current lines are
// read and merged in. Null when nothing of this account changed.
std::shared_ptr<const LedgerIndex> updateLedger(db::Database& db, const LedgerIndex& old,
                                                const std::vector<Id>& changed) {
  const auto isChanged = [&](Id voucher) { return std::binary_search(changed.begin(), changed.end(), voucher); };
  bool touched = false;
  for (Id voucher : old.voucherIds) {
    if (isChanged(voucher)) {
      touched = true;
      break;
    }
  }
  struct Fresh {
    std::string date;
    Id voucher, line;
    Cents net;
  };
  std::vector<Fresh> fresh;
  {
    ipc::Json ids = ipc::Json::array();
    for (Id voucher : changed) ids.push_back(voucher);
    auto st = db.prepare(
        "SELECT v.voucher_date, l.voucher_id, l.id, COALESCE(l.debit_cents, 0) - COALESCE(l.credit_cents, 0)"
        " FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id"
        " WHERE l.account_id = ?1 AND l.voucher_id IN (SELECT value FROM json_each(?2))");
    st.bindValues(old.accountId, ids.dump());
    while (st.step()) fresh.push_back({std::string(textAt(st, 0)), st.getInt(1), st.getInt(2), st.getInt(3)});
  }
  if (!touched && fresh.empty()) return nullptr;

  auto index = std::make_shared<LedgerIndex>();
  index->accountId = old.accountId;
  index->dates = old.dates;
  for (const Fresh& f : fresh) index->dates.push_back(f.date);
  std::sort(index->dates.begin(), index->dates.end());
  index->dates.erase(std::unique(index->dates.begin(), index->dates.end()), index->dates.end());
  const auto rankOf = [&](const std::string& date) {
    return static_cast<std::int32_t>(std::lower_bound(index->dates.begin(), index->dates.end(), date) -
                                     index->dates.begin());
  };
  std::vector<std::int32_t> moved(old.dates.size());
  for (std::size_t d = 0; d < old.dates.size(); ++d) moved[d] = rankOf(old.dates[d]);

  std::vector<LedgerLine> added;
  for (const Fresh& f : fresh) added.push_back({rankOf(f.date), f.voucher, f.line, f.net});
  std::sort(added.begin(), added.end(), inLedgerOrder);
  std::vector<LedgerLine> lines;
  lines.reserve(old.size() + added.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (isChanged(old.voucherIds[i])) continue;
    const LedgerLine kept{moved[old.dateOf[i]], old.voucherIds[i], old.lineIds[i], old.runningSum[i] - old.before(i)};
    while (next < added.size() && inLedgerOrder(added[next], kept)) lines.push_back(added[next++]);
    lines.push_back(kept);
  }
  while (next < added.size()) lines.push_back(added[next++]);
  fill(*index, lines);
  return index;
}

// The voucher dates with their id runs, two seeks of the date index a date;
// null when some date's vouchers interleave with another's (or a date is not
// text), and the ledger is put in order in memory instead.
std::shared_ptr<const DateRuns> readDateRuns(db::Database& db) {
  constexpr std::size_t kMaxDates = 50'000;
  if (db.queryInt("SELECT 1 FROM vouchers WHERE voucher_date IS NULL LIMIT 1")) return nullptr;
  auto runs = std::make_shared<DateRuns>();
  auto first = db.prepare("SELECT voucher_date, id FROM vouchers WHERE voucher_date IS NOT NULL"
                          " ORDER BY voucher_date, id LIMIT 1");
  auto next = db.prepare("SELECT voucher_date, id FROM vouchers WHERE voucher_date > ?1"
                         " ORDER BY voucher_date, id LIMIT 1");
  auto last = db.prepare("SELECT id FROM vouchers WHERE voucher_date = ?1 ORDER BY id DESC LIMIT 1");
  db::Statement* at = &first;
  while (at->step()) {
    if (sqlite3_column_type(at->handle(), 0) != SQLITE_TEXT || runs->size() >= kMaxDates) return nullptr;
    std::string date(textAt(*at, 0));
    const Id low = at->getInt(1);
    if (!runs->high.empty() && low <= runs->high.back()) return nullptr;
    last.reset();
    last.bindValues(date);
    if (!last.step()) return nullptr;
    runs->low.push_back(low);
    runs->high.push_back(last.getInt(0));
    runs->dates.push_back(date);
    next.reset();
    next.bindValues(std::move(date));
    at = &next;
  }
  return runs;
}

// The account's lines per date, each date one range of the lines-by-account
// index summed in SQL.
std::shared_ptr<const LedgerDays> readLedgerDays(db::Database& db, const DateRuns& runs, Id accountId) {
  auto days = std::make_shared<LedgerDays>();
  days->accountId = accountId;
  days->countBefore.reserve(runs.size() + 1);
  days->sumBefore.reserve(runs.size() + 1);
  days->countBefore.push_back(0);
  days->sumBefore.push_back(0);
  auto st = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(debit_cents), 0) - COALESCE(SUM(credit_cents), 0) FROM voucher_lines"
      " WHERE account_id = ?1 AND voucher_id BETWEEN ?2 AND ?3");
  for (std::size_t i = 0; i < runs.size(); ++i) {
    st.reset();
    st.bindValues(accountId, runs.low[i], runs.high[i]);
    st.step();
    days->countBefore.push_back(days->countBefore.back() + st.getInt(0));
    days->sumBefore.push_back(days->sumBefore.back() + st.getInt(1));
  }
  return days;
}

}  // namespace

void BookCache::dropAll() {
  chart_.reset();
  ledgers_.clear();
  runsRead_ = false;
  runs_.reset();
  days_.clear();
}

void BookCache::refresh(const std::shared_ptr<db::Database>& db) {
  const bool sameConnection = !connection_.expired() && connection_.lock() == db;
  const std::int64_t generation = bookGeneration(*db);
  const std::int64_t dataVersion = db->queryInt("PRAGMA data_version").value_or(-1);
  if (sameConnection && dataVersion != dataVersion_) dropAll();
  dataVersion_ = dataVersion;
  if (sameConnection && generation == generation_) return;
  // The per-date sums are cheap to read again; the chart is read on demand.
  chart_.reset();
  runsRead_ = false;
  runs_.reset();
  days_.clear();
  // The vouchers logged since this cache last looked (the log is shared by
  // whatever reads the book on this connection).
  const std::int64_t epoch = db->queryInt("SELECT n FROM temp.book_log_epoch").value_or(0);
  bool startOver = !sameConnection || epoch != logEpoch_;
  std::vector<Id> changed;
  std::int64_t seen = startOver ? 0 : logSeen_;
  {
    auto st = db->prepare(
        "SELECT voucher_id, MAX(rowid) FROM temp.book_voucher_log WHERE rowid > ?1 GROUP BY voucher_id"
        " ORDER BY voucher_id LIMIT ?2");
    st.bindValues(seen, static_cast<std::int64_t>(kMaxLoggedVouchers + 1));
    while (st.step()) {
      if (!st.isNull(0)) changed.push_back(st.getInt(0));
      seen = std::max(seen, st.getInt(1));
    }
  }
  if (changed.size() > kMaxLoggedVouchers) startOver = true;
  if (startOver) {
    ledgers_.clear();
    seen = db->queryInt("SELECT COALESCE(MAX(rowid), 0) FROM temp.book_voucher_log").value_or(0);
  } else if (!changed.empty()) {
    for (auto& ledger : ledgers_) {
      if (auto updated = updateLedger(*db, *ledger, changed)) {
        ledger = std::move(updated);
        ++ledgerUpdates_;
      }
    }
  }
  logEpoch_ = epoch;
  logSeen_ = seen;
  // A long log is emptied; other readers see the new epoch and start over.
  if (seen > kMaxLogRows) {
    db->executeScript("DELETE FROM temp.book_voucher_log; UPDATE temp.book_log_epoch SET n = n + 1;");
    logEpoch_ = epoch + 1;
    logSeen_ = 0;
  }
  connection_ = db;
  generation_ = generation;
}

std::shared_ptr<const Chart> BookCache::chart(const std::shared_ptr<db::Database>& db) {
  // The connection first, then the cache: every caller takes them in this order.
  auto hold = db->hold();
  std::lock_guard lock(mutex_);
  refresh(db);
  if (!chart_) {
    chart_ = buildChart(*db);
    ++chartBuilds_;
  }
  return chart_;
}

std::shared_ptr<const LedgerIndex> BookCache::ledger(const std::shared_ptr<db::Database>& db, Id accountId) {
  // The connection first, then the cache: every caller takes them in this order.
  auto hold = db->hold();
  std::lock_guard lock(mutex_);
  refresh(db);
  return keptOrBuilt(*db, accountId);
}

LedgerSource BookCache::ledgerSource(const std::shared_ptr<db::Database>& db, Id accountId) {
  auto hold = db->hold();
  std::lock_guard lock(mutex_);
  refresh(db);
  const auto kept = std::find_if(ledgers_.begin(), ledgers_.end(), [&](const auto& l) { return l->accountId == accountId; });
  if (kept != ledgers_.end()) return {keptOrBuilt(*db, accountId), nullptr, nullptr};
  if (!runsRead_) {
    runs_ = readDateRuns(*db);
    runsRead_ = true;
  }
  if (!runs_) return {keptOrBuilt(*db, accountId), nullptr, nullptr};
  const auto found = std::find_if(days_.begin(), days_.end(), [&](const auto& d) { return d->accountId == accountId; });
  std::shared_ptr<const LedgerDays> days;
  if (found != days_.end()) {
    days = *found;
    days_.erase(found);
  } else {
    days = readLedgerDays(*db, *runs_, accountId);
  }
  days_.push_back(days);
  if (days_.size() > kMaxLedgers) days_.erase(days_.begin());
  return {nullptr, runs_, days};
}

std::shared_ptr<const LedgerIndex> BookCache::keptOrBuilt(db::Database& db, Id accountId) {
  const auto found = std::find_if(ledgers_.begin(), ledgers_.end(), [&](const auto& l) { return l->accountId == accountId; });
  if (found != ledgers_.end()) {
    auto index = *found;
    ledgers_.erase(found);
    ledgers_.push_back(index);
    return index;
  }
  auto index = buildLedger(db, accountId);
  ++ledgerBuilds_;
  ledgers_.push_back(index);
  // The oldest go first, while too many are kept or they hold too many lines.
  auto lines = [&] {
    std::size_t n = 0;
    for (const auto& l : ledgers_) n += l->size();
    return n;
  };
  while (ledgers_.size() > 1 && (ledgers_.size() > kMaxLedgers || lines() > kMaxLedgerLines)) ledgers_.erase(ledgers_.begin());
  return index;
}

std::int64_t BookCache::chartBuilds() const {
  std::lock_guard lock(mutex_);
  return chartBuilds_;
}

std::int64_t BookCache::ledgerBuilds() const {
  std::lock_guard lock(mutex_);
  return ledgerBuilds_;
}

std::int64_t BookCache::ledgerUpdates() const {
  std::lock_guard lock(mutex_);
  return ledgerUpdates_;
}

}  // namespace tradevane::accounting
