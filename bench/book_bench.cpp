// The accounting book at the size of the demo shop: 5,000 accounts and
// 1,000,000 voucher lines (half of them on the cash account), with 100,000
// invoices for the dashboard, built once per run by the demo-shop generator
// (or copied from TRADEVANE_BENCH_SHOP). Every figure goes through the
// commands as the page calls them. The chart's reference (two correlated
// sub-queries per account, no index on the lines) runs on a smaller book
// built in the same run: on the large one it would take minutes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/demo_bench_shop.h"
#include "core/accounting/book.h"
#include "core/accounting/ledger_service.h"

namespace {

using tradevane::ipc::Json;

tradevane::demo::ShopSize bookShopSize() {
  tradevane::demo::ShopSize size;  // the demo shop's book and invoices
  size.restocks = 0;               // the stock ledger plays no part here
  return size;
}

// demo has to stay the first member: router is bound to the router inside it, and members are
// initialised in the order they are declared. The constructor body then reads, once, the account
// ids and dates that the benchmarks pass to the commands.
struct Book {
  tradevane::bench::DemoBenchShop demo{"book-bench", bookShopSize()};
  tradevane::ipc::Router& router = demo.router();
  std::int64_t cash = 0;
  std::int64_t cashLines = 0;
  std::int64_t sales = 0;
  std::string description;
  std::string from, to;

  Book() {
    auto& db = *demo.databases().get();
    cash = db.queryInt("SELECT id FROM accounts WHERE name = 'Cash in Hand'").value_or(0);
    sales = db.queryInt("SELECT id FROM accounts WHERE code LIKE '41%' AND is_group = 0 ORDER BY id LIMIT 1").value_or(0);
    cashLines = db.queryInt("SELECT COUNT(*) FROM voucher_lines WHERE account_id = ?1", {cash}).value_or(0);
    const auto accounts = db.queryInt("SELECT COUNT(*) FROM accounts").value_or(0);
    const auto lines = db.queryInt("SELECT COUNT(*) FROM voucher_lines").value_or(0);
    const auto invoices = db.queryInt("SELECT COUNT(*) FROM invoices").value_or(0);
    description = std::to_string(accounts) + " accounts, " + std::to_string(lines / 1000) + "k voucher lines (" +
                  std::to_string(cashLines / 1000) + "k on Cash), " + std::to_string(invoices / 1000) + "k invoices";
    // MIN and MAX without GROUP BY give exactly one row even over an empty table, so a single step
    // is enough. Both columns are then NULL, and the fallback dates open the range from 2000 to
    // 2099.
    auto range = db.prepare("SELECT MIN(voucher_date), MAX(voucher_date) FROM vouchers");
    range.step();
    from = range.getOptText(0).value_or("2000-01-01");
    to = range.getOptText(1).value_or("2099-12-31");
  }

  // Any write to the book makes the next read of the chart or a ledger build
  // it again, as after a posting.
  void touchBook() { demo.databases().get()->execute("UPDATE accounts SET is_synced = is_synced WHERE id = 1"); }
};

Book& book() {
  // Built on the first call, which the benchmarks make before their timed loop, and shared from
  // then on: vouchers posted by one benchmark are still there for those that run after it. It is
  // destroyed at exit, which removes the folder.
  static Book b;
  return b;
}

void BM_ChartAfterAChange(benchmark::State& state) {
  Book& b = book();
  for (auto _ : state) {
    // The write is made with the clock stopped, and once per pass: without it only the first pass
    // would include building the chart again.
    state.PauseTiming();
    b.touchBook();
    state.ResumeTiming();
    benchmark::DoNotOptimize(b.router.call("accounting.chart", {{"parentId", nullptr}}));
  }
  state.SetLabel("Chart: `accounting.chart` with roll-ups, read again after the book changed (goal: ≤ 200 ms) | " +
                 b.description);
}
BENCHMARK(BM_ChartAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ChartLevel(benchmark::State& state) {
  Book& b = book();
  const auto receivables = b.demo.databases().get()->queryInt("SELECT id FROM accounts WHERE code = '12'").value_or(0);
  // Read once ahead of the loop, so that a rebuild after an earlier benchmark's writes is not
  // counted as opening a level.
  b.router.call("accounting.chart", {{"parentId", nullptr}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.router.call("accounting.chart", {{"parentId", receivables}, {"limit", 200}}));
  }
  state.SetLabel("Chart: a level of 200 accounts opened, book unchanged | " + b.description);
}
BENCHMARK(BM_ChartLevel)->Unit(benchmark::kMillisecond);

void BM_ChartSearch(benchmark::State& state) {
  Book& b = book();
  b.router.call("accounting.chart", {{"parentId", nullptr}});
  for (auto _ : state) benchmark::DoNotOptimize(b.router.call("accounting.chart", {{"search", "khan"}}));
  state.SetLabel("Chart: a search (\"khan\") with the matches' ancestors | " + b.description);
}
BENCHMARK(BM_ChartSearch)->Unit(benchmark::kMillisecond);

Json ledgerArgs(const Book& b, std::int64_t offset) {
  return {{"accountId", b.cash}, {"from", b.from}, {"to", b.to}, {"offset", offset}, {"limit", 100}};
}

void BM_LedgerPage(benchmark::State& state) {
  Book& b = book();
  b.router.call("accounting.ledger", ledgerArgs(b, 0));
  std::int64_t offset = 0;
  for (auto _ : state) {
    // Jumps through the ledger instead of reading neighbouring pages. With 500,000 cash lines the
    // modulus is 499,900: the offsets run 24,989, 49,978 and so on to 499,780, then wrap to
    // 24,869, so the second round lands on other pages. Taking off 100 leaves a full page after
    // the largest offset, and the max keeps the divisor at 1 or more for an account with 100 lines
    // or fewer.
    offset = (offset + 24'989) % std::max<std::int64_t>(b.cashLines - 100, 1);
    benchmark::DoNotOptimize(b.router.call("accounting.ledger", ledgerArgs(b, offset)));
  }
  state.SetLabel("Ledger: a page of 100 lines of Cash anywhere in its range, with running balances (goal: ≤ 100 ms) | " +
                 b.description);
}
BENCHMARK(BM_LedgerPage)->Unit(benchmark::kMillisecond);

void BM_LedgerFirstRead(benchmark::State& state) {
  Book& b = book();
  const auto db = b.demo.databases().get();
  // The whole book, or the screen's own range: from the first of January of
  // the last voucher's year (about half the lines brought forward).
  const bool thisYear = state.range(0) == 1;
  // The first four characters are the year: a last date of 2099-12-31 gives 2099-01-01.
  const std::string from = thisYear ? b.to.substr(0, 4) + "-01-01" : b.from;
  for (auto _ : state) {
    // A cache of its own each time, as when the ledger is first opened in a
    // run: nothing of the account is kept yet.
    tradevane::accounting::BookCache cache;
    // Calls the service directly, not the router's command, because that lets the empty cache be
    // passed in.
    benchmark::DoNotOptimize(tradevane::accounting::LedgerService(cache, db).ledger({b.cash, from, b.to, 0, 100}));
  }
  state.SetLabel(std::string("Ledger: the first page of Cash when its ledger is first read in a run, ") +
                 (thisYear ? "the screen's range (1 January to the last date)" : "the whole book") +
                 " (goal: ≤ 100 ms) | " + b.description);
}
BENCHMARK(BM_LedgerFirstRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// A balanced voucher: the same amount, as decimal text, is debited to cash and credited to sales.
// It is dated b.to, the last date read when the book was opened, so it falls inside the range that
// ledgerArgs asks for.
Json journalArgs(const Book& b, const std::string& amount) {
  return {{"voucher",
           {{"date", b.to},
            {"description", "Bench"},
            {"lines",
             Json::array({Json{{"accountId", b.cash}, {"debit", amount}, {"credit", "0"}},
                          Json{{"accountId", b.sales}, {"debit", "0"}, {"credit", amount}}})}}}};
}

void BM_LedgerAfterAPosting(benchmark::State& state) {
  Book& b = book();
  // Has the cash ledger read before the first posting, so the first pass meets the same case as
  // the later ones: a ledger already read, then changed.
  b.router.call("accounting.ledger", ledgerArgs(b, 0));
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.router.call("accounting.postJournal", journalArgs(b, std::to_string(10 + n++) + ".50"));
    state.ResumeTiming();
    benchmark::DoNotOptimize(b.router.call("accounting.ledger", ledgerArgs(b, 0)));
  }
  state.SetLabel("Ledger: the first page of Cash right after a posting to it (its sums per date read again) | " +
                 b.description);
}
BENCHMARK(BM_LedgerAfterAPosting)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PostVoucher(benchmark::State& state) {
  Book& b = book();
  std::vector<double> times;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The arguments are made while the clock is stopped, so only the command is timed. The 200
    // passes use 100.25 to 299.25; the remainder would start again at 100.25 after 999.25.
    const Json args = journalArgs(b, std::to_string(100 + n++ % 900) + ".25");
    state.ResumeTiming();
    // The library reports a mean time per pass. Each call is also timed here, because a median
    // needs the single times.
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(b.router.call("accounting.postJournal", args));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  // Puts the middle value in its place without sorting the rest: of 200 times, index 100, the
  // upper of the two middle ones. The vector must not be empty, which the fixed iteration count
  // ensures.
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  // std::to_string writes six decimals and substr cuts without rounding: 3.987654 is shown as 3.98
  // and 12.345678 as 12.3.
  state.SetLabel("`accounting.postJournal`, a two-line voucher (goal: ≤ 5 ms; median " +
                 std::to_string(times[times.size() / 2]).substr(0, 4) + " ms) | " + b.description);
}
BENCHMARK(BM_PostVoucher)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_Dashboard(benchmark::State& state) {
  Book& b = book();
  for (auto _ : state) benchmark::DoNotOptimize(b.router.call("dashboard.figures", Json::object()));
  state.SetLabel("Dashboard: `dashboard.figures` (goal: ≤ 100 ms) | " + b.description);
}
BENCHMARK(BM_Dashboard)->Unit(benchmark::kMillisecond);

void BM_ClosingPage(benchmark::State& state) {
  Book& b = book();
  for (auto _ : state) {
    state.PauseTiming();
    b.touchBook();
    state.ResumeTiming();
    benchmark::DoNotOptimize(b.router.call("accounting.closing", {{"filter", "assets"}, {"limit", 100}}));
  }
  state.SetLabel("Closing balances: a page of assets after the book changed | " + b.description);
}
BENCHMARK(BM_ClosingPage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TrialBalanceMonth(benchmark::State& state) {
  Book& b = book();
  // Keeps the year, the month and the second dash: 2099-12-31 gives 2099-12-, and so a range of
  // 2099-12-01 to 2099-12-31. The day 31 is used for shorter months too; as text it sorts after
  // their last day.
  const std::string month = b.to.substr(0, 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        b.router.call("accounting.trialBalance", {{"from", month + "01"}, {"to", month + "31"}, {"limit", 100}}));
  }
  state.SetLabel("Reports: the trial balance of a month | " + b.description);
}
BENCHMARK(BM_TrialBalanceMonth)->Unit(benchmark::kMillisecond);

void BM_PartySearch(benchmark::State& state) {
  Book& b = book();
  for (auto _ : state) benchmark::DoNotOptimize(b.router.call("parties.search", {{"search", "Khan"}}));
  state.SetLabel("Party search: \"Khan\", 20 cards with their accounts' balances | " + b.description);
}
BENCHMARK(BM_PartySearch)->Unit(benchmark::kMillisecond);

// ---- the reference, on a smaller book --------------------------------------------

// 500 accounts and 20,000 voucher lines, with only the migrations' indexes
// (the reference's setting: nothing indexes the lines by account).
struct SmallBook {
  std::filesystem::path dir;
  // Held by pointer so that the destructor can close the database before it deletes the folder.
  std::unique_ptr<tradevane::db::DatabaseService> databases;
  std::string description;

  SmallBook() {
    dir = std::filesystem::temp_directory_path() / ("tradevane-book-bench-small-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    databases = std::make_unique<tradevane::db::DatabaseService>(dir);
    databases->registerMigrations(tradevane::db::kPosDb, tradevane::db::posMigrations());
    tradevane::demo::ShopSize size;
    size.branches = 1;
    size.skus = 4;
    size.customers = 300;
    size.invoices = 0;
    size.restocks = 0;
    size.accounts = 500;
    size.voucherLines = 20'000;
    const auto shop = tradevane::demo::buildShop(*databases->get(), size);
    description = std::to_string(shop.accounts) + " accounts, " + std::to_string(shop.voucherLines / 1000) +
                  "k voucher lines, no index on the lines";
  }
  ~SmallBook() {
    databases.reset();
    // With an error code, a failed removal is noted there instead of being thrown out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

SmallBook& smallBook() {
  static SmallBook b;
  return b;
}

void BM_ChartReferenceQuery(benchmark::State& state) {
  SmallBook& b = smallBook();
  auto& db = *b.databases->get();
  for (auto _ : state) {
    // TOTAL gives 0.0 for an account without lines, where SUM would give NULL and turn the whole
    // balance into NULL. Without an index by account each sub-query scans all the lines: for 500
    // accounts and 20,000 lines that is 500 × 2 × 20,000, or 20 million rows a pass. The large
    // book would need 5,000 × 2 × 1,000,000, or 10 billion.
    auto st = db.prepare(
        "SELECT a.*, a.opening_balance_cents + (SELECT TOTAL(debit_cents) FROM voucher_lines WHERE account_id = a.id)"
        " - (SELECT TOTAL(credit_cents) FROM voucher_lines WHERE account_id = a.id) AS balance"
        " FROM accounts a ORDER BY code ASC");
    int rows = 0;
    while (st.step()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel("Chart by the reference query (two correlated sub-queries per account) | " + b.description);
}
BENCHMARK(BM_ChartReferenceQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChartOnTheSmallBook(benchmark::State& state) {
  SmallBook& b = smallBook();
  const auto db = b.databases->get();
  for (auto _ : state) {
    // Built afresh every time: what the reference query does.
    benchmark::DoNotOptimize(tradevane::accounting::buildChart(*db));
  }
  state.SetLabel("Our chart with roll-ups on that same small book (built afresh) | " + b.description);
}
BENCHMARK(BM_ChartOnTheSmallBook)->Unit(benchmark::kMillisecond);

}  // namespace

// By default the benchmarks run in the order they are registered above, so the dashboard and the
// reports after it read a book that already holds the vouchers of the two posting benchmarks.
BENCHMARK_MAIN();
