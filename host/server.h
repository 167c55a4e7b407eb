#pragma once
// The loopback server: pages from the page set and POST /ipc/<command>.
//
// Every local process and every page of any browser can reach it, so it
// trusts none of them:
// - it binds 127.0.0.1 only and refuses any Host but 127.0.0.1:<port> or
//   localhost:<port> before anything else (DNS rebinding);
// - GET ?token=<token> trades the launch token for an HttpOnly, SameSite=Strict
//   session cookie and redirects to the same path without the token;
// - an IPC call needs that cookie together with an Origin equal to the
//   server's own origin, or "Authorization: Bearer <token>";
// - no CORS headers, and every answer carries X-Content-Type-Options: nosniff,
//   a Content-Security-Policy that allows only the program's own pages, and
//   no referrer;
// - a request head must arrive whole within a deadline, and idle keep-alive
//   connections give way when others wait for a worker, so slow clients
//   cannot hold every worker;
// - JSON nested deeper than a few hundred levels is refused unparsed;
// - while a command runs, ipc::callerGone() tells whether its client has
//   closed the connection.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "host/assets.h"
#include "ipc/router.h"

namespace tradevane::host {

using ipc::CommandError;
using ipc::Json;
using ipc::Router;

struct ServerConfig {
  std::string token;  // the launch / bearer token
  PageSet pages;
  std::size_t maxBodyBytes = 16 * 1024 * 1024;
  // Workers kept ready; more start on demand up to maxConnections, which is
  // also the number of connections served at once (the rest wait in line).
  std::size_t workerThreads = 16;
  std::size_t maxConnections = 256;
  // The request line and headers must be in within this time of the first byte;
  // the body within bodyTimeout after that; an answer must be taken within
  // writeTimeout.
  std::chrono::milliseconds headTimeout{10'000};
  std::chrono::milliseconds bodyTimeout{30'000};
  std::chrono::milliseconds writeTimeout{30'000};
  // Deepest nesting of arrays and objects accepted in a command's arguments.
  std::size_t maxJsonDepth = 512;
};

// The Content-Security-Policy every answer carries.
extern const char* const kContentSecurityPolicy;
// The shortest token TRADEVANE_TOKEN may fix, and the fewest different
// characters it may use.
inline constexpr std::size_t kMinTokenLength = 32;
inline constexpr std::size_t kMinTokenDistinct = 8;

class Server {
 public:
  Server(const Router& router, ServerConfig config);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:<port> (0 = any free port) and returns the port bound.
  // Throws std::runtime_error when the port cannot be had.
  int bind(int port);
  // Serves until stop(); bind() first.
  void run();
  // run() on a background thread.
  void start();
  void stop();

  int port() const { return port_; }
  std::string origin() const;
  std::string launchUrl() const;  // http://127.0.0.1:<port>/?token=<token>

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  int port_ = 0;
};

// 32 random bytes from the system's CSPRNG, hex-encoded.
std::string randomToken();
// Throws std::invalid_argument, saying why, for a fixed token shorter than
// kMinTokenLength, with a character other than A-Z a-z 0-9 - . _ ~ (the
// token goes into the launch address unescaped), or with fewer than
// kMinTokenDistinct different characters.
void checkFixedToken(const std::string& token);
// TRADEVANE_TOKEN when set and not empty (checked as above), else a random token.
std::string tokenFromEnvironment();
// The deepest nesting of arrays and objects in a JSON text, counted outside
// strings; stops counting past `limit` (returns limit + 1 then).
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit);
// Constant-time comparison (the length is not secret).
bool secretsEqual(const std::string& a, const std::string& b);

}  // namespace tradevane::host
