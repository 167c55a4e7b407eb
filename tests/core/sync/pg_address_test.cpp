// The head office's address: what the rules accept, what they refuse and
// what is stored (never a password).
#include <gtest/gtest.h>

#include "core/sync/pg.h"

namespace tradevane::sync::pg {
namespace {

TEST(HeadOfficeAddress, LoopbackIsFreeRemoteNeedsVerifyFull) {
  const struct {
    const char* url;
    bool local;
    const char* stored;
  } cases[] = {
      {"postgresql://owner@127.0.0.1:5432/shop", true, "postgresql://owner@127.0.0.1:5432/shop"},
      {"postgres://owner@localhost/shop?sslmode=disable", true, "postgresql://owner@localhost/shop?sslmode=disable"},
      {"postgresql://owner@[::1]:6000/shop", true, "postgresql://owner@[::1]:6000/shop"},
      {"postgresql://owner@127.3.4.5/shop", true, "postgresql://owner@127.3.4.5/shop"},
      {"postgresql:///shop?host=/var/run/postgresql", true, "postgresql://%2Fvar%2Frun%2Fpostgresql/shop"},
      // A remote server without an sslmode gets verify-full; with it, keeps it.
      {"postgresql://owner@ho.example.com/shop", false, "postgresql://owner@ho.example.com/shop?sslmode=verify-full"},
      {"postgresql://owner@10.0.0.5:5433/shop?sslmode=verify-full&sslrootcert=/etc/ho.pem", false,
       "postgresql://owner@10.0.0.5:5433/shop?sslmode=verify-full&sslrootcert=%2Fetc%2Fho.pem"},
      // One remote host among loopback ones makes the whole address remote.
      {"postgresql://owner@localhost,ho.example.com/shop", false,
       "postgresql://owner@localhost,ho.example.com/shop?sslmode=verify-full"},
  };
  for (const auto& c : cases) {
    const Address a = parseAddress(c.url);
    EXPECT_EQ(a.local, c.local) << c.url;
    EXPECT_EQ(a.url, c.stored) << c.url;
    EXPECT_FALSE(a.password) << c.url;
  }
}

TEST(HeadOfficeAddress, PasswordsAreTakenOutOfTheAddress) {
  const struct {
    const char* url;
    const char* password;
  } cases[] = {
      {"postgresql://owner:s3cr%40t@127.0.0.1/shop", "s3cr@t"},
      {"postgresql://owner@127.0.0.1/shop?password=in-query", "in-query"},
  };
  for (const auto& c : cases) {
    const Address a = parseAddress(c.url);
    ASSERT_TRUE(a.password) << c.url;
    EXPECT_EQ(*a.password, c.password);
    EXPECT_EQ(a.url, "postgresql://owner@127.0.0.1/shop");
    EXPECT_EQ(a.url.find(c.password), std::string::npos);
    for (const auto& [key, value] : a.keywords) EXPECT_NE(key, "password");
  }
}

TEST(HeadOfficeAddress, RefusalsSayWhatIsWrongWithoutThePassword) {
  const struct {
    const char* url;
    const char* message;
  } cases[] = {
      {"mysql://owner@127.0.0.1/shop", "The head office address must be a postgresql:// URL."},
      {"https://ho.example.com", "The head office address must be a postgresql:// URL."},
      {"", "The head office address must be a postgresql:// URL."},
      {"postgresql://owner:hunter2@ho.example.com/shop?sslmode=require",
       "A head office on another computer needs sslmode=verify-full in its address (sslmode=require does not "
       "check the server's certificate and name)."},
      {"postgresql://owner@ho.example.com/shop?sslmode=disable",
       "A head office on another computer needs sslmode=verify-full in its address (sslmode=disable does not "
       "check the server's certificate and name)."},
      {"postgresql://owner:hunter2@127.0.0.1/shop?nonsense=1", "The head office address is not a valid postgresql:// URL."},
  };
  for (const auto& c : cases) {
    try {
      parseAddress(c.url);
      ADD_FAILURE() << "accepted " << c.url;
    } catch (const PgError& e) {
      EXPECT_EQ(e.failure(), Failure::Address) << c.url;
      EXPECT_EQ(std::string(e.what()), c.message) << c.url;
      EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tradevane::sync::pg
