/*
 * Validates the request and then builds one page of an account's ledger or of a period's trial
 * balance. A ledger request takes the database hold, reads the account, and asks the cache for a
 * source, which takes one of two paths. With a line index, positions and running sums come from
 * memory and only the page's details are queried. Without one, per-date counts and sums locate the
 * page and its lines are read in order. The trial balance instead sums the period in SQL and uses
 * the cached chart to order and name the accounts.
 */
#include "core/accounting/ledger_service.h"

#include <algorithm>
#include <unordered_map>

#include "common/text.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::accounting {
namespace {

void requireWindow(int offset, int limit, int maxLimit) {
  if (offset < 0) refuse("offset must be 0 or more.");
  if (limit < 1 || limit > maxLimit) refuse("limit must be between 1 and " + std::to_string(maxLimit) + ".");
}

// Returns the trimmed text, because the callers compare it as text with stored dates; YYYY-MM-DD
// sorts the same way as the calendar.
std::string dateArg(db::Database& db, const std::string& typed, const char* what) {
  const std::string date = text::trim(typed);
  sales::support::requireDate(db, date, what);
  return date;
}

// Stops before WHERE so that each reader adds its own filter. The column order is tied to the
// positions rowOf reads.
constexpr const char* kRowColumns =
    "SELECT l.id, v.id, v.voucher_date, v.voucher_type, v.description, COALESCE(l.debit_cents, 0),"
    " COALESCE(l.credit_cents, 0) FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id";

// Leaves running at 0; the caller fills it, since a row alone does not know the balance before it.
LedgerRow rowOf(const db::Statement& st) {
  return LedgerRow{st.getInt(0),       st.getInt(1), st.getOptText(2).value_or(""), st.getOptText(3).value_or(""),
                   st.getOptText(4), st.getInt(5), st.getInt(6),                 0};
}

// Vouchers in date order: a date is one id range, so the range's sums come
// from the per-date sums and the page's lines from one range of the
// lines-by-account index, in voucher then line order (which is date order
// here). Running balances start from the sums before the page's first date.
void readByDate(db::Database& db, const LedgerQuery& q, const std::string& from, const std::string& to,
                const DateRuns& runs, const LedgerDays& days, Cents openingBalance, LedgerPage& page) {
  const std::size_t first = runs.lowerBound(from);
  // A From after the To would put end before first. Raising it to first makes the range empty:
  // total is 0 and opening equals closing.
  const std::size_t end = std::max(first, runs.upperBound(to));
  page.opening = openingBalance + days.sumBefore[first];
  page.closing = openingBalance + days.sumBefore[end];
  page.total = days.countBefore[end] - days.countBefore[first];
  // An empty range has total 0, so every offset returns here; end - 1 below therefore refers to a
  // real date.
  if (q.offset >= page.total) return;
  // Counts from the account's very first line, not from From, to match countBefore. Example: with
  // countBefore {0, 3, 3, 5}, first 0 and offset 4, at is 4; upper_bound stops at index 3, so date
  // is 2 (date 1 has no lines) and skip is 4 - 3 = 1.
  const std::int64_t at = days.countBefore[first] + q.offset;
  const std::int64_t wanted = std::min<std::int64_t>(q.limit, page.total - q.offset);
  // The date holding the page's first line, and the lines of that date before it.
  const auto date = static_cast<std::size_t>(
      std::upper_bound(days.countBefore.begin(), days.countBefore.end(), at) - days.countBefore.begin() - 1);
  const std::int64_t skip = at - days.countBefore[date];
  auto st = db.prepare(std::string(kRowColumns) +
                       " WHERE l.account_id = ?1 AND l.voucher_id BETWEEN ?2 AND ?3 ORDER BY l.voucher_id, l.id"
                       " LIMIT ?4");
  // Reads the skipped lines as well, since the only known balance is the one at the start of the
  // date. With skip 1 and wanted 2, three lines are read and two returned.
  st.bindValues(q.accountId, runs.low[date], runs.high[end - 1], skip + wanted);
  Cents running = openingBalance + days.sumBefore[date];
  page.rows.reserve(static_cast<std::size_t>(wanted));
  for (std::int64_t k = 0; st.step(); ++k) {
    LedgerRow row = rowOf(st);
    running += row.debit - row.credit;
    // Comes after the addition to running: a skipped line is not shown but still moves the
    // balance.
    if (k < skip) continue;
    row.running = running;
    page.rows.push_back(std::move(row));
  }
}

}  // namespace

LedgerPage LedgerService::ledger(const LedgerQuery& q) {
  requireWindow(q.offset, q.limit, kMaxLedgerPage);
  db::Database& db = *db_;
  const std::string from = dateArg(db, q.from, "From Date");
  const std::string to = dateArg(db, q.to, "To Date");

  // The account, its lines and their details are read under one hold: no
  // posting lands in between.
  auto hold = db.hold();
  LedgerPage page;
  {
    auto st = db.prepare(
        "SELECT id, name, code, type, is_group, COALESCE(opening_balance_cents, 0) FROM accounts WHERE id = ?1");
    st.bindValues(q.accountId);
    if (st.step()) {
      page.account = LedgerAccount{st.getInt(0), st.getOptText(1).value_or(""), st.getOptText(2),
                                   st.getOptText(3).value_or(""), st.getFlag(4), st.getInt(5)};
    }
  }
  // An unknown account is not refused: page.account stays empty and the balances count from 0.
  const Cents openingBalance = page.account ? page.account->opening_balance_cents : 0;
  const LedgerSource source = cache_.ledgerSource(db_, q.accountId);
  // The source has either an index or the runs and days; the latter two are used only when the
  // index is null.
  if (!source.index) {
    readByDate(db, q, from, to, *source.runs, *source.days, openingBalance, page);
    return page;
  }
  const LedgerIndex& index = *source.index;
  const std::size_t first = index.lowerBound(from);
  const std::size_t end = std::max(first, index.upperBound(to));
  page.opening = openingBalance + index.before(first);
  page.closing = openingBalance + index.before(end);
  page.total = static_cast<std::int64_t>(end - first);

  // Clamping to end turns an offset past the range into an empty page that still carries its
  // totals. Example: first 10, end 14, offset 3, limit 5 gives positions 13 to 14, one row.
  const std::size_t pageFirst = std::min(end, first + static_cast<std::size_t>(q.offset));
  const std::size_t pageEnd = std::min(end, pageFirst + static_cast<std::size_t>(q.limit));
  if (pageFirst == pageEnd) return page;

  // Passed as one JSON parameter, so the SQL text is the same for any page size.
  ipc::Json ids = ipc::Json::array();
  for (std::size_t i = pageFirst; i < pageEnd; ++i) ids.push_back(index.lineIds[i]);
  // The IN query promises no order, so rows are kept by line id and put back into index order
  // below.
  std::unordered_map<Id, LedgerRow> details;
  {
    auto st = db.prepare(std::string(kRowColumns) + " WHERE l.id IN (SELECT value FROM json_each(?1))");
    st.bindValues(ids.dump());
    while (st.step()) details[st.getInt(0)] = rowOf(st);
  }
  page.rows.reserve(pageEnd - pageFirst);
  for (std::size_t i = pageFirst; i < pageEnd; ++i) {
    LedgerRow row = details.at(index.lineIds[i]);
    // runningSum holds only the lines' movement, so the account's opening balance is added here.
    row.running = openingBalance + index.runningSum[i];
    page.rows.push_back(std::move(row));
  }
  return page;
}

TrialPage LedgerService::trialBalance(const std::string& rawFrom, const std::string& rawTo, int offset, int limit) {
  requireWindow(offset, limit, 500);
  db::Database& db = *db_;
  const std::string from = dateArg(db, rawFrom, "From Date");
  const std::string to = dateArg(db, rawTo, "To Date");
  auto hold = db.hold();
  const auto chart = cache_.chart(db_);
  struct Sum {
    // A position in chart->accounts, not an account id; sorting by it gives code order.
    int account;
    Cents debit, credit;
  };
  std::vector<Sum> sums;
  {
    // The period's vouchers from the date index, their lines from the
    // lines-by-voucher index.
    auto st = db.prepare(
        "SELECT l.account_id, COALESCE(SUM(l.debit_cents), 0), COALESCE(SUM(l.credit_cents), 0)"
        " FROM vouchers v JOIN voucher_lines l ON l.voucher_id = v.id"
        " WHERE v.voucher_date >= ?1 AND v.voucher_date <= ?2 GROUP BY l.account_id");
    st.bindValues(from, to);
    while (st.step()) {
      const int i = chart->indexOf(st.getInt(0));
      // Accounts the chart does not know are left out of the rows, the count and the totals.
      if (i >= 0) sums.push_back({i, st.getInt(1), st.getInt(2)});
    }
  }
  // The chart's order is code order.
  std::sort(sums.begin(), sums.end(), [](const Sum& a, const Sum& b) { return a.account < b.account; });
  TrialPage page;
  page.total = static_cast<std::int64_t>(sums.size());
  // Runs through all the sums even once the page is full, because debit and credit cover the whole
  // period. With 12 accounts, offset 5 and limit 5, rows 5 to 9 are returned and all 12 are added
  // up.
  for (std::size_t k = 0; k < sums.size(); ++k) {
    page.debit += sums[k].debit;
    page.credit += sums[k].credit;
    if (k < static_cast<std::size_t>(offset) || page.rows.size() >= static_cast<std::size_t>(limit)) continue;
    const AccountNode& a = chart->accounts[sums[k].account];
    page.rows.push_back({a.id, a.code, a.name, a.type, sums[k].debit, sums[k].credit});
  }
  return page;
}

}  // namespace tradevane::accounting
