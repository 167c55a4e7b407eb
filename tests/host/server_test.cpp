/*
 * Runs a real Server on loopback and checks what a client sees of it: status codes, headers,
 * bodies and whether the connection stays open. ServerTest starts a fresh server with a small
 * router and one page for each test, and its helpers trade the launch token for a cookie or post a
 * command. ServerLimitsTest reuses it through the configure hook, with other limits. RawClient
 * replaces httplib where a test must send half a request, two at once, or leave in the middle. The
 * tests of nesting depth and of the environment token call their functions directly and need no
 * server.
 */
#include "host/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ipc/call_context.h"

namespace tradevane::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Goes straight into ServerConfig. tokenFromEnvironment would refuse it, because one repeated
// letter falls short of the 8 different characters it asks for.
const std::string kToken(64, 'a');

// A raw TCP connection to the server, for clients no HTTP library would be.
class RawClient {
 public:
  // Failure neither throws nor fails the test; it only leaves connected() false, so a test that
  // depends on the connection has to ask.
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(); }
  // The object owns its descriptor. A copy would close the same number twice, and by then the
  // server, which runs in this same process, could have been given that number for another
  // connection.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a connection the server has closed into a false result; without
  // it SIGPIPE would end the whole test program. A partial write also counts as false.
  bool send(const std::string& data) {
    return fd_ >= 0 && ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // Everything the server sends until it closes the connection, or nullopt
  // when it is still open after `limit`.
  std::optional<std::string> readUntilClosed(std::chrono::milliseconds limit) {
    std::string received;
    // The limit covers the whole read, not each wait, so a server that keeps sending little pieces
    // cannot stretch it.
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      pollfd fd{fd_, POLLIN, 0};
      // Waits in slices of 50 ms so that the deadline is looked at again even when nothing
      // arrives.
      if (::poll(&fd, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // What came before the close is kept, so an empty string means closed without an answer,
      // while nullopt means still open.
      if (n <= 0) return received;  // closed or reset
      received.append(buffer, static_cast<size_t>(n));
    }
    return std::nullopt;
  }
  // Can be called twice: the descriptor becomes -1, so the destructor does nothing after an
  // explicit close, and a later send returns false.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Members are destroyed in reverse order of declaration, so server_ goes before the router, the
// page list and the packed bytes it was set up with. Keep it declared after them.
class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    packedIndex_ = compressBrotli(kIndex);
    // The entry points into packedIndex_ instead of holding its own bytes, so that string must not
    // change while the server runs.
    pages_.push_back({"/index.html", reinterpret_cast<const unsigned char*>(packedIndex_.data()), packedIndex_.size(),
                      kIndex.size()});
    router_.add("echo", [](const Json& args) { return args; });
    router_.add("refuse", [](const Json&) -> Json { throw CommandError(422, "not today"); });
    // A plain exception, unlike the CommandError above, carries no status; the tests expect 500
    // for it.
    router_.add("explode", [](const Json&) -> Json { throw std::runtime_error("database sqlite:x.db not loaded"); });
    ServerConfig config;
    config.token = kToken;
    config.pages = pages_;
    // Kept small so that a body of 65 KiB is already too large.
    config.maxBodyBytes = 64 * 1024;
    // Runs after the defaults are set and before the Server is built, so a derived fixture can
    // replace any of them. Later changes to this local config would come too late.
    configure(config);
    server_ = std::make_unique<Server>(router_, config);
    // The returned port is what the helpers build their addresses, Host and Origin values from, so
    // it has to be known before any of them is used.
    port_ = server_->bind(0);
    server_->start();
  }
  void TearDown() override { server_->stop(); }
  virtual void configure(ServerConfig&) {}

  std::string hostHeader() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return "http://" + hostHeader(); }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    // A server that hangs fails the test after 5 seconds instead of blocking the run.
    c.set_read_timeout(5);
    return c;
  }

  // Trades the launch token for the session cookie ("name=value").
  std::string sessionCookie() {
    // Returns an empty string when the trade fails, so callers check for that first. httplib does
    // not follow redirects unless told to, which is why the 303 and its cookie are visible here.
    // Cutting at the first semicolon drops the attributes: "name=value; HttpOnly" becomes
    // "name=value".
    auto c = client();
    auto res = c.Get("/?token=" + kToken);
    if (!res || res->status != 303) return {};
    const std::string setCookie = res->get_header_value("Set-Cookie");
    return setCookie.substr(0, setCookie.find(';'));
  }

  httplib::Result call(const std::string& command, const std::string& body, const httplib::Headers& headers) {
    // Each call has its own connection, so one the server closes after a refusal cannot disturb
    // the next case.
    auto c = client();
    return c.Post(("/ipc/" + command).c_str(), headers, body, "application/json");
  }

  // Use only after asserting that there is a result. A body that is not JSON, or has no "error"
  // member, throws and so fails the test.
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
    // A cookie here would mean the token had been traded before the Host was checked.
    EXPECT_FALSE(page->has_header("Set-Cookie")) << host;
    auto ipc = c.Post("/ipc/echo", headers, "{}", "application/json");
    ASSERT_TRUE(ipc) << host;
    EXPECT_EQ(ipc->status, 403) << host;
    EXPECT_EQ(errorOf(ipc), "request refused: unexpected Host header");
  }
  // localhost:<port> is the server's own name too.
  auto c = client();
  // Sent without token or cookie: the page itself is open to any client that uses the right Host,
  // and only the commands need authorisation.
  auto res = c.Get("/", httplib::Headers{{"Host", "localhost:" + port}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(ServerTest, TokenIsTradedForAnHttpOnlyStrictCookieAndDroppedFromTheAddress) {
  auto c = client();
  // The second parameter shows that only the token is cut from the query and the rest survives the
  // redirect.
  auto res = c.Get(("/pos?token=" + kToken + "&view=1").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/pos?view=1");
  const std::string cookie = res->get_header_value("Set-Cookie");
  // Browsers do not keep cookies apart by port, so the port is part of the name; otherwise two
  // servers on one machine would overwrite each other's session.
  EXPECT_EQ(cookie.find("tradevane_session_" + std::to_string(port_) + "="), 0u) << cookie;
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("; Path=/"), std::string::npos);
  EXPECT_EQ(cookie.find(kToken), std::string::npos) << "the cookie must not be the token itself";

  // One character too many, one too few and none at all: the comparison has to cover the full
  // length. An empty token is refused with 403 too, although the same path without the parameter
  // gives the page.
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
  // A browser attaches the cookie by itself, so a cookie counts only together with the server's
  // own Origin. A bearer header has to be set on purpose and needs no Origin. The error tells
  // which check failed: "not authorised" means no valid credential, and the Origin message appears
  // only once the cookie was accepted. The accepted cookie row puts another cookie first, so the
  // session must be found among several.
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
    // A null error marks the accepted rows, where echo must return the arguments unchanged.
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
  // The Origin has to match the name used in this request's Host. The same localhost Origin is
  // refused in the test above, where the Host is 127.0.0.1.
  auto res = c.Post("/ipc/echo", httplib::Headers{{"Host", host}, {"Cookie", cookie}, {"Origin", "http://" + host}}, "{}",
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(ServerTest, UnknownCommandsAnswerNotFound) {
  const httplib::Headers bearer{{"Authorization", "Bearer " + kToken}};
  // The bearer is valid, so the 404 comes from looking up the command and not from the
  // authorisation check.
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
  // The text of an ordinary exception reaches the client word for word, so callers can rely on its
  // wording.
  EXPECT_EQ(errorOf(failed), "database sqlite:x.db not loaded");
}

TEST_F(ServerTest, BadBodiesGetAClearClientErrorAndTheServerStaysUp) {
  const httplib::Headers bearer{{"Authorization", "Bearer " + kToken}};
  // The fixture's limit is 65,536 bytes and the large body has 66,560. 1e400 is correct JSON but
  // lies beyond the largest double, about 1.8e308, so it needs a message of its own.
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
      {"number out of range", R"({"a":1e400})", 400, "invalid JSON in request body: a number is out of range"},
      {"negative number out of range", R"({"a":[-1e400]})", 400, "invalid JSON in request body: a number is out of range"},
  };
  for (const auto& c : cases) {
    auto res = call("echo", c.body, bearer);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    // rfind with position 0 finds only a match at the very start, so this compares the beginning
    // and leaves the rest of the message free.
    EXPECT_EQ(errorOf(res).get<std::string>().rfind(c.errorStart, 0), 0u) << c.name << ": " << res->body;
  }
  // Chunked bodies have no length up front; the limit holds for them too.
  {
    auto c = client();
    // Sent as 25 chunks of 8 KiB. Eight of them fill the 64 KiB limit exactly, and the ninth goes
    // over it.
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
    // No result at all is accepted too: the server may close while the client is still writing,
    // and then the client reports a failed write instead of the 413.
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

TEST_F(ServerTest, AConnectionStaysInStepWhenABodyIsLeftUnread) {
  // Both parameters are whole header lines with their own line ending, or empty. The length is
  // computed from the body, so a server that reads it finds the next request exactly behind it.
  const auto post = [&](const std::string& auth, const std::string& connection) {
    const std::string body = R"({"a":1})";
    return "POST /ipc/echo HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + auth + connection +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string bearer = "Authorization: Bearer " + kToken + "\r\n";
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const struct {
    const char* name;
    std::string requests;  // sent in one piece, a second request right behind the first
    size_t answered;
  } cases[] = {
      // Refused before its body was read: the answer closes the connection, and
      // the body is never taken for a request of its own.
      {"refused with a body", post("", "") + post(bearer, "Connection: close\r\n"), 1},
      // Read in full: the connection serves the next request too.
      {"answered", post(bearer, "") + post(bearer, "Connection: close\r\n"), 2},
  };
  for (const auto& c : cases) {
    RawClient raw(port_);
    ASSERT_TRUE(raw.send(c.requests)) << c.name;
    // Both cases must end in a close: the first because of the refusal, the second because its
    // last request asks for it. A timeout therefore means the server kept the connection open
    // wrongly.
    const auto received = raw.readUntilClosed(3s);
    ASSERT_TRUE(received) << c.name << ": left open";
    EXPECT_EQ(count(*received, "HTTP/1.1 "), c.answered) << c.name << "\n" << *received;
    // A 400 would show that the leftover body had been read as the start of a new request.
    EXPECT_EQ(count(*received, "HTTP/1.1 400"), 0u) << c.name << "\n" << *received;
    if (c.answered == 1) {
      EXPECT_EQ(received->rfind("HTTP/1.1 403", 0), 0u) << *received;
      EXPECT_NE(received->find("Connection: close\r\n"), std::string::npos) << *received;
    }
  }
}

TEST_F(ServerTest, WrongMethodsAndPathsAreRefused) {
  auto c = client();
  // With a valid bearer the 405 can only be about the method, not about missing authorisation.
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
  // One answer from each kind of path: page, token redirect, command, unknown command, command
  // without credentials, OPTIONS and foreign Host. The headers must be there on refusals as well
  // as on successes.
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
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << res->status;
    for (const auto& [name, value] : res->headers) {
      std::string lowered = name;
      // Header names ignore case, so they are lowered before the comparison. The cast to unsigned
      // char is needed because tolower is undefined for negative values.
      for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_NE(lowered.rfind("access-control-", 0), 0u) << name;
    }
  }
}

TEST_F(ServerTest, PagesAllowOnlyTheProgramsOwnContentAndSendNoReferrer) {
  auto c = client();
  const std::string policy = kContentSecurityPolicy;
  EXPECT_EQ(policy.rfind("default-src 'self';", 0), 0u) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'self'"), std::string::npos) << policy;
  // One search covers every keyword of that family, such as unsafe-inline and unsafe-eval.
  EXPECT_EQ(policy.find("unsafe-"), std::string::npos) << policy;
  // The last path answers with a redirect, which must carry the policy like the pages do.
  for (const std::string& path : {std::string("/"), std::string("/pos"), std::string("/?token=") + kToken}) {
    auto res = c.Get(path.c_str());
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), policy) << path;
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << path;
  }
}

TEST_F(ServerTest, PagesAreServedAsBrotliOrPlainWithTheirType) {
  auto c = client();
  // Otherwise httplib would unpack the body itself, and the stored bytes could not be compared.
  c.set_decompress(false);
  // The fixture holds only /index.html, so this also shows that a path of the program's own pages
  // is answered with the index.
  auto br = c.Get("/pos", httplib::Headers{{"Accept-Encoding", "br"}});
  ASSERT_TRUE(br);
  EXPECT_EQ(br->status, 200);
  EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(br->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(br->body, packedIndex_) << "sent as stored, not compressed twice";

  // A client that does not take Brotli gets the page unpacked, with no Content-Encoding header.
  auto plain = c.Get("/pos", httplib::Headers{{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_EQ(plain->body, kIndex);
}

// ---- what a hostile or careless client cannot do --------------------------------------

// A short head deadline keeps the test quick; the body limit is the real one,
// so deep nesting is refused for its depth and not for its size.
class ServerLimitsTest : public ServerTest {
 protected:
  void configure(ServerConfig& config) override {
    // The largest nested body below is about 600 KB and would get 413 under the base fixture's 64
    // KiB limit, before its depth mattered.
    config.headTimeout = 1500ms;
    config.maxBodyBytes = 16 * 1024 * 1024;
  }
};

TEST_F(ServerLimitsTest, SlowHeadersNeitherHoldTheWorkersNorStayPastTheDeadline) {
  // More trickling clients than the workers kept ready, none with a token.
  constexpr int kSlow = 40;
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(slow.back()->connected());
    // The blank line that ends a head is never sent, so the server cannot treat any of these
    // requests as complete.
    slow.back()->send("POST /ipc/echo HTTP/1.1\r\nHost: " + hostHeader() + "\r\n");
  }
  // One more header line each every 250 ms, for at most 4 s.
  std::atomic<bool> stopDripping{false};
  // The gaps of 250 ms are far shorter than the 1500 ms deadline, so a timeout that started again
  // with each line would never cut these clients off. The deadline has to count from the start of
  // the head. Failed sends are expected once the server has closed, and are ignored.
  std::thread drip([&] {
    const auto until = Clock::now() + 4s;
    for (int line = 0; !stopDripping && Clock::now() < until; ++line) {
      for (auto& client : slow) client->send("X-Line-" + std::to_string(line) + ": 1\r\n");
      std::this_thread::sleep_for(250ms);
    }
  });
  std::this_thread::sleep_for(300ms);

  // A real request is answered while they trickle.
  auto c = client();
  // 300 ms of waiting plus 1 s stays below the 1500 ms deadline, so an answer in time cannot be
  // owed to slow clients already being cut off.
  c.set_read_timeout(1, 0);
  auto res = c.Post("/ipc/echo", httplib::Headers{{"Authorization", "Bearer " + kToken}}, R"({"ok":true})",
                    "application/json");
  ASSERT_TRUE(res) << "a normal request waited behind the slow clients";
  EXPECT_EQ(res->status, 200);

  // Each slow client is cut off once its head is overdue, though it still sends.
  for (auto& client : slow) {
    const auto received = client->readUntilClosed(4s);
    ASSERT_TRUE(received) << "a slow client was still connected past the deadline";
    // The client may still be sending when the server closes, and the reset can then discard the
    // 408 before it is read, so an empty answer passes too.
    if (!received->empty()) {
      EXPECT_EQ(received->rfind("HTTP/1.1 408", 0), 0u) << *received;
    }
  }
  stopDripping = true;
  drip.join();
}

TEST_F(ServerLimitsTest, DeeplyNestedJsonIsRefusedUnparsed) {
  const httplib::Headers bearer{{"Authorization", "Bearer " + kToken}};
  // The outer object is level 1, so the loops add depth - 1 levels: nested(3, "[", "]") gives
  // {"a":[[]]}.
  const auto nested = [](size_t depth, const std::string& open, const std::string& close) {
    std::string text = "{\"a\":";
    for (size_t i = 1; i < depth; ++i) text += open;
    for (size_t i = 1; i < depth; ++i) text += close;
    return text + "}";
  };
  const struct {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      // Deep enough to overflow the stack of a parser that tried.
      {"arrays 100000 deep", nested(100'000, "[", "]"), 400},
      {"objects 100000 deep", nested(100'000, "{\"a\":", "}"), 400},
      {"one level over the limit", nested(513, "[", "]"), 400},
      {"unclosed and deep", std::string(100'000, '['), 400},
      {"at the limit", nested(512, "[", "]"), 200},
      // Brackets inside strings are text, escaped quotes included.
      {"brackets in a string", "{\"a\":\"\\\"" + std::string(5000, '[') + "\"}", 200},
  };
  for (const auto& c : cases) {
    auto res = call("echo", c.body, bearer);
    ASSERT_TRUE(res) << c.name << ": the server went down";
    EXPECT_EQ(res->status, c.status) << c.name;
    if (c.status == 400) {
      // The unclosed text and the object chain, whose innermost value is missing, are not valid
      // JSON either. That they get the depth message and not a syntax error shows the depth is
      // checked before parsing.
      EXPECT_EQ(errorOf(res), "invalid JSON in request body: nested deeper than 512 levels") << c.name;
    } else {
      EXPECT_EQ(Json::parse(res->body), Json::parse(c.body)) << c.name;
    }
  }
}

TEST(JsonNestingDepth, CountsBracketsOutsideStringsAndStopsPastTheLimit) {
  // The result is the deepest point reached, not the number of brackets: in the third row the
  // nesting goes object, list, object, list, so 4, and the later "c" object does not add to it.
  // Closing brackets without an opener do not take the count below zero, so "]]]][" gives 1. A
  // result of limit + 1 means too deep, however much follows.
  const struct {
    std::string text;
    size_t depth;
  } cases[] = {
      {"", 0},
      {"{}", 1},
      {R"({"a":[1,{"b":[]}],"c":{}})", 4},
      {R"({"a":"[[[{{{"})", 1},
      {R"({"a":"\"[[["})", 1},
      {R"({"a\\":[["x"]]})", 3},  // an escaped backslash ends before the quote
      {"]]]][", 1},
      {std::string(1000, '['), 11},  // stops counting past the limit of 10
  };
  for (const auto& c : cases) EXPECT_EQ(jsonNestingDepth(c.text, 10), c.depth) << c.text;
}

TEST_F(ServerTest, ACommandSeesWhenItsClientHasGone) {
  // Atomic because the command writes it on a server thread while the test reads it here.
  std::atomic<int> sawGone{-1};  // -1 still waiting, 0 timed out, 1 saw the client go
  router_.add("wait", [&](const Json&) -> Json {
    // Ends the command after 5 seconds even if the departure is never noticed, so the server can
    // still be stopped.
    const auto until = Clock::now() + 5s;
    while (!ipc::callerGone() && Clock::now() < until) std::this_thread::sleep_for(10ms);
    sawGone = ipc::callerGone() ? 1 : 0;
    return nullptr;
  });
  router_.add("gone", [](const Json&) -> Json { return ipc::callerGone(); });

  // A client that stays sees the command run to the end, unaware of any leaving.
  auto res = call("gone", "{}", {{"Authorization", "Bearer " + kToken}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "false");

  // A raw socket, because an httplib call would wait for the answer and could not leave while the
  // command runs.
  RawClient raw(port_);
  ASSERT_TRUE(raw.connected());
  ASSERT_TRUE(raw.send("POST /ipc/wait HTTP/1.1\r\nHost: " + hostHeader() + "\r\nAuthorization: Bearer " + kToken +
                       "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"));
  // Gives the command time to start. The value must still be -1 afterwards, or the later 1 would
  // not prove that closing the socket caused it.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sawGone, -1) << "the command ended while its client was still there";
  raw.close();
  // Shorter than the command's own 5 seconds, so its timeout cannot end this wait.
  const auto until = Clock::now() + 3s;
  while (sawGone == -1 && Clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(sawGone, 1);
  // Outside a call nobody counts as gone.
  EXPECT_FALSE(ipc::callerGone());
}

TEST(AccessToken, AFixedTokenMustBeLongAddressSafeAndVaried) {
  const char* saved = std::getenv("TRADEVANE_TOKEN");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv. nullopt
  // keeps unset apart from empty, so the end can restore either.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  const std::string good = "e2e-0123456789abcdef0123456789abcdef";
  // The rows also fix which complaint wins when several apply. 31 times x is both short and
  // uniform, and the length is reported; 40 spaces are uniform too, and the character is reported.
  // The good token has 36 characters, so whatever is appended to it is character 37, counted from
  // 1.
  const struct {
    std::optional<std::string> value;
    std::string refusal;  // the start of the error; empty: accepted
  } cases[] = {
      {std::nullopt, ""},
      {std::string(), ""},  // empty counts as unset
      {good, ""},
      {"A-Z.a_z~0123456789ABCDEFGHIJKLMNOP", ""},  // every kind of character allowed
      {std::string(31, 'x'), "TRADEVANE_TOKEN must be at least 32 characters long (it has 31)"},
      {std::string("t"), "TRADEVANE_TOKEN must be at least 32 characters long (it has 1)"},
      {std::string(40, ' '), "TRADEVANE_TOKEN may hold only letters A-Z and a-z, digits and - . _ ~ (it goes into "
                             "the program's address); character 1 is not one of them"},
      {good + "\nline", "TRADEVANE_TOKEN may hold only letters A-Z and a-z, digits and - . _ ~ (it goes into "
                         "the program's address); character 37 is not one of them"},
      {good + " x", "TRADEVANE_TOKEN may hold only"},
      {good + "&x=1", "TRADEVANE_TOKEN may hold only"},
      {good + "#", "TRADEVANE_TOKEN may hold only"},
      {good + "%20", "TRADEVANE_TOKEN may hold only"},
      {good + "\t", "TRADEVANE_TOKEN may hold only"},
      {good + "\x7f", "TRADEVANE_TOKEN may hold only"},
      {good + "\xc3\xa9", "TRADEVANE_TOKEN may hold only"},  // é: not in an address unescaped
      {std::string(32, 'x'), "TRADEVANE_TOKEN must use at least 8 different characters (it uses 1)"},
      {"abcdefgabcdefgabcdefgabcdefgabcdefg", "TRADEVANE_TOKEN must use at least 8 different characters (it uses 7)"},
      {"abcdefghabcdefghabcdefghabcdefgh", ""},  // exactly 8
  };
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv("TRADEVANE_TOKEN", c.value->c_str(), 1);
    } else {
      ::unsetenv("TRADEVANE_TOKEN");
    }
    const std::string label = c.value ? "'" + *c.value + "'" : "unset";
    if (c.refusal.empty()) {
      const std::string token = tokenFromEnvironment();
      if (c.value && !c.value->empty()) {
        EXPECT_EQ(token, *c.value) << label;
      } else {
        // 32 bytes written as two characters each. The second call must give a different token, so
        // the value is made anew each time and not kept.
        EXPECT_EQ(token.size(), 64u) << label << ": a random token of 32 bytes";
        EXPECT_NE(token, tokenFromEnvironment()) << label;
      }
    } else {
      // Written out instead of using EXPECT_THROW so that the message can be examined. An
      // exception of another type is not caught here and fails the test.
      try {
        tokenFromEnvironment();
        ADD_FAILURE() << label << " was accepted";
      } catch (const std::invalid_argument& e) {
        // The value can be dereferenced here, since the only row without one expects no refusal.
        // The check below leaves out short values because a single letter such as "t" occurs in
        // the message anyway.
        EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << label << ": " << e.what();
        // The message never repeats the token: it is a secret, and may hold a line break.
        if (c.value->size() >= 32) EXPECT_EQ(std::string(e.what()).find(*c.value), std::string::npos) << label;
      }
    }
  }
  // The environment belongs to the whole process, so without this the last row's token would be
  // seen by tests that run afterwards.
  if (previous) {
    ::setenv("TRADEVANE_TOKEN", previous->c_str(), 1);
  } else {
    ::unsetenv("TRADEVANE_TOKEN");
  }
}

}  // namespace
}  // namespace tradevane::host
