#pragma once
// The HTTP client service. It reaches one server only: https URLs whose path
// lies under /public/api/ or /public/core/ of the configured cloud server.
// Anything else is refused before any traffic. Redirects are not followed.
//
// Cloud address: the build setting TRADEVANE_CLOUD_URL, overridden at run
// time by the environment variable of the same name; TRADEVANE_CA_FILE adds a
// trusted CA certificate (PEM) to the system's.
//
// Command:
//   http.fetch {url, method?: "GET", headers?: {name: value} | [[name, value]],
//               body?: string | JSON value (sent as JSON) | null, timeoutMs?: 30000}
//     -> {status, ok, headers: {lower-case name: value}, body}
//   body is the parsed JSON when the reply says it is JSON and parses, its text
//   otherwise, null when empty. A request still running at timeoutMs is
//   aborted with "Request aborted: timed out after <ms> ms".
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ipc/router.h"

namespace tradevane::platform {

using ipc::CommandError;
using ipc::Json;
using ipc::Router;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string url;
  std::string method = "GET";
  HeaderList headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{30000};
};

struct FetchResponse {
  int status = 0;
  HeaderList headers;  // names in lower case
  std::string body;

  bool ok() const { return status >= 200 && status < 300; }
  std::string header(const std::string& lowerName) const;
  bool isJson() const;
  // The body as JSON when it is JSON, its text otherwise, null when empty.
  Json payload() const;
};

// The URL is outside what the client may reach; nothing was sent.
class FetchRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The time limit ran out; what() contains "aborted".
class FetchAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Connection, TLS or protocol failure; what() starts "error sending request".
class FetchFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CloudServer {
  std::string host;  // lower case; IPv6 literals keep their brackets
  int port = 443;
};

// Parses "https://host[:port][/]". Throws std::invalid_argument otherwise.
CloudServer parseCloudUrl(const std::string& url);

// The target to send (path and query, as given) when url is an allowed
// address of the cloud server; throws FetchRefused otherwise.
std::string checkCloudUrl(const CloudServer& cloud, const std::string& url);

class HttpClient {
 public:
  // cloudUrl may be invalid: every fetch is then refused with the reason.
  explicit HttpClient(std::string cloudUrl, std::optional<std::filesystem::path> caFile = std::nullopt);
  // Build setting and environment (TRADEVANE_CLOUD_URL, TRADEVANE_CA_FILE).
  static HttpClient fromEnvironment();

  const std::string& cloudUrl() const { return cloudUrl_; }

  // Throws FetchRefused, FetchAborted or FetchFailed. Any status is a response.
  FetchResponse fetch(const FetchRequest& request) const;

 private:
  std::string cloudUrl_;
  std::optional<CloudServer> cloud_;
  std::string cloudError_;
  std::optional<std::filesystem::path> caFile_;
};

void registerHttpCommands(Router& router, const HttpClient& client);

}  // namespace tradevane::platform
