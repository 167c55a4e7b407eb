// The till's settings for its head office and the passes run on the sync
// service's own thread, as the tile and the settings screen use them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/sync/sync_service.h"
#include "ipc/router.h"
#include "platform/store.h"
#include "sync_fixture.h"

namespace tradevane::sync {
namespace {

using namespace std::chrono_literals;

// A file that does not exist reads as empty text. A missing pos.db-wal therefore passes a search
// for the password, while a search that must find something fails.
std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SyncServiceTest : public HeadOfficeTest {
 protected:
  // The members are built in the order they are declared, and service_ works on till_ and stores_,
  // so it has to stay last. It is then also destroyed first, while both still exist.
  SyncServiceTest() : till_("Counter 1"), stores_(till_.pos().dir()), service_(till_.pos().service(), stores_) {}

  // The status once the running pass has ended.
  SyncStatus settled() {
    // The limit keeps a stuck pass from hanging the tests. When it runs out, the status returned
    // still says running.
    const auto until = std::chrono::steady_clock::now() + 60s;
    SyncStatus s = service_.status();
    while (s.running && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
      s = service_.status();
    }
    return s;
  }

  // Gives the status of the CommandError a call throws, or 200 when it returns. On the way it
  // checks each error text for the password, so every refusal tested through it is tested for that
  // too.
  int commandStatus(const std::function<void()>& call) {
    try {
      call();
    } catch (const ipc::CommandError& e) {
      EXPECT_EQ(std::string(e.what()).find(cluster_->password()), std::string::npos) << e.what();
      return e.status();
    }
    return 200;
  }

  Till till_;
  platform::StoreService stores_;
  SyncService service_;
};

TEST_F(SyncServiceTest, ThePasswordIsKeptApartFromTheAddressAndPosDb) {
  const std::string password = cluster_->password();
  SettingsInput input;
  input.url = url_;  // carries the password
  input.tillName = "Front counter";
  const SyncSettings saved = service_.saveSettings(input);
  EXPECT_TRUE(saved.configured);
  EXPECT_TRUE(saved.hasPassword);
  // The address comes back without the password; hasPassword is what tells the screen that one is
  // stored.
  EXPECT_EQ(saved.url.find(password), std::string::npos);
  EXPECT_EQ(saved.tillName, "Front counter");
  // A UUID in text form: 32 hex digits and four hyphens.
  EXPECT_EQ(saved.tillId.size(), 36u);
  EXPECT_TRUE(stores_.isReserved(kHeadOfficeStore));

  till_.setUpShop("Peshawar", "PE");
  // The password is not given again, so an "ok" pass shows that the service took the stored one.
  service_.startPass();
  const SyncStatus done = settled();
  ASSERT_TRUE(done.last);
  EXPECT_EQ(done.last->outcome, "ok") << done.last->error;
  EXPECT_EQ(service_.settings().tillNo, 1);
  // In WAL mode recent writes may be in the -wal file and not yet in pos.db, so both are searched.
  for (const char* file : {"pos.db", "pos.db-wal"}) {
    EXPECT_EQ(fileText(till_.pos().dir() / file).find(password), std::string::npos) << file;
  }
  EXPECT_EQ(fileText(till_.pos().dir() / "settings.json").find(password), std::string::npos);
  // Proves that the password was saved at all; otherwise the searches above would pass for the
  // wrong reason.
  EXPECT_NE(fileText(till_.pos().dir() / "head_office.json").find(password), std::string::npos);
}

TEST_F(SyncServiceTest, TheStoredPasswordGoesOnlyToTheStoredAddress) {
  SettingsInput input;
  input.url = url_;
  service_.saveSettings(input);
  // Empty input means the stored address with the stored password. No pass has run yet, so the
  // head office knows no till.
  EXPECT_NE(service_.testConnection({}).message.find("schema version 1, 0 tills known"), std::string::npos);

  // The same server, another database: an address the password was not given for.
  const std::string elsewhere = "postgresql://tv@127.0.0.1:" + std::to_string(cluster_->port()) + "/postgres";
  // No password is typed, and the stored one belongs to another address, so the call must end in
  // 401 instead of trying it here.
  EXPECT_EQ(commandStatus([&] { service_.testConnection({elsewhere, std::nullopt}); }), 401);
  // Typed again, it goes; and a changed address forgets the stored one.
  EXPECT_EQ(commandStatus([&] { service_.testConnection({elsewhere, cluster_->password()}); }), 409);  // no schema there
  input.url = elsewhere;
  EXPECT_FALSE(service_.saveSettings(input).hasPassword);

  // A wrong password is 401, a server that does not answer 503, and an address that is not
  // accepted 400. The last one is refused because sslmode=prefer falls back to an unencrypted
  // connection when TLS is not available.
  const struct {
    std::string url;
    int status;
  } failures[] = {
      {cluster_->url("postgres", "wrong-password"), 401},
      {"postgresql://tv:x@127.0.0.1:1/shop", 503},
      {"mysql://tv@127.0.0.1/shop", 400},
      {"postgresql://tv@ho.example.com/shop?sslmode=prefer", 400},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(commandStatus([&] { service_.testConnection({f.url, std::nullopt}); }), f.status) << f.url;
  }
}

TEST_F(SyncServiceTest, PassesRunOnTheServicesThreadAndSayHowTheyEnded) {
  // Without settings a pass still starts, counts and ends with an outcome, so the tile has
  // something to show.
  service_.startPass();
  SyncStatus s = settled();
  ASSERT_TRUE(s.last);
  EXPECT_EQ(s.last->outcome, "unconfigured");

  SettingsInput input;
  input.url = "postgresql://tv:x@127.0.0.1:1/shop";
  service_.saveSettings(input);
  service_.startPass();
  s = settled();
  EXPECT_EQ(s.last->outcome, "offline");
  EXPECT_EQ(s.last->batches, 0);
  // The message must begin this way; the address in it names host, port and database but neither
  // user nor password.
  EXPECT_EQ(s.last->error.rfind("The head office cannot be reached (127.0.0.1:1/shop)", 0), 0u) << s.last->error;

  input.url = url_;
  service_.saveSettings(input);
  const Id pe = till_.setUpShop("Peshawar", "PE");
  till_.addProduct("Tea", "P1", {"TEA"}, 10);
  till_.receive(till_.sku("TEA"), pe, 5);
  const SyncStatus started = service_.startPass();
  EXPECT_TRUE(started.running);
  // The unconfigured and the offline pass were counted too, which makes this the third.
  EXPECT_EQ(started.passNo, 3);
  EXPECT_TRUE(service_.startPass().running);  // joins the running pass
  s = settled();
  // Still 3: the second call to startPass took no number of its own.
  EXPECT_EQ(s.passNo, 3);
  EXPECT_EQ(s.last->outcome, "ok") << s.last->error;
  EXPECT_EQ(s.progress, 100);
  EXPECT_EQ(s.batchesDone, s.batchesTotal);
  bool productsUp = false, stockUp = false;
  // An event is matched on its table, direction and end together, as events for the start of a
  // table or for rows coming down may be in the list too.
  for (const PassEvent& e : s.events) {
    productsUp = productsUp || (e.table == "products" && e.direction == "up" && e.ended && e.rows == 1);
    stockUp = stockUp || (e.table == "stock_transactions" && e.direction == "up" && e.ended);
  }
  EXPECT_TRUE(productsUp);
  EXPECT_TRUE(stockUp);
}

TEST_F(SyncServiceTest, APassFollowsShortlyAfterASaleWhenAsked) {
  // Set before after-sale passes are switched on, so the thread works with the short times from
  // the start.
  service_.setAfterSaleTiming(150ms, 30ms);
  const Id pe = till_.setUpShop("Peshawar", "PE");
  till_.addProduct("Tea", "P1", {"TEA"}, 10);
  till_.receive(till_.sku("TEA"), pe, 5);
  SettingsInput input;
  input.url = url_;
  input.afterSale = true;
  service_.saveSettings(input);
  std::this_thread::sleep_for(100ms);  // the thread notes the invoices already there
  // Neither saving the settings nor the data already there may start a pass; it takes a new sale.
  EXPECT_EQ(service_.status().passNo, 0);

  till_.sell(till_.sku("TEA"), pe, 1, 10);
  const auto until = std::chrono::steady_clock::now() + 20s;
  // The pass starts on the service's own thread at a time the test cannot know, so the head office
  // is asked again and again for up to 20 seconds.
  while (number("SELECT count(*) FROM tradevane.invoices") == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(number("SELECT count(*) FROM tradevane.invoices"), 1);
  // One sale leads to one pass, not to a row of them.
  EXPECT_EQ(settled().passNo, 1);
}

}  // namespace
}  // namespace tradevane::sync
