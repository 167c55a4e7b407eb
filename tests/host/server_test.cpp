#include "host/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <memory>
#include <string>

namespace tradevane::host {
namespace {

const std::string kToken(64, 'a');

class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    packedIndex_ = compressBrotli(kIndex);
    pages_.push_back({"/index.html", reinterpret_cast<const unsigned char*>(packedIndex_.data()), packedIndex_.size(),
                      kIndex.size()});
    router_.add("echo", [](const Json& args) { return args; });
    router_.add("refuse", [](const Json&) -> Json { throw CommandError(422, "not today"); });
    router_.add("explode", [](const Json&) -> Json { throw std::runtime_error("database sqlite:x.db not loaded"); });
    ServerConfig config;
    config.token = kToken;
    config.pages = pages_;
    config.maxBodyBytes = 64 * 1024;
    server_ = std::make_unique<Server>(router_, config);
    port_ = server_->bind(0);
    server_->start();
  }
  void TearDown() override { server_->stop(); }

  std::string hostHeader() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return "http://" + hostHeader(); }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(5);
    return c;
  }

  // Trades the launch token for the session cookie ("name=value").
  std::string sessionCookie() {
    auto c = client();
    auto res = c.Get("/?token=" + kToken);
    if (!res || res->status != 303) return {};
    const std::string setCookie = res->get_header_value("Set-Cookie");
    return setCookie.substr(0, setCookie.find(';'));
  }

  httplib::Result call(const std::string& command, const std::string& body, const httplib::Headers& headers) {
    auto c = client();
    return c.Post(("/ipc/" + command).c_str(), headers, body, "application/json");
  }

  static Json errorOf(const httplib::Result& res) { return Json::parse(res->body).at("error"); }

  const std::string kIndex = "<!doctype html><div id=\"root\"></div>";
  std::string packedIndex_;
  std::vector<PageFile> pages_;
  Router router_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
};

TEST_F(ServerTest, LaunchUrlCarriesTheTokenOnLoopback) {
  EXPECT_EQ(server_->launchUrl(), "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + kToken);
}

TEST_F(ServerTest, ForeignHostIsRefusedBeforeAnythingElse) {
  const std::string port = std::to_string(port_);
  for (const std::string& host : std::vector<std::string>{"evil.example:" + port, "127.0.0.1", "127.0.0.1:1", "localhost.evil:" + port,
                                 "0.0.0.0:" + port, "[::1]:" + port, std::string()}) {
    auto c = client();
    // Even with a valid bearer token and the token in the URL.
    httplib::Headers headers{{"Host", host}, {"Authorization", "Bearer " + kToken}};
    auto page = c.Get(("/?token=" + kToken).c_str(), headers);
    ASSERT_TRUE(page) << host;
    EXPECT_EQ(page->status, 403) << host;
    EXPECT_FALSE(page->has_header("Set-Cookie")) << host;
    auto ipc = c.Post("/ipc/echo", headers, "{}", "application/json");
    ASSERT_TRUE(ipc) << host;
    EXPECT_EQ(ipc->status, 403) << host;
    EXPECT_EQ(errorOf(ipc), "request refused: unexpected Host header");
  }
  // localhost:<port> is the server's own name too.
  auto c = client();
  auto res = c.Get("/", httplib::Headers{{"Host", "localhost:" + port}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(ServerTest, TokenIsTradedForAnHttpOnlyStrictCookieAndDroppedFromTheAddress) {
  auto c = client();
  auto res = c.Get(("/pos?token=" + kToken + "&view=1").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/pos?view=1");
  const std::string cookie = res->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie.find("tradevane_session_" + std::to_string(port_) + "="), 0u) << cookie;
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("; Path=/"), std::string::npos);
  EXPECT_EQ(cookie.find(kToken), std::string::npos) << "the cookie must not be the token itself";

  for (const std::string& bad : std::vector<std::string>{"wrong", kToken + "a", kToken.substr(1), ""}) {
    auto refused = c.Get(("/?token=" + bad).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << bad;
    EXPECT_FALSE(refused->has_header("Set-Cookie"));
  }
}

TEST_F(ServerTest, CommandsNeedCookieWithOwnOriginOrBearer) {
  const std::string cookie = sessionCookie();
  ASSERT_FALSE(cookie.empty());
  const std::string port = std::to_string(port_);
  const struct {
    const char* name;
    httplib::Headers headers;
    int status;
    const char* error;
  } cases[] = {
      {"nothing", {}, 403, "request refused: not authorised"},
      {"origin only", {{"Origin", origin()}}, 403, "request refused: not authorised"},
      {"forged cookie", {{"Cookie", "tradevane_session_" + port + "=" + std::string(64, 'f')}, {"Origin", origin()}}, 403,
       "request refused: not authorised"},
      {"token as cookie", {{"Cookie", "tradevane_session_" + port + "=" + kToken}, {"Origin", origin()}}, 403,
       "request refused: not authorised"},
      {"cookie without origin", {{"Cookie", cookie}}, 403, "request refused: foreign or missing Origin"},
      {"cookie, other local app", {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:3000"}}, 403,
       "request refused: foreign or missing Origin"},
      {"cookie, foreign site", {{"Cookie", cookie}, {"Origin", "https://evil.example"}}, 403,
       "request refused: foreign or missing Origin"},
      {"cookie, origin of the other name", {{"Cookie", cookie}, {"Origin", "http://localhost:" + port}}, 403,
       "request refused: foreign or missing Origin"},
      {"cookie, null origin", {{"Cookie", cookie}, {"Origin", "null"}}, 403, "request refused: foreign or missing Origin"},
      {"wrong bearer", {{"Authorization", "Bearer nope"}}, 403, "request refused: not authorised"},
      {"bearer of another length", {{"Authorization", "Bearer " + kToken + "0"}}, 403, "request refused: not authorised"},
      {"cookie with own origin", {{"Cookie", "other=1; " + cookie}, {"Origin", origin()}}, 200, nullptr},
      {"bearer", {{"Authorization", "Bearer " + kToken}}, 200, nullptr},
  };
  for (const auto& c : cases) {
    auto res = call("echo", R"({"a":1})", c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    if (c.error) {
      EXPECT_EQ(errorOf(res), c.error) << c.name;
    } else {
      EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"a":1})")) << c.name;
    }
  }
}

TEST_F(ServerTest, CookieWorksUnderTheLocalhostName) {
  auto c = client();
  const std::string host = "localhost:" + std::to_string(port_);
  auto traded = c.Get(("/?token=" + kToken).c_str(), httplib::Headers{{"Host", host}});
  ASSERT_TRUE(traded);
  const std::string setCookie = traded->get_header_value("Set-Cookie");
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  auto res = c.Post("/ipc/echo", httplib::Headers{{"Host", host}, {"Cookie", cookie}, {"Origin", "http://" + host}}, "{}",
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(ServerTest, UnknownCommandsAnswerNotFound) {
  const httplib::Headers bearer{{"Authorization", "Bearer " + kToken}};
  for (const std::string& name : std::vector<std::string>{"store_user", "get_users", "delete_user", "rust_get_audit_logs", "sql.drop_everything"}) {
    auto res = call(name, "{}", bearer);
    ASSERT_TRUE(res) << name;
    EXPECT_EQ(res->status, 404) << name;
    EXPECT_EQ(Json::parse(res->body), Json({{"error", "command " + name + " not found"}}));
  }
}

TEST_F(ServerTest, CommandErrorsKeepTheirStatusAndText) {
  const httplib::Headers bearer{{"Authorization", "Bearer " + kToken}};
  auto refused = call("refuse", "{}", bearer);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(errorOf(refused), "not today");
  auto failed = call("explode", "{}", bearer);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(errorOf(failed), "database sqlite:x.db not loaded");
}

TEST_F(ServerTest, BadBodiesGetAClearClientErrorAndTheServerStaysUp) {
  const httplib::Headers bearer{{"Authorization", "Bearer " + kToken}};
  const struct {
    const char* name;
    std::string body;
    int status;
    const char* errorStart;
  } cases[] = {
      {"malformed JSON", "{\"a\":", 400, "invalid JSON in request body"},
      {"not JSON at all", "hello", 400, "invalid JSON in request body"},
      {"a list", "[1,2]", 400, "the arguments must be a JSON object"},
      {"a string", "\"x\"", 400, "the arguments must be a JSON object"},
      {"too large", std::string(65 * 1024, ' '), 413, "request body too large"},
  };
  for (const auto& c : cases) {
    auto res = call("echo", c.body, bearer);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    EXPECT_EQ(errorOf(res).get<std::string>().rfind(c.errorStart, 0), 0u) << c.name << ": " << res->body;
  }
  // Chunked bodies have no length up front; the limit holds for them too.
  {
    auto c = client();
    std::string big(200 * 1024, 'x');
    auto res = c.Post(
        "/ipc/echo", bearer,
        [&](size_t offset, httplib::DataSink& sink) {
          if (offset < big.size()) {
            sink.write(big.data() + offset, std::min<size_t>(8192, big.size() - offset));
          } else {
            sink.done();
          }
          return true;
        },
        "application/json");
    EXPECT_TRUE(!res || res->status == 413) << "a chunked body over the limit was accepted";
  }
  // A compressed body could expand past any limit: refused unread.
  auto zipped = call("echo", "garbage", {{"Authorization", "Bearer " + kToken}, {"Content-Encoding", "gzip"}});
  ASSERT_TRUE(zipped);
  EXPECT_EQ(zipped->status, 415);

  // An empty body is an empty argument object, and the server still answers.
  auto res = call("echo", "", bearer);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{}");
}

TEST_F(ServerTest, WrongMethodsAndPathsAreRefused) {
  auto c = client();
  const httplib::Headers bearer{{"Authorization", "Bearer " + kToken}};
  auto get = c.Get("/ipc/echo", bearer);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  auto postPage = c.Post("/index.html", bearer, "{}", "application/json");
  ASSERT_TRUE(postPage);
  EXPECT_EQ(postPage->status, 405);
  auto del = c.Delete("/ipc/echo", bearer);
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 405);
}

TEST_F(ServerTest, EveryAnswerIsNosniffAndNoneHasCors) {
  auto c = client();
  const httplib::Headers corsAsk{{"Origin", "https://evil.example"},
                                 {"Access-Control-Request-Method", "POST"},
                                 {"Authorization", "Bearer " + kToken}};
  std::vector<httplib::Result> answers;
  answers.push_back(c.Get("/pos", corsAsk));
  answers.push_back(c.Get(("/?token=" + kToken).c_str()));
  answers.push_back(c.Post("/ipc/echo", corsAsk, "{}", "application/json"));
  answers.push_back(c.Post("/ipc/nope", corsAsk, "{}", "application/json"));
  answers.push_back(c.Post("/ipc/echo", "[", "application/json"));
  answers.push_back(c.Options("/ipc/echo", corsAsk));
  answers.push_back(c.Get("/", httplib::Headers{{"Host", "evil.example"}}));
  for (const auto& res : answers) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << res->status;
    for (const auto& [name, value] : res->headers) {
      std::string lowered = name;
      for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_NE(lowered.rfind("access-control-", 0), 0u) << name;
    }
  }
}

TEST_F(ServerTest, PagesAreServedAsBrotliOrPlainWithTheirType) {
  auto c = client();
  c.set_decompress(false);
  auto br = c.Get("/pos", httplib::Headers{{"Accept-Encoding", "br"}});
  ASSERT_TRUE(br);
  EXPECT_EQ(br->status, 200);
  EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(br->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(br->body, packedIndex_) << "sent as stored, not compressed twice";

  auto plain = c.Get("/pos", httplib::Headers{{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_EQ(plain->body, kIndex);
}

}  // namespace
}  // namespace tradevane::host
