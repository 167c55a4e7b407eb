// Passes to a head office on a real local PostgreSQL (a throwaway cluster of
// this program, durable as a real server: fsync on), and the head office's
// report over ten million invoices.
//
//   - a till's day: the first pass of a till holding 2,000 invoices (about
//     6,000 lines), its catalogue and customers; goal ≤ 5 s;
//   - twenty tills passing at once into one head office, without errors;
//   - "sales per branch per day" over 10,000,000 invoices (goal ≤ 1 s). The
//     invoices are made at the head office with generate_series (minutes; the
//     time is printed), never by the tests.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/demo/demo_shop.h"
#include "core/sales/sales_support.h"
#include "core/sync/head_office.h"
#include "core/sync/pg.h"
#include "core/sync/sync_pass.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/pg_cluster.h"

namespace {

namespace fs = std::filesystem;
using namespace tradevane;

// Starts the cluster once, on first use, and ends the program with status 1 if there is none, so
// callers can rely on the reference. Durability is set before shared() is first called here.
test::PgCluster& cluster() {
  static test::PgCluster* c = [] {
    test::PgCluster::setDurable(true);
    test::PgCluster* started = test::PgCluster::shared();
    if (!started) {
      std::cerr << "sync_bench: no PostgreSQL: " << test::PgCluster::why() << "\n";
      std::exit(1);
    }
    return started;
  }();
  return *c;
}

// Every call gives a new database with the head office's schema in it. The connection used for the
// set-up closes on return; callers open their own from the URL.
std::string freshHeadOffice() {
  const std::string url = cluster().freshDatabase();
  const sync::pg::Address address = sync::pg::parseAddress(url);
  sync::pg::Connection conn(address, address.password);
  sync::initHeadOffice(conn);
  return url;
}

fs::path scratchRoot() {
  // The process id in the name keeps two runs at the same time out of each other's files.
  static const fs::path root = fs::temp_directory_path() / ("tradevane-sync-bench-" + std::to_string(::getpid()));
  // Gone when the program ends.
  static const struct Remove {
    // Statics are destroyed in reverse order of construction. root is built first, so it still
    // exists when this destructor reads it.
    ~Remove() {
      // The overload with an error code does not throw on a file it cannot delete; an exception
      // leaving a destructor would terminate the program.
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  } remove;
  return root;
}

// Empties the directory if the name was used before. A Till of the same name must be gone by then,
// or its files are deleted under it.
fs::path scratch(const std::string& name) {
  const fs::path dir = scratchRoot() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A migrated pos.db filled by the demo generator, kept as the file every
// iteration starts from.
struct BaseTill {
  fs::path dir;
  demo::ShopSummary summary;
  BaseTill(const std::string& name, const demo::ShopSize& size) : dir(scratch(name)) {
    // Local to the constructor, so the database is closed before any Till copies the file.
    db::DatabaseService databases(dir);
    databases.registerMigrations(db::kPosDb, db::posMigrations());
    databases.registerIndexes(db::kPosDb, db::posIndexes());
    summary = demo::buildShop(*databases.get(), size);
    // Moves everything in the write-ahead log into pos.db and empties the log. Till copies pos.db
    // alone, so rows still in the log would be missing from every copy.
    databases.get()->executeScript("PRAGMA wal_checkpoint(TRUNCATE)");
  }
};

// A till over a copy of the base file.
struct Till {
  fs::path dir;
  std::unique_ptr<db::DatabaseService> databases;
  sync::TillIdentity identity;
  Till(const BaseTill& base, const std::string& name) : dir(scratch(name)) {
    // copy_file fails if the target exists, which is why scratch() must hand over an empty
    // directory.
    fs::copy_file(base.dir / "pos.db", dir / "pos.db");
    databases = std::make_unique<db::DatabaseService>(dir);
    databases->registerMigrations(db::kPosDb, db::posMigrations());
    databases->registerIndexes(db::kPosDb, db::posIndexes());
    // The first get() on this service happens here, while the benchmark's clock is paused, and not
    // inside the timed pass.
    databases->get();
    // A new id for each Till. The copies hold the same rows, and the identity is what makes them
    // different tills to the head office.
    identity = {sales::support::newUuid(), name};
  }
  // Lets exceptions through. BM_TwentyTillsAtOnce calls it on other threads and has to catch them
  // there.
  sync::PassResult pass(const std::string& url) {
    sync::HeadOfficeTarget target;
    target.address = sync::pg::parseAddress(url);
    target.password = target.address.password;
    return sync::runPass(*databases->get(), identity, target);
  }
};

// Reads the first column of the first row, so the query must return at least one row, as count(*)
// without grouping does.
std::int64_t headOfficeCount(const std::string& url, const std::string& sql) {
  const sync::pg::Address address = sync::pg::parseAddress(url);
  sync::pg::Connection conn(address, address.password);
  return conn.exec(sql).integer(0, 0);
}

void BM_TillDay(benchmark::State& state) {
  demo::ShopSize size;
  size.branches = 1;
  size.skus = 200;
  size.customers = 100;
  size.invoices = 2000;
  size.restocks = 0;
  // Only what goes to the head office: no purchase orders, book or fleet.
  size.suppliers = size.purchaseOrders = size.accounts = size.voucherLines = size.assets = size.deals = 0;
  size.daysOfHistory = 1;
  // Static, so the shop is generated once even if the library calls this function again; each
  // iteration only copies its file.
  static BaseTill base("day-base", size);
  sync::PassResult last;
  for (auto _ : state) {
    // Off the clock: copying the till and creating an empty head office. Both must be new each
    // time, because a second pass of the same till would no longer be a first pass.
    state.PauseTiming();
    Till till(base, "day");
    const std::string url = freshHeadOffice();
    state.ResumeTiming();
    last = till.pass(url);
    state.PauseTiming();
    // Checks the work behind the time: a pass that sent too little would otherwise just look fast.
    // All 2,000 invoices must have arrived.
    if (headOfficeCount(url, "SELECT count(*) FROM tradevane.invoices") != size.invoices) {
      state.SkipWithError("the head office does not hold the day's invoices");
    }
    state.ResumeTiming();
  }
  state.counters["rows_sent"] = static_cast<double>(last.sent);
  state.counters["batches"] = last.batches;
  state.SetLabel("Pass up: a till's first pass with a day of 2,000 invoices (" +
                 std::to_string(base.summary.invoiceLines) +
                 " lines, 200 SKUs, 100 customers; goal ≤ 5 s) | fresh head office, PostgreSQL 15 on this machine");
}
// Real time, because much of a pass is spent in the server process and in waiting for it, which
// this process's CPU time does not show.
BENCHMARK(BM_TillDay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TwentyTillsAtOnce(benchmark::State& state) {
  constexpr int kTills = 20;
  demo::ShopSize size;
  size.branches = 2;
  size.skus = 100;
  size.customers = 50;
  size.invoices = 200;
  size.restocks = 0;
  // Only what goes to the head office: no purchase orders, book or fleet.
  size.suppliers = size.purchaseOrders = size.accounts = size.voucherLines = size.assets = size.deals = 0;
  size.daysOfHistory = 1;
  static BaseTill base("twenty-base", size);
  // Atomic because the till threads increase it at the same time. It adds up over all iterations,
  // while stored keeps only the last one's count.
  std::atomic<int> errors{0};
  std::int64_t stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<Till>> tills;
    for (int i = 0; i < kTills; ++i) tills.push_back(std::make_unique<Till>(base, "till-" + std::to_string(i + 1)));
    const std::string url = freshHeadOffice();
    state.ResumeTiming();
    std::vector<std::thread> threads;
    for (auto& till : tills) {
      // t is copied into the closure, so each thread holds its own till. The URL is shared by
      // reference and only read.
      threads.emplace_back([&, t = till.get()] {
        // An exception that leaves a thread's function terminates the whole program. Caught here,
        // it is counted and printed, and the other tills finish their passes.
        try {
          t->pass(url);
        } catch (const std::exception& e) {
          ++errors;
          std::cerr << "sync_bench: " << t->identity.name << ": " << e.what() << "\n";
        }
      });
    }
    // The clock stops when the slowest till is done. The join also has to come before the end of
    // the iteration, where the tills and the URL used by the threads are destroyed.
    for (std::thread& t : threads) t.join();
    state.PauseTiming();
    stored = headOfficeCount(url, "SELECT count(*) FROM tradevane.invoices");
    state.ResumeTiming();
  }
  state.counters["errors"] = errors.load();
  state.counters["invoices_stored"] = static_cast<double>(stored);
  // Expects 20 x 200 = 4,000 invoices. The tills are copies of one base, so a head office that
  // took equal rows from different tills for the same row would hold fewer.
  if (errors.load() != 0 || stored != kTills * size.invoices) state.SkipWithError("a till's pass failed or lost invoices");
  state.SetLabel("20 tills pass at once, each 200 invoices (" + std::to_string(base.summary.invoiceLines) +
                 " lines) and the same 100-SKU catalogue | one fresh head office");
}
BENCHMARK(BM_TwentyTillsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// --- the head office's report over ten million invoices ----------------------

struct TenMillion {
  // The large head office that the four report benchmarks share. They only read from it, so their
  // order does not matter.
  std::string url;
  std::unique_ptr<sync::pg::Connection> conn;
  double fillSeconds = 0;

  // The rows follow from the counter g. For g = 41, the till and branch are 1 + 41 % 20 = 2, the
  // day is 41 / 20 = 2 days after the first, 2024-01-03, and the gid is 2 shifted by 40 bits, plus
  // 41. The 1,096 days run to 2026-12-31. Every 50th invoice is a quotation. branch_id is built by
  // the same formula as the branch's gid, which the reports join on.
  TenMillion() {
    url = freshHeadOffice();
    const sync::pg::Address address = sync::pg::parseAddress(url);
    conn = std::make_unique<sync::pg::Connection>(address, address.password);
    // The measured fill covers the inserts, the daily totals and ANALYZE, but not creating the
    // schema. The totals are summed from the finished invoices, so they must come after them;
    // ANALYZE comes last so the planner's statistics describe the full tables.
    const auto started = std::chrono::steady_clock::now();
    // Twenty branches of twenty tills, three years of days; each invoice is
    // stored as a till's batch stores it, sales_daily as the batches keep it.
    conn->execScript(R"SQL(
      INSERT INTO tradevane.branches (gid, till_no, change_seq, changed_by, name, code)
      SELECT (b::bigint << 40) | 1, b, 0, b, 'Branch ' || b, 'B' || b FROM generate_series(1, 20) b;
      INSERT INTO tradevane.invoices (gid, till_no, change_seq, changed_by, branch_id, invoice_no, invoice_date,
                                      invoice_day, total_amount, paid_amount, balance_amount, status)
      SELECT ((1 + g % 20)::bigint << 40) | g, 1 + g % 20, 0, 1 + g % 20, ((1 + g % 20)::bigint << 40) | 1,
             'B' || (1 + g % 20) || '-' || g, to_char(d, 'YYYY-MM-DD') || 'T10:00:00.000Z', d, t, t, 0,
             CASE WHEN g % 50 = 0 THEN 'quotation' ELSE 'paid' END
      FROM (SELECT g, date '2024-01-01' + ((g / 20) % 1096)::int AS d, round((random() * 5000)::numeric, 2) AS t
            FROM generate_series(1, 10000000) g) x;
      INSERT INTO tradevane.sales_daily (branch_id, day, invoices, total)
      SELECT branch_id, invoice_day, count(*), sum(total_amount) FROM tradevane.invoices
      WHERE tradevane.counts_as_sale(status, deleted_at, deleted) GROUP BY 1, 2;
      ANALYZE tradevane.invoices; ANALYZE tradevane.sales_daily; ANALYZE tradevane.branches;
    )SQL");
    fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cerr << "sync_bench: 10,000,000 invoices made at the head office in " << fillSeconds << " s\n";
  }
};

// Filled on the first call, so a run filtered to the till benchmarks never pays for the ten
// million rows.
TenMillion& tenMillion() {
  static TenMillion t;
  return t;
}

// The fill and the connection are done before the loop, so an iteration times just the query and
// its answer. The rows counter shows how large that answer was.
void report(benchmark::State& state, const std::string& sql, const std::string& what) {
  TenMillion& t = tenMillion();
  int rows = 0;
  for (auto _ : state) rows = t.conn->exec(sql).rows();
  state.counters["rows"] = rows;
  state.counters["fill_s"] = t.fillSeconds;
  state.SetLabel(what + " | head office: 10,000,000 invoices, 20 branches, 3 years");
}

void BM_TenMillionSalesPerBranchPerDay(benchmark::State& state) {
  // Reads the stored daily totals, at most 20 branches x 1,096 days = 21,920 rows, and not the
  // invoices. The left join keeps a total even if its branch has no row; the code is then null.
  report(state,
         "SELECT b.code, s.day, s.invoices, s.total FROM tradevane.sales_daily s "
         "LEFT JOIN tradevane.branches b ON b.gid = s.branch_id ORDER BY s.day, b.code",
         "Sales per branch per day, the whole history (goal ≤ 1 s)");
}
BENCHMARK(BM_TenMillionSalesPerBranchPerDay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenMillionSalesPerBranchPerDayOneMonth(benchmark::State& state) {
  // BETWEEN includes both ends, so the answer has at most 30 days x 20 branches = 600 rows.
  report(state,
         "SELECT b.code, s.day, s.invoices, s.total FROM tradevane.sales_daily s "
         "LEFT JOIN tradevane.branches b ON b.gid = s.branch_id "
         "WHERE s.day BETWEEN '2025-06-01' AND '2025-06-30' ORDER BY s.day, b.code",
         "Sales per branch per day, one month");
}
BENCHMARK(BM_TenMillionSalesPerBranchPerDayOneMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same answers added up from the invoices themselves, for comparison.
void BM_TenMillionFromInvoicesOneMonth(benchmark::State& state) {
  // Applies the same counts_as_sale condition that filled sales_daily, so it arrives at the same
  // totals. It has to add up the month's invoices, roughly 456 per branch and day, about 270,000
  // in all.
  report(state,
         "SELECT branch_id, invoice_day, count(*), sum(total_amount) FROM tradevane.invoices "
         "WHERE invoice_day BETWEEN '2025-06-01' AND '2025-06-30' "
         "AND tradevane.counts_as_sale(status, deleted_at, deleted) GROUP BY 1, 2 ORDER BY 2, 1",
         "The same month summed from the invoices (their day and branch index)");
}
BENCHMARK(BM_TenMillionFromInvoicesOneMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenMillionFromInvoicesWholeHistory(benchmark::State& state) {
  report(state,
         "SELECT branch_id, invoice_day, count(*), sum(total_amount) FROM tradevane.invoices "
         "WHERE tradevane.counts_as_sale(status, deleted_at, deleted) GROUP BY 1, 2 ORDER BY 2, 1",
         "The whole history summed from the invoices");
}
// Held to two iterations, as each one goes through all ten million invoices.
BENCHMARK(BM_TenMillionFromInvoicesWholeHistory)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
