#include "host/server.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace tradevane::host {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

bool isIpc(const std::string& path) { return path.rfind("/ipc/", 0) == 0 || path == "/ipc"; }

std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void answerError(const httplib::Request& req, httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  if (isIpc(req.path)) {
    res.set_content(dumpJson(Json{{"error", message}}), "application/json");
  } else {
    res.set_content(message + "\n", "text/plain; charset=utf-8");
  }
}

// The value of one cookie from the Cookie header(s), or "" when absent.
std::string cookieValue(const httplib::Request& req, const std::string& name) {
  const size_t count = req.get_header_value_count("Cookie");
  for (size_t i = 0; i < count; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    size_t pos = 0;
    while (pos < header.size()) {
      size_t end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(pos, end - pos);
      pos = end + 1;
      const auto first = pair.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      pair = pair.substr(first);
      const auto eq = pair.find('=');
      if (eq == std::string::npos) continue;
      if (pair.substr(0, eq) == name) return pair.substr(eq + 1);
    }
  }
  return {};
}

// The request target's query without its "token" parameter.
std::string queryWithoutToken(const std::string& target) {
  const auto question = target.find('?');
  if (question == std::string::npos) return {};
  std::string kept;
  std::string query = target.substr(question + 1);
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty() || item == "token" || item.rfind("token=", 0) == 0) continue;
    kept += (kept.empty() ? "" : "&") + item;
  }
  return kept;
}

std::string statusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request target too long";
    case 416: return "range not satisfiable";
    case 500: return "internal error";
    default: return "request failed with status " + std::to_string(status);
  }
}

}  // namespace

std::string randomToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("cannot draw random bytes for the access token");
  return hex(bytes, sizeof bytes);
}

std::string tokenFromEnvironment() {
  if (const char* fixed = std::getenv("TRADEVANE_TOKEN"); fixed && *fixed) return fixed;
  return randomToken();
}

bool secretsEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct Server::Impl {
  const Router& router;
  ServerConfig config;
  httplib::Server http;
  int port = 0;
  std::mutex sessionsMutex;
  std::set<std::string> sessions;

  Impl(const Router& r, ServerConfig c) : router(r), config(std::move(c)) {}

  // Cookies ignore ports: each server names its own cookie after its port so
  // two instances never overwrite each other's session.
  std::string cookieName() const { return "tradevane_session_" + std::to_string(port); }

  bool allowedHost(const std::string& host) const {
    const std::string value = lower(host);
    const std::string suffix = ":" + std::to_string(port);
    return value == "127.0.0.1" + suffix || value == "localhost" + suffix;
  }

  bool validSession(const std::string& id) {
    if (id.empty()) return false;
    std::lock_guard lock(sessionsMutex);
    bool found = false;
    for (const std::string& known : sessions) found |= secretsEqual(known, id);
    return found;
  }

  std::string newSession() {
    std::string id = randomToken();
    std::lock_guard lock(sessionsMutex);
    sessions.insert(id);
    return id;
  }

  bool bearerValid(const httplib::Request& req) const {
    const std::string header = req.get_header_value("Authorization");
    static const std::string kPrefix = "Bearer ";
    if (header.size() <= kPrefix.size() || lower(header.substr(0, kPrefix.size())) != "bearer ") return false;
    return secretsEqual(header.substr(kPrefix.size()), config.token);
  }

  // Runs before the body is read: refuses whatever is not ours as early as possible.
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    const std::string host = req.get_header_value("Host");
    if (!allowedHost(host)) {
      answerError(req, res, 403, "request refused: unexpected Host header");
      return R::Handled;
    }
    const std::string encoding = lower(req.get_header_value("Content-Encoding"));
    if (!encoding.empty() && encoding != "identity") {
      answerError(req, res, 415, "compressed request bodies are not accepted");
      return R::Handled;
    }

    if (isIpc(req.path)) {
      if (req.method != "POST") {
        res.set_header("Allow", "POST");
        answerError(req, res, 405, "commands are called with POST");
        return R::Handled;
      }
      if (bearerValid(req)) return R::Unhandled;
      if (!validSession(cookieValue(req, cookieName()))) {
        answerError(req, res, 403, "request refused: not authorised");
        return R::Handled;
      }
      if (req.get_header_value("Origin") != "http://" + lower(host)) {
        answerError(req, res, 403, "request refused: foreign or missing Origin");
        return R::Handled;
      }
      return R::Unhandled;
    }

    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      answerError(req, res, 405, "pages are read with GET");
      return R::Handled;
    }
    if (req.has_param("token")) {
      if (!secretsEqual(req.get_param_value("token"), config.token)) {
        answerError(req, res, 403, "request refused: invalid token");
        return R::Handled;
      }
      res.set_header("Set-Cookie", cookieName() + "=" + newSession() + "; HttpOnly; SameSite=Strict; Path=/");
      res.set_header("Cache-Control", "no-store");
      const std::string target = req.target.substr(0, req.target.find('?'));
      const std::string query = queryWithoutToken(req.target);
      res.set_redirect(target + (query.empty() ? "" : "?" + query), 303);
      return R::Handled;
    }
    return R::Unhandled;
  }

  void servePage(const httplib::Request& req, httplib::Response& res) {
    const PageFile* page = findPage(config.pages, req.path);
    if (!page) {
      answerError(req, res, 500, "the program has no pages");
      return;
    }
    const std::string type(contentTypeFor(page->path));
    res.set_header("Vary", "Accept-Encoding");
    res.set_header("Cache-Control",
                   page->path.rfind("/assets/", 0) == 0 ? "public, max-age=31536000, immutable" : "no-cache");
    if (acceptsBrotli(req.get_header_value("Accept-Encoding"))) {
      // Sent as stored. A sized provider keeps the library from compressing again.
      res.set_header("Content-Encoding", "br");
      res.set_content_provider(page->size, type, [page](size_t offset, size_t length, httplib::DataSink& sink) {
        return sink.write(reinterpret_cast<const char*>(page->data) + offset, length);
      });
    } else {
      res.set_content(decompressPage(*page), type);
    }
  }

  void serveCommand(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    res.set_header("Cache-Control", "no-store");
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, size_t length) {
      if (body.size() + length > config.maxBodyBytes) {
        tooLarge = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    // The library stops on its own, without handing over a byte, when the
    // announced length is over the limit.
    if (!complete && !tooLarge && req.get_header_value<uint64_t>("Content-Length") > config.maxBodyBytes) tooLarge = true;
    if (!complete && !tooLarge) {
      res.set_header("Connection", "close");
      answerError(req, res, 400, "the request body could not be read");
      return;
    }
    if (tooLarge) {
      res.set_header("Connection", "close");
      answerError(req, res, 413, "request body too large (limit " + std::to_string(config.maxBodyBytes) + " bytes)");
      return;
    }
    const std::string command = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    Json args = Json::object();
    if (body.find_first_not_of(" \t\r\n") != std::string::npos) {
      try {
        args = Json::parse(body);
      } catch (const Json::parse_error& e) {
        answerError(req, res, 400, std::string("invalid JSON in request body: ") + e.what());
        return;
      }
      if (!args.is_object()) {
        answerError(req, res, 400, "the arguments must be a JSON object");
        return;
      }
    }
    try {
      const Json result = router.call(command, args);
      res.status = 200;
      res.set_content(dumpJson(result), "application/json");
    } catch (const CommandError& e) {
      answerError(req, res, e.status(), e.what());
    } catch (const std::exception& e) {
      answerError(req, res, 500, e.what());
    } catch (...) {
      answerError(req, res, 500, "unknown error");
    }
  }

  void setUp() {
    http.new_task_queue = [threads = config.workerThreads] { return new httplib::ThreadPool(threads); };
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    http.set_payload_max_length(config.maxBodyBytes);
    http.set_keep_alive_timeout(5);
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
    http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { servePage(req, res); });
    http.Post("/ipc/([^/]+)", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      serveCommand(req, res, reader);
    });
    http.Post(".*", [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
      answerError(req, res, 404, "command path must be /ipc/<command>");
    });
    // Answers the library makes on its own (400, 413, ...) get a body in our shape.
    http.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (!res.body.empty() || res.has_header("Content-Encoding")) return;
      answerError(req, res, res.status, statusText(res.status));
    });
    http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
      std::string message = "unknown error";
      try {
        if (error) std::rethrow_exception(error);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
      answerError(req, res, 500, message);
    });
  }
};

Server::Server(const Router& router, ServerConfig config) : impl_(std::make_unique<Impl>(router, std::move(config))) {
  if (impl_->config.token.empty()) throw std::invalid_argument("the server needs an access token");
  impl_->setUp();
}

Server::~Server() { stop(); }

int Server::bind(int port) {
  int bound = -1;
  if (port == 0) {
    bound = impl_->http.bind_to_any_port("127.0.0.1");
  } else if (impl_->http.bind_to_port("127.0.0.1", port)) {
    bound = port;
  }
  if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " (is the port in use?)");
  port_ = bound;
  impl_->port = bound;
  return bound;
}

void Server::run() {
  if (port_ == 0) throw std::logic_error("Server::run before bind");
  impl_->http.listen_after_bind();
}

void Server::start() {
  if (port_ == 0) throw std::logic_error("Server::start before bind");
  thread_ = std::thread([this] { impl_->http.listen_after_bind(); });
  // Returns once the accept loop runs, so callers may connect straight away.
  while (!impl_->http.is_running() && thread_.joinable()) std::this_thread::yield();
}

void Server::stop() {
  impl_->http.stop();
  if (thread_.joinable()) thread_.join();
}

std::string Server::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string Server::launchUrl() const { return origin() + "/?token=" + impl_->config.token; }

}  // namespace tradevane::host
