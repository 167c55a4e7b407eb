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

std::string dateArg(db::Database& db, const std::string& typed, const char* what) {
  const std::string date = text::trim(typed);
  sales::support::requireDate(db, date, what);
  return date;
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
  const Cents openingBalance = page.account ? page.account->opening_balance_cents : 0;
  const auto index = cache_.ledger(db_, q.accountId);
  const std::size_t first = index->lowerBound(from);
  const std::size_t end = std::max(first, index->upperBound(to));
  page.opening = openingBalance + index->before(first);
  page.closing = openingBalance + index->before(end);
  page.total = static_cast<std::int64_t>(end - first);

  const std::size_t pageFirst = std::min(end, first + static_cast<std::size_t>(q.offset));
  const std::size_t pageEnd = std::min(end, pageFirst + static_cast<std::size_t>(q.limit));
  if (pageFirst == pageEnd) return page;

  ipc::Json ids = ipc::Json::array();
  for (std::size_t i = pageFirst; i < pageEnd; ++i) ids.push_back(index->lineIds[i]);
  std::unordered_map<Id, LedgerRow> details;
  {
    auto st = db.prepare(
        "SELECT l.id, v.id, v.voucher_date, v.voucher_type, v.description, COALESCE(l.debit_cents, 0),"
        " COALESCE(l.credit_cents, 0) FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id"
        " WHERE l.id IN (SELECT value FROM json_each(?1))");
    st.bindValues(ids.dump());
    while (st.step()) {
      details[st.getInt(0)] = LedgerRow{st.getInt(0), st.getInt(1), st.getOptText(2).value_or(""),
                                        st.getOptText(3).value_or(""), st.getOptText(4), st.getInt(5), st.getInt(6),
                                        0};
    }
  }
  page.rows.reserve(pageEnd - pageFirst);
  for (std::size_t i = pageFirst; i < pageEnd; ++i) {
    LedgerRow row = details.at(index->lineIds[i]);
    row.running = openingBalance + index->runningSum[i];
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
      if (i >= 0) sums.push_back({i, st.getInt(1), st.getInt(2)});
    }
  }
  // The chart's order is code order.
  std::sort(sums.begin(), sums.end(), [](const Sum& a, const Sum& b) { return a.account < b.account; });
  TrialPage page;
  page.total = static_cast<std::int64_t>(sums.size());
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
