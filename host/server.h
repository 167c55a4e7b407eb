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
// - no CORS headers, and every answer carries X-Content-Type-Options: nosniff.
#include <cstddef>
#include <memory>
#include <string>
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
  std::size_t workerThreads = 16;
};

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
// TRADEVANE_TOKEN when set and not empty, else a random token.
std::string tokenFromEnvironment();
// Constant-time comparison (the length is not secret).
bool secretsEqual(const std::string& a, const std::string& b);

}  // namespace tradevane::host
