// Saves survive a crash: a counter process saving invoices is killed with
// SIGKILL at random moments, fifty times, and after every kill the file is
// sound, every invoice is whole or absent, and the next start opens it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/demo/demo_shop.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::sales {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path saverProgram() { return fs::read_symlink("/proc/self/exe").parent_path() / "tradevane_crash_saver"; }

// Starts the saver, waits for its first saved invoice, lets it run for
// `runFor`, then kills it. False when it never got as far as one save.
bool runAndKill(const fs::path& dir, std::uint64_t seed, std::chrono::milliseconds runFor, std::string& trouble) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  const std::string program = saverProgram().string();
  const std::string folder = dir.string();
  const std::string seedText = std::to_string(seed);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::execl(program.c_str(), program.c_str(), folder.c_str(), seedText.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  pollfd wait{out[0], POLLIN, 0};
  char buffer[16] = {};
  const bool ready = ::poll(&wait, 1, 20000) == 1 && ::read(out[0], buffer, sizeof buffer) > 0;
  if (ready) std::this_thread::sleep_for(runFor);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  if (!ready) trouble = "the saver never saved (exit " + std::to_string(status) + ")";
  return ready;
}

std::vector<std::string> column(db::Database& db, const std::string& sql) {
  std::vector<std::string> out;
  auto st = db.prepare(sql);
  while (st.step()) out.push_back(st.getText(0));
  return out;
}

// Invoices that break one of the rules a whole save keeps, by rule.
const struct {
  const char* rule;
  const char* sql;
} kBroken[] = {
    {"has no lines", "SELECT id FROM invoices i WHERE NOT EXISTS (SELECT 1 FROM invoice_items WHERE invoice_id = i.id)"},
    {"has no number", "SELECT id FROM invoices WHERE invoice_no IS NULL OR invoice_no = ''"},
    {"lines do not add up to the total",
     "SELECT id FROM invoices i WHERE abs(total_amount - (SELECT sum(total) FROM invoice_items WHERE invoice_id = i.id)) > 0.005"},
    {"stock rows do not match the lines",
     "SELECT id FROM invoices i WHERE abs((SELECT coalesce(sum(quantity), 0) FROM stock_transactions s"
     " WHERE s.source_type = 'sale' AND s.source_id = i.id)"
     " + (SELECT sum(quantity) FROM invoice_items WHERE invoice_id = i.id)) > 1e-9"},
    {"payments do not match what was paid",
     "SELECT id FROM invoices i WHERE abs(paid_amount - (SELECT coalesce(sum(amount), 0) FROM invoice_payments"
     " WHERE invoice_id = i.id)) > 0.005"},
    {"paid and balance do not make the total",
     "SELECT id FROM invoices WHERE abs(total_amount - paid_amount - balance_amount) > 0.005"},
    {"a line without its invoice",
     "SELECT invoice_id FROM invoice_items ii WHERE NOT EXISTS (SELECT 1 FROM invoices WHERE id = ii.invoice_id)"},
    {"a stock row without its invoice",
     "SELECT source_id FROM stock_transactions s WHERE source_type = 'sale'"
     " AND NOT EXISTS (SELECT 1 FROM invoices WHERE id = s.source_id)"},
    {"a payment without its invoice",
     "SELECT invoice_id FROM invoice_payments p WHERE NOT EXISTS (SELECT 1 FROM invoices WHERE id = p.invoice_id)"},
};

TEST(CrashSafety, AKilledCounterLeavesOnlyWholeInvoices) {
  const test::TempDir dir;
  {
    db::DatabaseService databases(dir.path());
    databases.registerMigrations(db::kPosDb, db::posMigrations());
    databases.registerIndexes(db::kPosDb, db::posIndexes());
    demo::ShopSize size;
    size.branches = 1;
    size.skus = 8;
    size.customers = 0;
    size.invoices = 0;
    size.restocks = 0;
    demo::buildShop(*databases.get(), size);
  }

  constexpr int kKills = 50;
  std::mt19937_64 rng(26);
  std::int64_t invoices = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int kill = 1; kill <= kKills; ++kill) {
    std::string trouble;
    ASSERT_TRUE(runAndKill(dir.path(), rng(), std::chrono::milliseconds(rng() % 120), trouble))
        << "kill " << kill << ": " << trouble;

    // The next start: the runner checks the recorded migrations, the
    // program's indexes are created if missing.
    db::DatabaseService next(dir.path());
    next.registerMigrations(db::kPosDb, db::posMigrations());
    next.registerIndexes(db::kPosDb, db::posIndexes());
    std::shared_ptr<db::Database> db;
    ASSERT_NO_THROW(db = next.get()) << "kill " << kill;
    EXPECT_EQ(column(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << "kill " << kill;
    for (const auto& broken : kBroken) {
      EXPECT_EQ(column(*db, broken.sql), std::vector<std::string>{}) << "kill " << kill << ": an invoice " << broken.rule;
    }
    const std::int64_t now = db->queryInt("SELECT count(*) FROM invoices").value_or(0);
    EXPECT_GE(now, invoices) << "kill " << kill << ": saved invoices were lost";
    invoices = now;
    ASSERT_LT(std::chrono::steady_clock::now() - started, 240s) << "stopped after " << kill << " kills";
    if (HasFailure()) break;
  }
  // Enough saves happened for the kills to have landed among them.
  EXPECT_GT(invoices, kKills);
}

}  // namespace
}  // namespace tradevane::sales
