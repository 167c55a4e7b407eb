/*
 * Sends HTTPS requests to one configured server and exposes this as a router command. A request
 * passes the URL check first, then the method and header checks, and is then handed to a detached
 * thread; the caller waits on shared state until an answer, an error or the time limit. Failures
 * travel as three exception types, which the command turns into HTTP statuses. The configured
 * address is parsed once, in the constructor, and a bad one is kept as an error text that each
 * later fetch reports.
 */
#include "platform/http_client.h"

#include "common/text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "common/build_info.h"

namespace tradevane::platform {

using ipc::requireArg;
using ipc::stringArg;

namespace {

// 16 MiB is 16,777,216 bytes: a body of exactly that size is accepted, one byte more ends the
// request.
constexpr std::size_t kMaxResponseBytes = 16 * 1024 * 1024;
// Ten minutes. It bounds the timeout in fetch() and, in the command, keeps a huge number within
// range before it is cast to an integer.
constexpr long long kMaxTimeoutMs = 600'000;

struct Authority {
  std::string host;
  int port = 443;
};

// host[:port] without user info; throws std::invalid_argument with the reason.
Authority parseAuthority(const std::string& authority) {
  // User info and percent signs are refused so that the host compared later is literally the host
  // written in the URL.
  if (authority.empty()) throw std::invalid_argument("no host");
  if (authority.find('@') != std::string::npos) throw std::invalid_argument("user info is not allowed");
  if (authority.find('%') != std::string::npos) throw std::invalid_argument("percent-encoded host");
  Authority out;
  std::string portText;
  // An IPv6 literal contains colons itself, so the port is looked for after the closing bracket:
  // "[::1]:8443" gives host "[::1]" and port 8443.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) throw std::invalid_argument("malformed host");
    out.host = text::lowerAscii(authority.substr(0, close + 1));
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') throw std::invalid_argument("malformed host");
      portText = rest.substr(1);
      if (portText.empty()) throw std::invalid_argument("empty port");
    }
  } else {
    // Without a colon, substr(0, npos) takes the whole text and the port stays 443. An unbracketed
    // "::1" has its first colon at position 0, so the host is empty or the port malformed, and it
    // is refused either way.
    const auto colon = authority.find(':');
    out.host = text::lowerAscii(authority.substr(0, colon));
    if (colon != std::string::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) throw std::invalid_argument("empty port");
    }
  }
  if (out.host.empty() || out.host == "[]") throw std::invalid_argument("no host");
  if (!portText.empty()) {
    // Five digits at most keep std::stoi from overflowing; a value such as 70000 gets this far and
    // fails the range check.
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](unsigned char c) { return std::isdigit(c); })) {
      throw std::invalid_argument("malformed port");
    }
    out.port = std::stoi(portText);
    if (out.port < 1 || out.port > 65535) throw std::invalid_argument("port out of range");
  }
  return out;
}

// Splits "https://authority/rest" into authority and rest ("" or starting with / or ?).
std::pair<std::string, std::string> splitHttps(const std::string& url) {
  static const std::string kScheme = "https://";
  if (url.size() < kScheme.size() || text::lowerAscii(url.substr(0, kScheme.size())) != kScheme) {
    throw std::invalid_argument("only https URLs are allowed");
  }
  const std::string afterScheme = url.substr(kScheme.size());
  const auto end = afterScheme.find_first_of("/?");
  return {afterScheme.substr(0, end), end == std::string::npos ? std::string() : afterScheme.substr(end)};
}

// The library's header map is a multimap that ignores case in names, so equal_range finds every
// repetition of a header. Values "a" and "b" become "a, b".
std::string joinHeader(const httplib::Headers& headers, const std::string& name) {
  std::string out;
  auto [first, last] = headers.equal_range(name);
  for (auto it = first; it != last; ++it) out += (out.empty() ? "" : ", ") + it->second;
  return out;
}

// Accepts the characters HTTP allows in a header name. Blanks, colons and line breaks are not
// among them, so a name cannot run over into the value or the next header.
bool isToken(const std::string& name) {
  static const std::string kExtra = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || kExtra.find(static_cast<char>(c)) != std::string::npos;
  });
}

}  // namespace

// Compares exactly, so the caller must pass the name in lower case; fetch() stores names that way.
// A missing header and an empty one both give "".
std::string FetchResponse::header(const std::string& lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return value;
  }
  return {};
}

// A substring test, so "application/problem+json; charset=utf-8" counts as JSON too.
bool FetchResponse::isJson() const { return text::lowerAscii(header("content-type")).find("json") != std::string::npos; }

Json FetchResponse::payload() const {
  if (body.empty()) return nullptr;
  if (isJson()) {
    // The last argument turns exceptions off: a malformed body comes back as a discarded value and
    // falls through to be returned as text.
    Json parsed = Json::parse(body, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return body;
}

CloudServer parseCloudUrl(const std::string& url) {
  auto [authority, rest] = splitHttps(url);
  // A single trailing slash is tolerated. A path is refused because URLs are compared with host
  // and port alone, so it would have no effect.
  if (!rest.empty() && rest != "/") throw std::invalid_argument("the cloud address must not carry a path or query");
  const Authority parsed = parseAuthority(authority);
  return {parsed.host, parsed.port};
}

// Works in stages: characters, then scheme and authority, then the path segment by segment. The
// decoded segments serve for the checks only; what is returned is the original text, so the server
// receives the bytes that were examined.
std::string checkCloudUrl(const CloudServer& cloud, const std::string& url) {
  auto refuse = [&](const std::string& reason) {
    return FetchRefused("URL not allowed (" + reason +
                        "): only https addresses under /public/api/ or /public/core/ of the cloud server may be fetched");
  };
  // Runs before any splitting, so the later steps deal with printable ASCII only. A backslash is
  // refused because some URL parsers treat it as a slash.
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) throw refuse("blank, control or non-ASCII character");
    if (c == '\\') throw refuse("backslash");
    if (c == '#') throw refuse("fragment");
  }
  std::string authority;
  std::string rest;
  Authority target;
  try {
    std::tie(authority, rest) = splitHttps(url);
    target = parseAuthority(authority);
  } catch (const std::invalid_argument& e) {
    throw refuse(e.what());
  }
  // Both sides come from parseAuthority, so case does not matter and a missing port equals an
  // explicit 443.
  if (target.host != cloud.host || target.port != cloud.port) throw refuse("not the cloud server");

  const auto question = rest.find('?');
  // Only the path is examined segment by segment; the query is held to the character checks above.
  // Without a question mark, substr takes all of rest.
  const std::string path = rest.substr(0, question);
  if (path.empty() || path.front() != '/') throw refuse("no path");

  // Decode each segment once and refuse anything a server could read two ways:
  // dot segments, encoded separators, double encoding, empty segments.
  std::vector<std::string> segments;
  size_t pos = 1;
  // The comparison includes path.size() so that a path ending in a slash yields one last, empty
  // segment. After a normal last segment pos is size + 1 and the loop ends.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string raw = path.substr(pos, end - pos);
    const bool last = end == path.size();
    pos = end + 1;
    if (raw.empty()) {
      // "/public/api/x/" has three segments by now and passes; "/public/api/" has two and is
      // refused, as is "/public//api/x".
      if (last && segments.size() >= 3) break;  // a trailing slash
      throw refuse("empty path segment");
    }
    std::string decoded;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        decoded += raw[i];
        continue;
      }
      // Both hex digits must lie inside this segment: in "%41", i is 0 and i + 2 is 2, below the
      // size 3, while "%4" is refused.
      if (i + 2 >= raw.size()) throw refuse("malformed percent-encoding");
      const auto byte = text::fromHex(std::string_view(raw).substr(i + 1, 2));
      if (!byte) throw refuse("malformed percent-encoding");
      decoded += static_cast<char>((*byte)[0]);
      i += 2;
    }
    for (unsigned char c : decoded) {
      // "%2F" decodes to a slash and would add a segment unseen. "%252e" decodes to "%2e", whose
      // remaining percent sign shows double encoding.
      if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7f) throw refuse("encoded separator or control character");
    }
    // Tested on the decoded text, so "%2e%2e" is refused just like "..".
    if (decoded == "." || decoded == "..") throw refuse("dot segment");
    segments.push_back(decoded);
  }
  // Three segments are required, so the two prefixes themselves cannot be fetched, only something
  // below them.
  if (segments.size() < 3 || segments[0] != "public" || (segments[1] != "api" && segments[1] != "core")) {
    throw refuse("path outside /public/api/ and /public/core/");
  }
  return rest;
}

HttpClient::HttpClient(std::string cloudUrl, std::optional<std::filesystem::path> caFile)
    : cloudUrl_(std::move(cloudUrl)), caFile_(std::move(caFile)) {
  // No address is the usual way to run: this computer alone, no request out.
  if (text::trim(cloudUrl_).empty()) {
    cloudUrl_.clear();
    cloudError_ = "no cloud server is configured";
    return;
  }
  try {
    // If parsing throws, cloud_ stays empty; that is what fetch() tests before it reports
    // cloudError_.
    cloud_ = parseCloudUrl(cloudUrl_);
  } catch (const std::invalid_argument& e) {
    cloudError_ = "the cloud server address '" + cloudUrl_ + "' is not usable: " + e.what();
  }
}

HttpClient HttpClient::fromEnvironment() {
  std::string url = build::kCloudUrl;
  // A variable that is set but empty counts as unset, so it leaves the build setting in force.
  if (const char* value = std::getenv("TRADEVANE_CLOUD_URL"); value && *value) url = value;
  std::optional<std::filesystem::path> ca;
  if (const char* value = std::getenv("TRADEVANE_CA_FILE"); value && *value) ca = value;
  return HttpClient(url, ca);
}

FetchResponse HttpClient::fetch(const FetchRequest& request) const {
  if (!cloud_) throw FetchRefused(cloudError_);
  const std::string target = checkCloudUrl(*cloud_, request.url);

  static const std::vector<std::string> kMethods{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
  std::string method = request.method;
  // Lower-case methods are accepted, while the error text repeats the method as the caller wrote
  // it.
  method = text::upperAscii(std::move(method));
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end()) {
    throw FetchRefused("HTTP method not allowed: " + request.method);
  }
  httplib::Headers headers;
  for (const auto& [name, value] : request.headers) {
    if (!isToken(name)) throw FetchRefused("invalid header name '" + name + "'");
    // A line break in a value would end the header early and let the rest pass for further headers
    // or a body.
    if (value.find_first_of("\r\n") != std::string::npos || value.find('\0') != std::string::npos) {
      throw FetchRefused("invalid value for header " + name);
    }
    const std::string key = text::lowerAscii(name);
    // These describe the connection and the framing of the message, which the HTTP library sets to
    // match what it really sends.
    if (key == "host" || key == "content-length" || key == "transfer-encoding" || key == "connection") {
      throw FetchRefused("header " + name + " cannot be set");
    }
    headers.emplace(name, value);
  }
  // Zero and negative limits become 1 ms, anything above ten minutes becomes ten minutes.
  const long long limitMs = std::clamp<long long>(request.timeout.count(), 1, kMaxTimeoutMs);

  // The request runs on its own thread so the caller gets its answer at the
  // time limit even when the peer is stuck mid-handshake; the thread then ends
  // on its own socket timeouts.
  struct Pending {
    // Guards finished, response and error. The abandoned flag is atomic instead, because the
    // transfer callbacks read it without this lock.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> abandoned{false};
    std::optional<FetchResponse> response;
    std::exception_ptr error;
  };
  // Shared ownership: after a timeout the caller drops its reference, and the thread still needs
  // somewhere to put its result.
  auto pending = std::make_shared<Pending>();

  httplib::Request req;
  req.method = method;
  req.path = target;
  req.headers = std::move(headers);
  if (request.body) req.body = *request.body;

  std::string host = cloud_->host;
  // CloudServer keeps the brackets for comparing, but the library wants the bare address: "[::1]"
  // becomes "::1".
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  const int port = cloud_->port;
  const auto caFile = caFile_;

  // The thread may outlive both this call and the HttpClient, so it captures copies and the shared
  // state, never this or a reference.
  std::thread([pending, req = std::move(req), host, port, caFile, limitMs]() mutable {
    try {
      httplib::SSLClient client(host, port);
      const auto limit = std::chrono::milliseconds(limitMs);
      // Each limit covers one connection step or a single read or write, so their sum can exceed
      // limitMs. The wait at the end of fetch() is what bounds the caller's time.
      client.set_connection_timeout(limit);
      client.set_read_timeout(limit);
      client.set_write_timeout(limit);
      // A redirect could lead to an address that checkCloudUrl has not seen, so a 3xx answer is
      // returned as it is.
      client.set_follow_location(false);
      client.set_keep_alive(false);
      client.set_url_encode(false);  // the target was checked exactly as it will be sent
      client.enable_server_certificate_verification(true);
      if (caFile) {
        X509_STORE* store = X509_STORE_new();
        // A custom store replaces the client's own, so the system's default paths have to be
        // loaded as well for public certificates to keep working.
        if (!store || X509_STORE_set_default_paths(store) != 1 || X509_STORE_load_file(store, caFile->c_str()) != 1) {
          if (store) X509_STORE_free(store);
          throw FetchFailed("error sending request: cannot load the CA file " + caFile->string());
        }
        client.set_ca_cert_store(store);  // the client owns it from here
      }
      std::string body;
      bool tooLarge = false;
      // Collects the body piece by piece, so that an oversized answer stops at the limit instead
      // of being read whole. Returning false makes the library cancel the request; tooLarge
      // records which of the two reasons applied.
      req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        if (pending->abandoned || body.size() + length > kMaxResponseBytes) {
          tooLarge = !pending->abandoned;
          return false;
        }
        body.append(data, length);
        return true;
      };
      req.progress = [&](uint64_t, uint64_t) { return !pending->abandoned.load(); };

      auto result = client.send(req);
      if (!result) {
        if (tooLarge) throw FetchFailed("error sending request: the answer is larger than 16 MiB");
        std::string reason = httplib::to_string(result.error());
        if (result.error() == httplib::Error::SSLServerVerification) {
          reason += " (" + std::string(X509_verify_cert_error_string(client.get_openssl_verify_result())) + ")";
        }
        throw FetchFailed("error sending request to the cloud server: " + reason);
      }
      FetchResponse response;
      response.status = result->status;
      for (const auto& [name, value] : result->headers) {
        const std::string key = text::lowerAscii(name);
        // A repeated header was joined in full when its name first came up, so later occurrences
        // are skipped and each name appears once.
        if (std::any_of(response.headers.begin(), response.headers.end(), [&](const auto& h) { return h.first == key; })) {
          continue;  // joined with its first occurrence
        }
        response.headers.emplace_back(key, joinHeader(result->headers, name));
      }
      response.body = std::move(body);
      std::lock_guard lock(pending->mutex);
      pending->response = std::move(response);
      pending->finished = true;
    } catch (...) {
      std::lock_guard lock(pending->mutex);
      pending->error = std::current_exception();
      pending->finished = true;
    }
    pending->done.notify_all();
  }).detach();

  std::unique_lock lock(pending->mutex);
  // The predicate covers spurious wake-ups and a thread that finished before the wait began. The
  // wait releases the lock, which the thread needs to deliver its result.
  if (!pending->done.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return pending->finished; })) {
    pending->abandoned = true;
    throw FetchAborted("Request aborted: timed out after " + std::to_string(limitMs) + " ms");
  }
  if (pending->error) std::rethrow_exception(pending->error);
  return std::move(*pending->response);
}

namespace {

// Accepts both shapes of the argument. The list form can repeat a name, and its order is kept.
HeaderList headersArg(const Json& args) {
  HeaderList out;
  if (!args.contains("headers") || args.at("headers").is_null()) return out;
  const Json& given = args.at("headers");
  auto add = [&](const std::string& name, const Json& value) {
    // Numbers and booleans are written as JSON text, 5 as "5" and true as "true"; null, lists and
    // objects are refused.
    if (value.is_string()) {
      out.emplace_back(name, value.get<std::string>());
    } else if (value.is_number() || value.is_boolean()) {
      out.emplace_back(name, value.dump());
    } else {
      throw CommandError(400, "header " + name + " must have a text value");
    }
  };
  if (given.is_object()) {
    for (auto it = given.begin(); it != given.end(); ++it) add(it.key(), it.value());
  } else if (given.is_array()) {
    for (const Json& pair : given) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
        throw CommandError(400, "headers must be an object or a list of [name, value] pairs");
      }
      add(pair[0].get<std::string>(), pair[1]);
    }
  } else {
    throw CommandError(400, "headers must be an object or a list of [name, value] pairs");
  }
  return out;
}

}  // namespace

// The handler holds a reference, so the client must outlive the router's use of this command.
void registerHttpCommands(Router& router, const HttpClient& client) {
  router.add("http.fetch", [&client](const Json& args) -> Json {
    FetchRequest request;
    request.url = stringArg(args, "url");
    request.method = stringArg(args, "method", "GET");
    request.headers = headersArg(args);
    if (args.contains("body") && !args.at("body").is_null()) {
      const Json& body = args.at("body");
      if (body.is_string()) {
        request.body = body.get<std::string>();
      } else {
        request.body = body.dump();
        // A string body goes out untouched. Any other value is serialised, and is labelled as JSON
        // unless the caller gave a content type in whatever case.
        const bool typed = std::any_of(request.headers.begin(), request.headers.end(),
                                       [](const auto& h) { return text::lowerAscii(h.first) == "content-type"; });
        if (!typed) request.headers.emplace_back("Content-Type", "application/json");
      }
    }
    if (args.contains("timeoutMs") && !args.at("timeoutMs").is_null()) {
      const Json& timeout = args.at("timeoutMs");
      if (!timeout.is_number() || timeout.get<double>() <= 0) throw CommandError(400, "timeoutMs must be a positive number");
      // The minimum is taken before the cast because a double beyond the integer's range cannot be
      // converted. 0.5 passes the check above, becomes 0 here and is raised to 1 ms by fetch().
      request.timeout = std::chrono::milliseconds(static_cast<long long>(std::min<double>(timeout.get<double>(), kMaxTimeoutMs)));
    }
    FetchResponse response;
    try {
      response = client.fetch(request);
    } catch (const FetchRefused& e) {
      throw CommandError(403, e.what());
    } catch (const FetchAborted& e) {
      throw CommandError(504, e.what());
    } catch (const FetchFailed& e) {
      throw CommandError(502, e.what());
    }
    Json headers = Json::object();
    for (const auto& [name, value] : response.headers) headers[name] = value;
    return Json{{"status", response.status}, {"ok", response.ok()}, {"headers", headers}, {"body", response.payload()}};
  });
}

}  // namespace tradevane::platform
