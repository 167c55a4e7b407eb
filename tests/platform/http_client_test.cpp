/*
 * Tests HttpClient at three levels: the URL check alone, real HTTPS exchanges with a loopback
 * server, and a connection to a port nobody serves. The check tests call parseCloudUrl and
 * checkCloudUrl and need no network. The fixture tests start a server per test and send requests
 * either through fetch or through the "http.fetch" command on a Router. The server's request
 * counter is their shared evidence: route handlers raise it, and tests read it to prove that a
 * request never arrived. Errors are told apart by type: FetchRefused before sending, FetchFailed
 * for a broken exchange, FetchAborted for the time limit, and CommandError from the command.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/https_stand_in.h"
#include "support/temp_dir.h"

namespace tradevane::platform {
namespace {

using namespace std::chrono_literals;

// The defaults describe a plain GET, so a test names only what it varies. A missing body is
// nullopt, which stays distinct from an empty string.
FetchRequest request(std::string url, std::string method = "GET", HeaderList headers = {},
                     std::optional<std::string> body = std::nullopt, std::chrono::milliseconds timeout = 4000ms) {
  FetchRequest r;
  r.url = std::move(url);
  r.method = std::move(method);
  r.headers = std::move(headers);
  r.body = std::move(body);
  r.timeout = timeout;
  return r;
}

// --- the permission check -------------------------------------------------

TEST(CloudUrlCheck, OnlyPublicApiAndCorePathsOfTheCloudServer) {
  const CloudServer cloud = parseCloudUrl("https://cloud.example.com");
  // Each row pairs a URL with its expected verdict. Host and scheme ignore case, while the path
  // does not. Something must follow the api or core segment, so "/public/api/" is refused but
  // "/public/api/users/" passes. Encoding is judged by what it hides: %6C is "l", so %6Cogin
  // passes as "login", while %2e is a dot, %2f a slash and %5c a backslash, which are refused.
  // %252e decodes to %2e and only a second decoding gives the dot; it is refused too.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://cloud.example.com/public/api/login", true},
      {"https://CLOUD.example.com/public/api/login", true},
      {"HTTPS://cloud.example.com/public/core/sync/items?since=5&x=%20", true},
      {"https://cloud.example.com:443/public/api/login", true},
      {"https://cloud.example.com/public/api/users/", true},
      {"https://cloud.example.com/public/api/%6Cogin", true},  // plain letters may be encoded
      {"https://cloud.example.com/public/%61pi/login", true},
      // other paths of the same server
      {"https://cloud.example.com/", false},
      {"https://cloud.example.com", false},
      {"https://cloud.example.com?x=1", false},
      {"https://cloud.example.com/public/api", false},
      {"https://cloud.example.com/public/api/", false},
      {"https://cloud.example.com/public/apix/login", false},
      {"https://cloud.example.com/public/admin/login", false},
      {"https://cloud.example.com/Public/API/login", false},
      {"https://cloud.example.com/private/api/login", false},
      {"https://cloud.example.com/api/public/api/login", false},
      // other servers, schemes and ports
      {"http://cloud.example.com/public/api/login", false},
      {"ftp://cloud.example.com/public/api/login", false},
      {"//cloud.example.com/public/api/login", false},
      {"/public/api/login", false},
      {"https://cloud.example.com:8443/public/api/login", false},
      {"https://cloud.example.com.evil.net/public/api/login", false},
      {"https://evil.net/public/api/login", false},
      {"https://cloud.example.com./public/api/login", false},
      {"https://127.0.0.1/public/api/login", false},
      // user info and lookalikes
      {"https://cloud.example.com@evil.net/public/api/login", false},
      {"https://user:pw@cloud.example.com/public/api/login", false},
      {"https://evil.net\\@cloud.example.com/public/api/login", false},
      {"https://cloud.example.com:/public/api/login", false},
      {"https://cloud.example.com:443:443/public/api/login", false},
      {"https://cloud%2eexample.com/public/api/login", false},
      // dot segments, encoded separators, double encoding
      {"https://cloud.example.com/public/api/../admin", false},
      {"https://cloud.example.com/public/api/./login", false},
      {"https://cloud.example.com/public/api/%2e%2e/%2e%2e/admin", false},
      {"https://cloud.example.com/public/api/%2E%2E/admin", false},
      {"https://cloud.example.com/public/api%2f..%2fadmin", false},
      {"https://cloud.example.com/public/api/..%2fadmin", false},
      {"https://cloud.example.com/public/api/%252e%252e/admin", false},
      {"https://cloud.example.com/public/api/%5c..%5cadmin", false},
      {"https://cloud.example.com/public/api/login%00", false},
      {"https://cloud.example.com/public/api/%zz", false},
      {"https://cloud.example.com/public/api/%4", false},
      {"https://cloud.example.com//public/api/login", false},
      {"https://cloud.example.com/public//api/login", false},
      {"https://cloud.example.com/public/api//login", false},
      // fragments, blanks, control and non-ASCII characters
      {"https://cloud.example.com/public/api/login#frag", false},
      {"https://evil.net#@cloud.example.com/public/api/login", false},
      {"https://cloud.example.com/public/api/log in", false},
      {"https://cloud.example.com/public/api/login\r\nX-Injected: 1", false},
      {"https://cloud.example.com/public/api/l\xC3\xB6gin", false},
      {" https://cloud.example.com/public/api/login", false},
      {"", false},
  };
  // EXPECT macros let the loop go on after a failure, and the streamed URL names the row, so one
  // run lists all wrong verdicts.
  for (const auto& c : cases) {
    if (c.allowed) {
      EXPECT_NO_THROW(checkCloudUrl(cloud, c.url)) << c.url;
    } else {
      EXPECT_THROW(checkCloudUrl(cloud, c.url), FetchRefused) << c.url;
    }
  }
  // An accepted URL comes back as path plus query, with scheme, host and port cut off.
  EXPECT_EQ(checkCloudUrl(cloud, "https://cloud.example.com/public/core/a?b=c"), "/public/core/a?b=c");
}

// Parsing normalises the address that later checks compare against: the host becomes lower case, a
// missing port becomes 443, and an IPv6 host keeps its brackets.
TEST(CloudUrlCheck, CloudAddressesAndPorts) {
  EXPECT_EQ(parseCloudUrl("https://Cloud.Example.com").host, "cloud.example.com");
  EXPECT_EQ(parseCloudUrl("https://cloud.example.com/").port, 443);
  EXPECT_EQ(parseCloudUrl("https://localhost:8443").port, 8443);
  EXPECT_EQ(parseCloudUrl("https://[::1]:9000").host, "[::1]");
  // A bad configured address throws std::invalid_argument, not the FetchRefused of a bad request
  // URL. A lone trailing slash is accepted above, but "/p" is not. Ports must be numeric and in
  // range: 0 and 99999 (above 65535) both fail.
  for (const char* bad : {"http://cloud.example.com", "cloud.example.com", "https://", "https://h/p", "https://u@h",
                          "https://h:0", "https://h:99999", "https://h:x"}) {
    EXPECT_THROW(parseCloudUrl(bad), std::invalid_argument) << bad;
  }

  // The port is part of the permission. With 8443 configured, a URL without a port means 443 and
  // is refused just like an explicit :443.
  const CloudServer local = parseCloudUrl("https://localhost:8443");
  EXPECT_NO_THROW(checkCloudUrl(local, "https://localhost:8443/public/api/login"));
  EXPECT_THROW(checkCloudUrl(local, "https://localhost/public/api/login"), FetchRefused);
  EXPECT_THROW(checkCloudUrl(local, "https://localhost:443/public/api/login"), FetchRefused);
}

TEST(CloudUrlCheck, AnUnusableCloudAddressRefusesEveryFetch) {
  // Construction has to succeed even with this address, because it stands outside the try block;
  // the refusal is expected only from fetch.
  const HttpClient client("http://cloud.example.com");
  try {
    client.fetch(request("http://cloud.example.com/public/api/login"));
    ADD_FAILURE() << "fetched with an unusable cloud address";
  } catch (const FetchRefused& e) {
    EXPECT_NE(std::string(e.what()).find("http://cloud.example.com"), std::string::npos) << e.what();
  }
}

// --- a real HTTPS exchange ---------------------------------------------------

// A stand-in cloud server on loopback with a CA made for this test run.
class CloudStandIn : public testing::Test {
 protected:
  // Runs before each fixture test, so each gets its own server and counter. All routes are
  // registered before start().
  void SetUp() override {
    stand_ = std::make_unique<test::HttpsStandIn>(dir_.path());
    httplib::SSLServer& server = stand_->server();
    server.Post("/public/api/login", [this](const httplib::Request& req, httplib::Response& res) {
      stand_->countRequest();
      // Echoes what arrived, so a test can assert on the request as the server saw it. The first
      // parse runs with exceptions off and yields a discarded value for malformed text; the body
      // is then echoed as a plain string. The second parse runs only when the first succeeded.
      Json seen{{"method", req.method},
                {"contentType", req.get_header_value("Content-Type")},
                {"accept", req.get_header_value("Accept")},
                {"body", Json::parse(req.body, nullptr, false).is_discarded() ? Json(req.body) : Json::parse(req.body)}};
      // 201 instead of the usual 200 shows that the client passes on the server's own status.
      res.status = 201;
      res.set_content(seen.dump(), "application/json");
    });
    server.Get("/public/core/text", [this](const httplib::Request&, httplib::Response& res) {
      stand_->countRequest();
      res.set_content("plain words", "text/plain");
    });
    server.Get("/public/api/refused", [this](const httplib::Request&, httplib::Response& res) {
      stand_->countRequest();
      res.status = 401;
      res.set_content(R"({"message":"Password does not match"})", "application/json");
    });
    // The target is registered for POST only, so a client that followed the redirect with GET
    // would end at the catch-all and report 404 instead of 302.
    server.Get("/public/api/moved", [this](const httplib::Request&, httplib::Response& res) {
      stand_->countRequest();
      res.set_redirect("/public/api/login", 302);
    });
    server.Get("/public/api/slow", [this](const httplib::Request&, httplib::Response& res) {
      stand_->countRequest();
      // Far longer than the 300 ms limit of the timeout test, so the client's limit must strike
      // first.
      stand_->hold(5s);
      res.set_content("{}", "application/json");
    });
    // httplib tries handlers in the order of registration, so this pattern must stay last or it
    // would swallow the GET routes above. It counts as well, which makes stray GET requests
    // visible.
    server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      stand_->countRequest();
      res.status = 404;
    });
    stand_->start();
  }

  void TearDown() override { stand_->stop(); }

  // The host can be swapped while the port stays, which lets a test address the same server under
  // a name the client was not configured for.
  std::string base(const char* host = "localhost") const {
    return "https://" + std::string(host) + ":" + std::to_string(stand_->port());
  }
  // Permits localhost with the server's port and accepts the CA made for this run. The server must
  // already be started, since base() asks for its port.
  HttpClient trusting() const { return HttpClient(base(), stand_->caFile()); }
  int requests() const { return stand_->requests(); }

  // Declared before stand_, so it is destroyed after it: the directory whose path the server was
  // given outlives the server.
  test::TempDir dir_;
  std::unique_ptr<test::HttpsStandIn> stand_;
};

TEST_F(CloudStandIn, PostsJsonAndReadsTheJsonAnswer) {
  // The method is given in lower case, yet the echo below must say "POST": the client upper-cases
  // it.
  const FetchResponse res = trusting().fetch(request(base() + "/public/api/login", "post",
                                                      {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                                                      R"({"login":"ana@shop.pk","password":"pw"})"));
  EXPECT_EQ(res.status, 201);
  EXPECT_TRUE(res.ok());
  EXPECT_TRUE(res.isJson());
  EXPECT_EQ(res.payload(), Json::parse(R"({"method":"POST","contentType":"application/json","accept":"application/json",
                                          "body":{"login":"ana@shop.pk","password":"pw"}})"));
}

TEST_F(CloudStandIn, CommandAnswersStatusHeadersAndBody) {
  Router router;
  const HttpClient client = trusting();
  registerHttpCommands(router, client);

  // The body is a JSON object rather than text, and no Content-Type is given, so the command has
  // to serialise and label it itself.
  const Json login = router.call("http.fetch", {{"url", base() + "/public/api/login"},
                                                {"method", "POST"},
                                                {"headers", {{"Accept", "application/json"}}},
                                                {"body", {{"login", "ana"}}},
                                                {"timeoutMs", 4000}});
  EXPECT_EQ(login.at("status"), 201);
  EXPECT_EQ(login.at("ok"), true);
  // Header names in the answer are looked up in lower case, although the server sent them as
  // "Content-Type".
  EXPECT_EQ(login.at("headers").at("content-type"), "application/json");
  // The outer "body" is the command's answer; the inner one is the field in which the login route
  // echoes what it received.
  EXPECT_EQ(login.at("body").at("body"), Json({{"login", "ana"}}));
  EXPECT_EQ(login.at("body").at("contentType"), "application/json") << "a JSON body is labelled as JSON";

  // An HTTP error status is an ordinary answer with ok false, not a CommandError. Leaving out the
  // method means GET.
  const Json refused = router.call("http.fetch", {{"url", base() + "/public/api/refused"}});
  EXPECT_EQ(refused.at("status"), 401);
  EXPECT_EQ(refused.at("ok"), false);
  EXPECT_EQ(refused.at("body"), Json({{"message", "Password does not match"}}));

  // A text/plain answer arrives as a JSON string instead of being parsed.
  EXPECT_EQ(router.call("http.fetch", {{"url", base() + "/public/core/text"}}).at("body"), "plain words");

  // Redirects are answered, never followed (they could lead anywhere).
  const Json moved = router.call("http.fetch", {{"url", base() + "/public/api/moved"}});
  EXPECT_EQ(moved.at("status"), 302);
  EXPECT_EQ(moved.at("headers").at("location"), "/public/api/login");

  try {
    // Had this been sent, the catch-all would have answered 404, so the 403 proves that the
    // refusal came from the client side.
    router.call("http.fetch", {{"url", base() + "/admin"}});
    ADD_FAILURE() << "fetched outside the allowed paths";
  } catch (const CommandError& e) {
    EXPECT_EQ(e.status(), 403);
  }
  EXPECT_THROW(router.call("http.fetch", {{"url", base() + "/public/api/login"}, {"headers", {{"X\r\nY", "1"}}}}),
               CommandError);
}

TEST_F(CloudStandIn, RefusedAddressesCauseNoTraffic) {
  const HttpClient client = trusting();
  const int before = requests();
  // Each URL breaks one rule: the path, a dot segment, the host name, the scheme. The last two
  // still point at the running server's port, so a missed refusal could really reach it.
  for (const std::string& url : std::vector<std::string>{base() + "/public/other", base() + "/public/api/../x", base("127.0.0.1") + "/public/api/login",
                                "http://localhost:" + std::to_string(stand_->port()) + "/public/api/login"}) {
    EXPECT_THROW(client.fetch(request(url)), FetchRefused) << url;
  }
  // The URL and method are acceptable here, so only the header can cause the refusal: a caller-set
  // Host, a blank in a name, and a line break in a value that would start a second header line.
  for (const auto& header : HeaderList{{"Host", "evil"}, {"Bad Name", "1"}, {"X-A", "1\r\nX-B: 2"}}) {
    EXPECT_THROW(client.fetch(request(base() + "/public/api/login", "GET", {header})), FetchRefused) << header.first;
  }
  EXPECT_THROW(client.fetch(request(base() + "/public/api/login", "CONNECT")), FetchRefused);
  // Gives a request that slipped out before the exception time to reach a handler; comparing at
  // once could miss it.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(requests(), before);
}

TEST_F(CloudStandIn, UntrustedCertificateIsARequestError) {
  const HttpClient client(base());  // system CAs only
  try {
    client.fetch(request(base() + "/public/api/login", "POST", {}, "{}"));
    ADD_FAILURE() << "trusted a certificate from an unknown CA";
  } catch (const FetchFailed& e) {
    // The login treats a failed request as "no connection".
    EXPECT_NE(std::string(e.what()).find("request"), std::string::npos) << e.what();
  }
  // The TLS handshake fails before any HTTP data is sent, so no handler ran and the body was not
  // delivered.
  EXPECT_EQ(requests(), 0);
}

TEST_F(CloudStandIn, CaFileComesFromTheEnvironment) {
  ::setenv("TRADEVANE_CLOUD_URL", base().c_str(), 1);
  ::setenv("TRADEVANE_CA_FILE", stand_->caFile().c_str(), 1);
  // The variables are removed right after this call, so the fetch below works only if the client
  // kept the values it read here.
  const HttpClient client = HttpClient::fromEnvironment();
  ::unsetenv("TRADEVANE_CLOUD_URL");
  ::unsetenv("TRADEVANE_CA_FILE");
  EXPECT_EQ(client.cloudUrl(), base());
  // Succeeds only if the CA file was picked up, since the system CAs do not know the one made for
  // this run.
  EXPECT_EQ(client.fetch(request(base() + "/public/core/text")).body, "plain words");
}

TEST_F(CloudStandIn, ASlowServerIsAbortedAtTheTimeLimit) {
  const HttpClient client = trusting();
  // A steady clock is not moved by changes of the system time, which would falsify the measured
  // wait.
  const auto start = std::chrono::steady_clock::now();
  try {
    client.fetch(request(base() + "/public/api/slow", "GET", {}, std::nullopt, 300ms));
    ADD_FAILURE() << "a late answer was waited for";
  } catch (const FetchAborted& e) {
    EXPECT_STREQ(e.what(), "Request aborted: timed out after 300 ms");
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 10 ms of slack for timer rounding. The upper bound lies well below the
  // 5 s hold, so a client that waited for the answer would fail.
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 2s);

  // The same limit once more through the command, to show that timeoutMs reaches the client and
  // the abort surfaces as a CommandError.
  Router router;
  registerHttpCommands(router, client);
  try {
    router.call("http.fetch", {{"url", base() + "/public/api/slow"}, {"timeoutMs", 300}});
    ADD_FAILURE() << "a late answer was waited for";
  } catch (const CommandError& e) {
    EXPECT_NE(std::string(e.what()).find("aborted"), std::string::npos);
  }
}

TEST(HttpClientFailures, UnreachableServerIsARequestError) {
  // A port nothing listens on: bound for a moment, then released.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialised, so the port is 0 and bind lets the kernel choose a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Reads back the port the kernel chose. ASSERT ends the test on failure, because the port would
  // be meaningless from here on.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The port is stored in network byte order: bytes 0x1F 0x90 mean 8080, but a little-endian
  // machine would read 36895 without the conversion.
  const int port = ntohs(address.sin_port);
  ::close(fd);
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  try {
    // No CA file is needed, because the connection is refused before TLS begins.
    HttpClient(base).fetch(request(base + "/public/api/login", "GET", {}, std::nullopt, 2000ms));
    ADD_FAILURE() << "reached a closed port";
  } catch (const FetchFailed& e) {
    EXPECT_NE(std::string(e.what()).find("request"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tradevane::platform
