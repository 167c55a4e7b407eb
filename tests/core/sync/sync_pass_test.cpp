// Passes between tills and a real PostgreSQL head office: what goes up, what
// comes down, and that nothing is lost or stored twice when a pass breaks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/demo/demo_shop.h"
#include "core/sales/invoice_history.h"
#include "core/sync/till_store.h"
#include "platform/store.h"
#include "sync_fixture.h"

namespace tradevane::sync {
namespace {

namespace fs = std::filesystem;

// What a till holds against what the head office holds for it: every
// invoice, line, payment, stock and access-log row once, with the same sums.
void expectHeadOfficeHolds(Till& till, std::int64_t tillNo, const std::function<std::string(const std::string&)>& ho) {
  // The till number is pasted into each remote query, so rows other tills sent to the same head
  // office stay out of the counts.
  const std::string t = std::to_string(tillNo);
  // Each pair must give the same number, compared as text because the head office answers in text.
  // Stock is counted only where it is marked as sent and lies at or below the upload mark, because
  // a till also takes in stock rows of other tills, which the head office keeps under their own
  // till numbers.
  const struct {
    const char* local;
    std::string remote;
  } counts[] = {
      {"SELECT count(*) FROM invoices", "SELECT count(*) FROM tradevane.invoices WHERE till_no = " + t},
      {"SELECT count(*) FROM invoice_items", "SELECT count(*) FROM tradevane.invoice_items WHERE till_no = " + t},
      {"SELECT count(*) FROM invoice_payments", "SELECT count(*) FROM tradevane.invoice_payments WHERE till_no = " + t},
      {"SELECT count(*) FROM stock_transactions WHERE is_synced = 1 AND id <= (SELECT CAST(value AS INTEGER) FROM "
       "sync_state WHERE key = 'up:stock_transactions')",
       "SELECT count(*) FROM tradevane.stock_transactions WHERE till_no = " + t},
      {"SELECT count(*) FROM audit_logs", "SELECT count(*) FROM tradevane.audit_logs WHERE till_no = " + t},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(std::to_string(till.count(c.local)), ho(c.remote)) << c.local;
  }
  // Nothing may still be waiting after a whole pass. IS NOT 1 also finds rows where is_synced is
  // NULL, which a plain <> 1 would skip.
  EXPECT_EQ(till.count("SELECT count(*) FROM sync_outbox"), 0);
  EXPECT_EQ(till.count("SELECT count(*) FROM invoices WHERE is_synced IS NOT 1"), 0);
  EXPECT_EQ(till.count("SELECT count(*) FROM stock_transactions WHERE is_synced IS NOT 1"), 0);
  // Sums, cent for cent.
  auto localSum = [&](const char* sql) {
    // TOTAL gives 0.0 over no rows where SUM would give NULL, so there is a number to read even
    // for a till without invoices.
    auto st = till.db().prepare(sql);
    st.step();
    return cents(st.getDouble(0));
  };
  // PostgreSQL's sum over no rows is NULL, which arrives here as empty text, and std::stod would
  // throw on it; such a sum counts as 0.
  auto remoteSum = [&](const std::string& sql) { return cents(std::stod(ho(sql).empty() ? "0" : ho(sql))); };
  EXPECT_EQ(localSum("SELECT TOTAL(total_amount) FROM invoices"),
            remoteSum("SELECT sum(total_amount) FROM tradevane.invoices WHERE till_no = " + t));
  EXPECT_EQ(localSum("SELECT TOTAL(total) FROM invoice_items"),
            remoteSum("SELECT sum(total) FROM tradevane.invoice_items WHERE till_no = " + t));
  EXPECT_EQ(localSum("SELECT TOTAL(quantity) FROM stock_transactions WHERE is_synced = 1 AND id <= (SELECT CAST(value "
                     "AS INTEGER) FROM sync_state WHERE key = 'up:stock_transactions')"),
            remoteSum("SELECT sum(quantity) FROM tradevane.stock_transactions WHERE till_no = " + t));
  // The daily sales follow the invoices they count.
  EXPECT_EQ(remoteSum("SELECT sum(total) FROM tradevane.sales_daily"),
            remoteSum("SELECT sum(total_amount) FROM tradevane.invoices WHERE tradevane.counts_as_sale(status, "
                      "deleted_at, deleted)"));
}

// Wraps the fixture's value() as a plain function, so that the free function expectHeadOfficeHolds
// can ask the head office without knowing the fixture.
class SyncPassTest : public HeadOfficeTest {
 protected:
  std::function<std::string(const std::string&)> ho() {
    return [this](const std::string& sql) { return value(sql); };
  }
};

// Sends a small shop in one pass and reads back one row of each kind by its global key, so that a
// reference still holding a local id would show.
TEST_F(SyncPassTest, EverythingNotYetSentGoesUpOnceUnderGlobalKeys) {
  Till a("Counter 1");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA-S", "TEA-L"}, 10);
  const Id tea = a.sku("TEA-S");
  a.receive(tea, pe, 20);
  const auto customer = sales::InvoiceService(a.db()).addCustomer({"Omar", "0300-1234567", "Saddar", pe});
  ASSERT_TRUE(customer.customer && customer.customer->id);
  const Id omar = *customer.customer->id;
  // 3 at 10.5 make the 31.5 expected below, both on the invoice and in the daily sales. The credit
  // sale is billed a day later, so 2026-03-01 holds this sale alone.
  const auto paid = a.sell(tea, pe, 3, 10.5, omar);
  // A credit sale settled in part: a payment row.
  sales::CartLine line;
  line.skuId = tea;
  line.qty = 1;
  // Neither 0.1 nor the 0.05 settled below has an exact binary form, so reading back exactly
  // "0.05" shows that the amount travels without stray digits.
  line.price = 0.1;
  sales::SaveRequest credit;
  credit.cart = {line};
  credit.branchId = pe;
  credit.label = "UNPAID";
  credit.billDate = "2026-03-02";
  const auto unpaid = sales::InvoiceService(a.db()).saveInvoice(credit);
  sales::InvoiceHistory(a.db()).settle({unpaid.id, std::string("partial"), 0.05});

  // The till has no number until it meets the head office. As the first one there it gets 1, and
  // that is the till part of the keys built with gidOf(1, ...) below.
  const PassResult r = a.pass(url_);
  EXPECT_EQ(r.tillNo, 1);
  EXPECT_EQ(paid.invoiceNumber, "PE00001");  // the first till keeps the plain numbers
  expectHeadOfficeHolds(a, 1, ho());

  // Keys are (till, local id); references travel as keys.
  const std::string gid = std::to_string(gidOf(1, paid.id));
  EXPECT_EQ(value("SELECT invoice_no FROM tradevane.invoices WHERE gid = " + gid), "PE00001");
  EXPECT_EQ(value("SELECT total_amount FROM tradevane.invoices WHERE gid = " + gid), "31.5");
  EXPECT_EQ(value("SELECT customer_id FROM tradevane.invoices WHERE gid = " + gid), std::to_string(gidOf(1, omar)));
  EXPECT_EQ(value("SELECT branch_id FROM tradevane.invoices WHERE gid = " + gid), std::to_string(gidOf(1, pe)));
  // The lines are found through the key of their invoice. This sale has one line, so the query
  // gives one row.
  EXPECT_EQ(value("SELECT variant_id FROM tradevane.invoice_items WHERE parent_gid = " + gid),
            std::to_string(gidOf(1, tea)));
  EXPECT_EQ(value("SELECT amount FROM tradevane.invoice_payments WHERE parent_gid = $1::bigint",
                  {std::to_string(gidOf(1, unpaid.id))}),
            "0.05");
  // The customer's role is a row of its own, found through the key of the user it belongs to.
  EXPECT_EQ(value("SELECT role_type FROM tradevane.user_types WHERE parent_gid = $1::bigint", {std::to_string(gidOf(1, omar))}),
            "customer");
  EXPECT_EQ(value("SELECT sale_price FROM tradevane.product_skus WHERE sku = 'TEA-L'"), "10");
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.products"), 1);
  EXPECT_EQ(value("SELECT total FROM tradevane.sales_daily WHERE day = '2026-03-01'"), "31.5");

  // Nothing new: the next pass stores nothing.
  const PassResult again = a.pass(url_);
  EXPECT_EQ(again.sent, 0);
  // Still the paid and the credit sale: the second pass has not added either of them again.
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.invoices"), 2);
}

// The head office must replace the lines of an invoice it already has. If it only added the new
// ones, the held line would stay beside them and three lines would be found instead of two.
TEST_F(SyncPassTest, AnInvoiceChangedAfterItWentGoesAgainWithItsNewLines) {
  Till a("Counter 1");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  const Id tea = a.sku("TEA");
  a.receive(tea, pe, 20);
  sales::CartLine line;
  line.skuId = tea;
  line.qty = 2;
  line.price = 10;
  sales::SaveRequest held;
  held.cart = {line};
  held.branchId = pe;
  held.label = "HOLD";
  held.billDate = "2026-03-01";
  const auto saved = sales::InvoiceService(a.db()).saveInvoice(held);
  // The held version has to be at the head office before the edit, or there would be nothing to
  // replace.
  a.pass(url_);
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.sales_daily"), 0);  // a held cart is no sale yet

  line.qty = 4;
  // Two lines of 4 at 10 make 80. A total of 100 would mean that the held line of 2 at 10 had been
  // counted as well.
  held.cart = {line, line};
  held.label = "PAID";
  // Saving with this id changes the held invoice instead of making a second one, which is why the
  // status below can be read without a WHERE.
  held.editingInvoiceId = saved.id;
  sales::InvoiceService(a.db()).saveInvoice(held);
  a.pass(url_);
  expectHeadOfficeHolds(a, 1, ho());
  EXPECT_EQ(value("SELECT status FROM tradevane.invoices"), "paid");
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.invoice_items"), 2);
  EXPECT_EQ(value("SELECT total FROM tradevane.sales_daily WHERE day = '2026-03-01'"), "80");
  EXPECT_EQ(value("SELECT invoices FROM tradevane.sales_daily WHERE day = '2026-03-01'"), "1");
}

// Breaks three passes just after the head office has stored a batch, so the till does not learn
// that it arrived. Later passes must carry on from there without storing those rows a second time.
TEST_F(SyncPassTest, ABatchWhoseAnswerIsLostIsStoredOnce) {
  Till a("Counter 1");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  const Id tea = a.sku("TEA");
  a.receive(tea, pe, 100);
  // In batches of seven, thirty invoices need several, so losing the second leaves some already
  // sent and some still to go.
  for (int i = 0; i < 30; ++i) a.sell(tea, pe, 1, 10 + i);
  till::install(a.db());  // as the first pass would: every row noted
  // The number of rows that have to go up in total. It is taken before the first pass, because
  // passes empty the outbox, and after the install, which fills it.
  const std::int64_t rows = a.count("SELECT count(*) FROM sync_outbox") + a.count("SELECT count(*) FROM stock_transactions") +
                            a.count("SELECT count(*) FROM audit_logs");

  std::int64_t storedRows = 0;
  // Each turn is a new pass that has to get further than the last: for the stock batch to be lost,
  // the second pass must first get past the invoices that stopped the first one.
  const struct {
    const char* table;
    int batch;
  } losses[] = {{"invoices", 2}, {"stock_transactions", 1}, {"audit_logs", 3}};
  for (const auto& loss : losses) {
    PassOptions options;
    options.entityBatch = options.ledgerBatch = 7;
    // Called once the head office has stored the batch. Throwing here ends the pass at the point
    // where a real connection would have dropped the answer.
    options.afterStored = [&](const std::string& table, int batch) {
      if (table == loss.table && batch == loss.batch) throw std::runtime_error("the answer was lost");
    };
    // The head office counts stored batches in its marks, so a rise across a pass that threw
    // proves that the pass stored something before it broke.
    const std::int64_t before = number("SELECT sum(batches) FROM tradevane.till_marks");
    EXPECT_THROW(a.pass(url_, options), std::runtime_error) << loss.table;
    // The lost batch is at the head office all the same.
    EXPECT_GT(number("SELECT sum(batches) FROM tradevane.till_marks"), before);
  }
  // Invoice lines are left out on purpose: rows counts outbox entries, and an invoice goes up
  // together with its lines as one entry.
  storedRows = number("SELECT (SELECT count(*) FROM tradevane.invoices) + (SELECT count(*) FROM tradevane.products) + "
                      "(SELECT count(*) FROM tradevane.product_skus) + (SELECT count(*) FROM tradevane.branches) + "
                      "(SELECT count(*) FROM tradevane.stock_transactions) + (SELECT count(*) FROM tradevane.audit_logs)");
  // Some rows must still be unsent here, or the last pass would have nothing to do and the sum
  // below would prove little.
  EXPECT_LT(storedRows, rows);

  // Runs with the default batch sizes and without the hook, so nothing stops it.
  const PassResult last = a.pass(url_);
  // The last pass stores only what no earlier batch stored: every row once.
  EXPECT_EQ(storedRows + last.sent, rows);
  expectHeadOfficeHolds(a, 1, ho());
}

// Kills the database server itself between two batches. The till has to report the loss as a
// connection problem and send the remainder once the server is back.
TEST_F(SyncPassTest, AServerStoppedMidPassLosesNothing) {
  Till a("Counter 1");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  const Id tea = a.sku("TEA");
  a.receive(tea, pe, 100);
  for (int i = 0; i < 25; ++i) a.sell(tea, pe, 1, 5);

  PassOptions options;
  options.entityBatch = options.ledgerBatch = 6;
  // 25 invoices in batches of six are not finished after the second, so the pass needs the server
  // again and is bound to notice that it is gone.
  options.afterStored = [&](const std::string& table, int batch) {
    if (table == "invoices" && batch == 2) cluster_->kill();
  };
  try {
    a.pass(url_, options);
    // ADD_FAILURE notes the failure and goes on, where FAIL would leave the test before the server
    // is started again.
    ADD_FAILURE() << "the pass went on without its server";
  } catch (const pg::PgError& e) {
    EXPECT_TRUE(e.unreachable()) << e.what();
  }
  // The server comes back under the same url_ with what it had committed, so the next pass must
  // fit its rows to those already there.
  cluster_->start();
  a.pass(url_);
  expectHeadOfficeHolds(a, 1, ho());
}

// A server that is up but does not answer must end the pass as a dead one would, instead of
// holding the till for as long as the wait lasts.
TEST_F(SyncPassTest, AHeadOfficeTooSlowToAnswerEndsThePassAndLosesNothing) {
  Till a("Counter 1");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  a.receive(a.sku("TEA"), pe, 10);
  a.sell(a.sku("TEA"), pe, 2, 10);
  // Another session holds the marks: every statement on them waits.
  auto blocker = connect();
  // A table lock lasts until its transaction ends, so it needs the BEGIN. ACCESS EXCLUSIVE
  // conflicts with every other lock mode, so even a plain SELECT on the marks has to wait.
  blocker->exec("BEGIN");
  blocker->exec("LOCK TABLE tradevane.till_marks IN ACCESS EXCLUSIVE MODE");
  PassOptions options;
  // One second keeps the test short; the lock is held until the ROLLBACK, so the statement cannot
  // finish in time.
  options.connect.statementTimeoutSeconds = 1;
  try {
    a.pass(url_, options);
    ADD_FAILURE() << "the pass did not notice the wait";
  } catch (const pg::PgError& e) {
    // A statement stopped for slowness counts as unreachable, like a lost server; the text is what
    // tells the two apart.
    EXPECT_TRUE(e.unreachable());
    EXPECT_NE(std::string(e.what()).find("The head office answered too slowly and the statement was stopped"),
              std::string::npos)
        << e.what();
  }
  // Frees the marks. Before this, the next pass would run into the same wait.
  blocker->exec("ROLLBACK");
  a.pass(url_);
  expectHeadOfficeHolds(a, 1, ho());
}

// Uses the real program in a process of its own and ends it with SIGKILL, so no destructor or
// handler can tidy up. What the next pass relies on must already be in pos.db.
TEST_F(SyncPassTest, ATillKilledMidPassSendsTheRestNextTime) {
  // Goes two levels up from the test binary and down into host: a test at build/tests/sync_tests
  // would look for build/host/tradevane.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "host" / "tradevane";
  ASSERT_TRUE(fs::exists(program)) << program;
  Till a("Counter 1");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  const Id tea = a.sku("TEA");
  a.receive(tea, pe, 500);
  // Sixty invoices at five rows a batch are twelve batches before stock and log rows are counted,
  // enough for three runs to be cut short.
  for (int i = 0; i < 60; ++i) a.sell(tea, pe, 1, 7);
  {
    // The child process reads its identity and address from the data folder, so both are written
    // there first. The till id must be the one this test uses, because a pos.db already sent under
    // one id is refused under another.
    platform::StoreService stores(a.pos().dir());
    auto settings = stores.load("settings.json");
    settings->set("till_id", a.identity().tillId);
    settings->set("till_name", a.identity().name);
    settings->save();
    // Splits the password from the address, as each is stored under its own key. The dereference
    // below relies on url_ carrying a password.
    const pg::Address address = pg::parseAddress(url_);
    auto office = stores.load("head_office.json");
    office->set("url", address.url);
    office->set("password", *address.password);
    office->save();
  }
  // Killed after a few batches, three times over, each time further on.
  for (int lines : {3, 9, 16}) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The child goes straight on to execl. If that fails it leaves through _exit, so the database
    // and test state copied from the parent are not torn down a second time.
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(program.c_str(), program.c_str(), "head-office", "pass", "--data-dir", a.pos().dir().c_str(),
              "--batch-rows", "5", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has just closed its own writing end. While it held one, fgets would wait forever
    // after a child that ended early, as the pipe would never report its end.
    FILE* reader = ::fdopen(out[0], "r");
    char buffer[256];
    // Starts at zero for each child, so the three runs report at least 3 + 9 + 16 = 28 batches
    // between them.
    int seen = 0;
    while (seen < lines && std::fgets(buffer, sizeof buffer, reader)) {
      // rfind from position 0 matches only at the start of the line, so other output of the
      // program is not counted.
      if (std::string(buffer).rfind("batch ", 0) == 0) ++seen;
    }
    ::kill(child, SIGKILL);
    // Waiting makes sure the killed process is gone, along with its hold on pos.db, before the
    // next one starts on the same folder.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(reader);
    // Fewer lines mean that the child ran out of work and no pass was broken off.
    EXPECT_EQ(seen, lines) << "the pass ended before it could be killed";
  }
  // Other processes have written to pos.db while the test had it open, so it is opened afresh for
  // the last pass.
  a.pos().reopen();
  a.pass(url_);
  expectHeadOfficeHolds(a, 1, ho());
}

// Checks volume: one call must work through the whole backlog by itself, batch after batch, with
// the default batch sizes.
TEST_F(SyncPassTest, AWeekOfferlineWithTenThousandInvoicesGoesUpInOnePass) {
  Till a("Counter 1");
  demo::ShopSize size;
  size.branches = 2;
  size.skus = 40;
  size.customers = 50;
  size.invoices = 10'000;
  size.restocks = 0;
  // Only what goes to the head office: no purchase orders, book or fleet.
  size.suppliers = size.purchaseOrders = size.accounts = size.voucherLines = size.assets = size.deals = 0;
  size.daysOfHistory = 7;
  demo::buildShop(a.db(), size);
  const PassResult r = a.pass(url_);
  // Makes sure the backlog really was split up, and did not go as a few huge batches.
  EXPECT_GT(r.batches, 10);
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.invoices"), 10'000);
  expectHeadOfficeHolds(a, 1, ho());
}

// Stock travels as movements rather than as a quantity, so sales made on both tills without
// contact add up instead of one till's figure overwriting the other's.
TEST_F(SyncPassTest, TwoTillsOfOneBranchSellTheSameSkuOfflineAndOnHandIsTheSum) {
  Till a("Counter 1"), b("Counter 2");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  a.receive(a.sku("TEA"), pe, 100);
  // The order matters: the first till must send its shop before the second one passes, or there
  // would be nothing for it to fetch.
  a.pass(url_);
  b.pass(url_);  // the second till gets the branch, the catalogue and the opening stock
  // Local ids belong to one pos.db, so the second till's are looked up by code; the first till's
  // ids must not be used on it.
  const Id bTea = b.sku("TEA"), bPe = b.branch("PE");
  ASSERT_GT(bTea, 0);
  ASSERT_GT(bPe, 0);
  EXPECT_EQ(b.onHand(bTea, bPe), 100);

  // Both offline, all day.
  std::vector<std::string> numbers;
  // Three sales of 5 and four of 2 take 15 and 8 from the opening 100, which leaves the 77
  // expected on both tills and at the head office.
  for (int i = 0; i < 3; ++i) numbers.push_back(a.sell(a.sku("TEA"), pe, 5, 10).invoiceNumber);
  for (int i = 0; i < 4; ++i) numbers.push_back(b.sell(bTea, bPe, 2, 10).invoiceNumber);
  EXPECT_EQ(numbers.front(), "PE00001");
  // The second till's numbers carry its till number, so two tills of one branch cannot give out
  // the same invoice number while offline.
  EXPECT_EQ(numbers.back(), "PE-T2-00004");

  // The second till passes twice: first to send its own sales, then to fetch those the first till
  // sent in between. Without the last pass it would stand at 92, not 77.
  b.pass(url_);
  a.pass(url_);
  b.pass(url_);
  // Both keys carry till 1, where the branch and the SKU were made, although part of the sales
  // come from till 2.
  const std::string where = " WHERE branch_id = " + std::to_string(gidOf(1, pe)) +
                            " AND sku_id = " + std::to_string(gidOf(1, a.sku("TEA")));
  EXPECT_EQ(value("SELECT quantity FROM tradevane.on_hand" + where), "77");
  EXPECT_EQ(a.onHand(a.sku("TEA"), pe), 77);
  EXPECT_EQ(b.onHand(bTea, bPe), 77);
  // Both days' sales, every number once.
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.invoices"), 7);
  EXPECT_EQ(number("SELECT count(DISTINCT invoice_no) FROM tradevane.invoices"), 7);
  // 23 pieces at 10 make 230, from both tills under the one branch.
  EXPECT_EQ(value("SELECT sum(total) FROM tradevane.sales_daily WHERE branch_id = $1::bigint",
                  {std::to_string(gidOf(1, pe))}),
            "230");
}

// Two passes work on one pos.db over separate connections and fetch the same new stock rows. Each
// row may be taken once, whichever pass gets to it.
TEST_F(SyncPassTest, TwoPassesOfOneTillAtOnceTakeEachRowOnce) {
  Till a("Counter 1"), b("Counter 2");
  const Id pe = a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  a.receive(a.sku("TEA"), pe, 100);
  for (int i = 0; i < 40; ++i) a.sell(a.sku("TEA"), pe, 1, 10);
  a.pass(url_);
  // The window's pass and one from the command line, on their own connections.
  db::Database second(b.db().path());
  HeadOfficeTarget target;
  target.address = pg::parseAddress(url_);
  target.password = target.address.password;
  // The 21 new movements need at least five batches of this size, which gives the two passes room
  // to overlap.
  PassOptions small;
  small.entityBatch = small.ledgerBatch = 5;
  b.pass(url_, small);  // numbered and bound first, as a till is before it runs twice
  a.receive(a.sku("TEA"), pe, 7);
  for (int i = 0; i < 20; ++i) a.sell(a.sku("TEA"), pe, 1, 10);
  a.pass(url_);
  // The lambda holds everything by reference, so second, target and small must outlive the thread;
  // the join below sees to that.
  std::thread other([&] { runPass(second, b.identity(), target, small); });
  b.pass(url_, small);
  other.join();
  // A row taken by both passes would make this count larger than the first till's.
  EXPECT_EQ(b.count("SELECT count(*) FROM stock_transactions"), a.count("SELECT count(*) FROM stock_transactions"));
  // Comes to 47. Comparing the quantity as well catches a movement that was stored once but added
  // to the stock twice.
  EXPECT_EQ(b.onHand(b.sku("TEA"), b.branch("PE")), 100 - 40 + 7 - 20);
}

// When two tills change one row, the order of commits at the head office decides, not the order in
// which the changes were made on the tills.
TEST_F(SyncPassTest, ARowChangedInTwoPlacesIsTheLastOneTheHeadOfficeCommitted) {
  Till a("Counter 1"), b("Counter 2");
  a.setUpShop("Peshawar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  a.pass(url_);
  b.pass(url_);
  // Compares hundredths as whole numbers, and gives -1 when the SKU is missing, which no expected
  // price equals.
  auto price = [](Till& till) {
    return till.db().queryInt("SELECT CAST(sale_price * 100 AS INTEGER) FROM product_skus WHERE sku = 'TEA'").value_or(-1);
  };
  // Writes the table directly, so the pass has to notice a change that did not go through a
  // service.
  auto setPrice = [](Till& till, double p) {
    till.db().execute("UPDATE product_skus SET sale_price = ?1 WHERE sku = 'TEA'", {p});
  };

  // A price changed on one till is on the other after its next pass.
  setPrice(b, 12);
  b.pass(url_);
  a.pass(url_);
  EXPECT_EQ(price(a), 1200);

  // Both change it offline; the one the head office commits last wins everywhere.
  setPrice(a, 13);
  setPrice(b, 14);
  // 13 goes up first and 14 after it, so 14 stands. The first till needs its second pass to learn
  // that its own price was overtaken.
  a.pass(url_);
  b.pass(url_);
  a.pass(url_);
  EXPECT_EQ(price(a), 1400);
  EXPECT_EQ(price(b), 1400);
  EXPECT_EQ(value("SELECT sale_price FROM tradevane.product_skus WHERE sku = 'TEA'"), "14");

  // Changed here while the pass runs, after this till sent and before it
  // receives: the downloaded row is not taken, the local change goes next and wins.
  setPrice(b, 15);
  b.pass(url_);
  a.receive(a.sku("TEA"), a.branch("PE"), 1);  // something for the pass to send first
  PassOptions options;
  // Fires once a stock batch is stored, which is why the receipt above is needed. By then the pass
  // is beyond sending products, so 17 stays behind as a local change.
  options.afterStored = [&](const std::string& table, int) {
    if (table == "stock_transactions") setPrice(a, 17);
  };
  a.pass(url_, options);
  // The head office still has 15 and the till keeps 17: a fetched row must not overwrite a change
  // that has not been sent yet.
  EXPECT_EQ(price(a), 1700);
  EXPECT_EQ(value("SELECT sale_price FROM tradevane.product_skus WHERE sku = 'TEA'"), "15");
  a.pass(url_);
  b.pass(url_);
  EXPECT_EQ(price(b), 1700);
  EXPECT_EQ(value("SELECT sale_price FROM tradevane.product_skus WHERE sku = 'TEA'"), "17");
}

// Two shops set up apart with the same codes must become one at the head office, with the second
// till's sales pointing to the rows that were there first.
TEST_F(SyncPassTest, ASecondTillSetUpWithTheSameCodesJoinsTheFirstTillsRows) {
  Till a("Counter 1"), b("Counter 2");
  const Id aPe = a.setUpShop("Peshawar Saddar", "PE");
  a.addProduct("Tea", "P1", {"TEA"}, 10);
  const auto omar = sales::InvoiceService(a.db()).addCustomer({"Omar", "0300 1234567", "", aPe});
  a.pass(url_);

  // Set up offline with the same branch code (another case) and the same customer.
  const Id bPe = b.setUpShop("Main", "pe");
  // The phone is written with a hyphen here and a space there, and the names differ too, so the
  // two customers have to be matched on the digits of the number.
  const auto bOmar = sales::InvoiceService(b.db()).addCustomer({"Omar K.", "0300-1234567", "", bPe});
  b.addProduct("Tea", "P1", {"TEA"}, 11);
  b.receive(b.sku("TEA"), bPe, 10);
  // Sold before this till has met the head office, so the invoice refers to its own branch,
  // customer and SKU and has to be pointed to the first till's rows on the way up.
  b.sell(b.sku("TEA"), bPe, 1, 11, bOmar.customer->id);
  b.pass(url_);
  b.pass(url_);  // takes the first rows' values

  EXPECT_EQ(number("SELECT count(*) FROM tradevane.branches"), 1);
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.users"), 1);
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.product_skus"), 1);
  // The second till's sale counts in the first till's branch, for its customer.
  EXPECT_EQ(value("SELECT branch_id FROM tradevane.invoices"), std::to_string(gidOf(1, aPe)));
  EXPECT_EQ(value("SELECT customer_id FROM tradevane.invoices"), std::to_string(gidOf(1, *omar.customer->id)));
  EXPECT_EQ(value("SELECT variant_id FROM tradevane.invoice_items"), std::to_string(gidOf(1, a.sku("TEA"))));
  // The first keeps its values and the second till takes them.
  EXPECT_EQ(b.db().queryInt("SELECT count(*) FROM branches WHERE name = 'Peshawar Saddar' AND id = ?1", {bPe}), 1);
  // The price falls from this till's 11 to the first till's 10. Only values are replaced: the
  // branch above is still found under its old local id.
  EXPECT_EQ(b.count("SELECT CAST(sale_price AS INTEGER) FROM product_skus WHERE sku = 'TEA'"), 10);
  a.pass(url_);
  // The first till never received stock itself; its 9 are the 10 received and the 1 sold on the
  // second till.
  EXPECT_EQ(a.onHand(a.sku("TEA"), aPe), 9);
}

TEST_F(SyncPassTest, ADeletedProductGoesFromTheOtherTillToo) {
  Till a("Counter 1"), b("Counter 2");
  a.setUpShop("Peshawar", "PE");
  const Id tea = a.addProduct("Tea", "P1", {"TEA"}, 10);
  a.addProduct("Sugar", "P2", {"SUG"}, 10);
  a.pass(url_);
  b.pass(url_);
  // Both products must have arrived first, or a product missing later would not prove a deletion.
  ASSERT_EQ(b.count("SELECT count(*) FROM products"), 2);
  inventory::CatalogService(a.db()).deleteEntity(inventory::CatalogView::Catalog, "products", tea);
  a.pass(url_);
  b.pass(url_);
  // A product is deleted softly (its sales keep it): the mark travels.
  EXPECT_EQ(b.count("SELECT count(*) FROM products WHERE deleted_at IS NULL"), 1);
  // Goes through the SKU to make sure that the product marked as deleted is Tea and not Sugar.
  EXPECT_EQ(b.count("SELECT count(*) FROM products p JOIN product_skus s ON s.product_id = p.id "
                    "WHERE s.sku = 'TEA' AND p.deleted_at IS NOT NULL"),
            1);
  // PostgreSQL writes a true boolean as "t" in text.
  EXPECT_EQ(value("SELECT deleted_at IS NOT NULL FROM tradevane.products WHERE code = 'P1'"), "t");
}

// Keys are built from the till number and local ids, so one pos.db sent under two identities or to
// two head offices would mix up rows. Both attempts must be refused.
TEST_F(SyncPassTest, AFileBelongsToOneTillOfOneHeadOffice) {
  Till a("Counter 1");
  a.setUpShop("Peshawar", "PE");
  a.pass(url_);
  const std::string own = a.identity().tillId;

  a.identity().tillId = sales::support::newUuid();  // a settings.json that is not this pos.db's
  try {
    a.pass(url_);
    ADD_FAILURE() << "a second till id for one pos.db";
  } catch (const pg::PgError& e) {
    // Setup marks a refusal caused by how the till is set up, as opposed to a head office that
    // cannot be reached.
    EXPECT_EQ(e.failure(), pg::Failure::Setup);
    EXPECT_NE(std::string(e.what()).find("This pos.db was sent to the head office as till " + own), std::string::npos)
        << e.what();
  }
  // Puts the right id back, so that the next refusal can only come from the other head office.
  a.identity().tillId = own;

  const std::string other = cluster_->freshDatabase();
  // The other database gets a complete schema, so the pass is not refused merely for lack of
  // tables.
  initHeadOffice(*connect(other));
  try {
    a.pass(other);
    ADD_FAILURE() << "one pos.db sent to two head offices";
  } catch (const pg::PgError& e) {
    EXPECT_EQ(e.failure(), pg::Failure::Setup);
    EXPECT_NE(std::string(e.what()).find("This till already sends to another head office"), std::string::npos);
  }
  // Neither refused pass has changed the binding: the till goes on under its old number.
  EXPECT_EQ(a.pass(url_).tillNo, 1);
}

}  // namespace
}  // namespace tradevane::sync
