#include "host/server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <vector>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "common/text.h"
#include "ipc/call_context.h"

namespace tradevane::host {

namespace {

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
    case 408: return "the request did not arrive in time";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request target too long";
    case 416: return "range not satisfiable";
    case 500: return "internal error";
    default: return "request failed with status " + std::to_string(status);
  }
}


using Clock = std::chrono::steady_clock;

// How long one wait may last before the worker looks again whether the
// server is stopping or others wait for a worker.
constexpr std::chrono::milliseconds kWaitSlice{50};
// A request head larger than this is refused (the library keeps no limit of its own).
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// A quiet connection gives its worker up to a waiting one only after this
// long, so a request that is just arriving is not dropped.
constexpr std::chrono::milliseconds kQuietGrace{500};

// Waits until the socket is ready for `events`, the deadline passes or
// `giveUp` says so. True when ready.
template <class GiveUp>
bool waitFor(int sock, short events, Clock::time_point deadline, GiveUp giveUp) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline || giveUp()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
    pollfd fd{sock, events, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::min(left, kWaitSlice).count()));
    if (ready > 0) return true;  // errors and hang-ups too: the read or write then reports them
    if (ready < 0 && errno != EINTR) return false;
  }
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// True once the peer has closed (or reset) its end. Bytes still waiting to be
// read (a pipelined request) do not count as gone.
bool peerGone(int sock) {
  pollfd fd{sock, static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (::poll(&fd, 1, 0) <= 0) return false;
  if (fd.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) return true;
  char byte;
  return ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// One client connection as the library's request parser sees it. Unlike the
// library's own stream, whose time limit is per read, every phase of a
// request has a deadline for the whole phase: a client that trickles one
// header line every few seconds is cut off all the same.
class ConnectionStream final : public httplib::Stream {
 public:
  struct Limits {
    std::chrono::milliseconds head;
    std::chrono::milliseconds body;
    std::chrono::milliseconds write;
  };

  ConnectionStream(int sock, Limits limits, std::function<bool()> stopping)
      : sock_(sock), limits_(limits), stopping_(std::move(stopping)) {}

  // A new request starts with its first byte.
  void beginRequest() {
    inHead_ = true;
    headBytes_ = 0;
    timedOut_ = false;
    readDeadline_ = Clock::now() + limits_.head;
    writeDeadline_.reset();
  }
  // The head is in; the body gets its own time. `length` is the announced
  // body length; a chunked body has none.
  void headDone(uint64_t length, bool chunked) {
    inHead_ = false;
    readDeadline_ = Clock::now() + limits_.body;
    bodyLength_ = length;
    chunked_ = chunked;
    bodyRead_ = 0;
    bodyConsumed_ = false;
  }
  // A handler read the whole body (the only way to know it for a chunked one).
  void bodyConsumed() { bodyConsumed_ = true; }
  // Body bytes the client sent that nobody read: they would be taken for the
  // next request, so the connection has to close after the answer.
  bool bodyPending() const {
    if (inHead_ || bodyConsumed_) return false;
    return chunked_ || bodyRead_ < bodyLength_;
  }
  bool timedOut() const { return timedOut_; }
  bool failed() const { return failed_; }
  bool buffered() const { return bufferPos_ < bufferEnd_; }

  bool is_readable() const override {
    if (buffered()) return true;
    const bool ready = waitFor(sock_, POLLIN, readDeadline_, stopping_);
    if (!ready && Clock::now() >= readDeadline_) timedOut_ = true;
    return ready;
  }

  bool is_writable() const override {
    if (!writeDeadline_) writeDeadline_ = Clock::now() + limits_.write;
    return waitFor(sock_, POLLOUT, *writeDeadline_, stopping_);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (!buffered()) {
      if (!is_readable()) return fail();
      // The parser reads the head a byte at a time: fill a buffer instead.
      ssize_t n;
      do {
        n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return fail();
      if (n == 0) return 0;
      bufferPos_ = 0;
      bufferEnd_ = static_cast<size_t>(n);
    }
    const size_t count = std::min(size, bufferEnd_ - bufferPos_);
    if (inHead_) {
      headBytes_ += count;
      if (headBytes_ > kMaxHeadBytes) return fail();
    } else {
      bodyRead_ += count;
    }
    std::memcpy(ptr, buffer_ + bufferPos_, count);
    bufferPos_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return fail();
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail();
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
  }

  socket_t socket() const override { return sock_; }

 private:
  ssize_t fail() {
    failed_ = true;
    return -1;
  }

  int sock_;
  Limits limits_;
  std::function<bool()> stopping_;
  Clock::time_point readDeadline_ = Clock::now();
  mutable std::optional<Clock::time_point> writeDeadline_;
  mutable bool timedOut_ = false;
  bool failed_ = false;
  bool inHead_ = true;
  size_t headBytes_ = 0;
  uint64_t bodyLength_ = 0;
  uint64_t bodyRead_ = 0;
  bool chunked_ = false;
  bool bodyConsumed_ = false;
  char buffer_[4096];
  size_t bufferPos_ = 0;
  size_t bufferEnd_ = 0;
};

// The connection this worker thread serves, for the handlers it calls.
thread_local ConnectionStream* tConnection = nullptr;

// Workers for connections: `base` kept ready, more started while every one is
// busy, up to `max`; the extra ones end after a while without work. A slow or
// idle client holds one worker, so a fixed small pool could be held entirely.
class WorkerPool final : public httplib::TaskQueue {
 public:
  static constexpr std::chrono::seconds kIdleWorkerLife{30};

  WorkerPool(size_t base, size_t max) : base_(std::max<size_t>(base, 1)), max_(std::max(max, base_)) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < base_; ++i) startWorkerLocked();
  }
  ~WorkerPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    reapLocked();
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && workers_.size() < max_) startWorkerLocked();
    wake_.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
      for (auto& [id, worker] : workers_) workers.push_back(std::move(worker));
      workers_.clear();
      for (auto& worker : finished_) workers.push_back(std::move(worker));
      finished_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers) worker.join();
  }

  // True while a connection waits for a worker.
  bool crowded() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() > idle_;
  }

  size_t workers() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
  }

 private:
  // A worker counts as idle from its start, so a job is not thought stranded
  // while its new worker is still starting.
  void startWorkerLocked() {
    ++idle_;
    std::thread worker([this] { work(); });
    const auto id = worker.get_id();
    workers_.emplace(id, std::move(worker));
  }

  // Joins the workers that ended on their own.
  void reapLocked() {
    for (auto& worker : finished_) worker.join();
    finished_.clear();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      const bool woken = wake_.wait_for(lock, kIdleWorkerLife, [&] { return stopped_ || !jobs_.empty(); });
      if (stopped_ && jobs_.empty()) break;
      if (!woken) {
        if (workers_.size() <= base_) continue;
        // An extra worker with nothing to do ends; the next enqueue joins it.
        auto self = workers_.find(std::this_thread::get_id());
        finished_.push_back(std::move(self->second));
        workers_.erase(self);
        break;
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      --idle_;
      lock.unlock();
      job();
      lock.lock();
      ++idle_;
    }
    --idle_;
  }

  const size_t base_;
  const size_t max_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> workers_;
  std::vector<std::thread> finished_;
  size_t idle_ = 0;
  bool stopped_ = false;
};

// What the JSON library says, without its internal prefix, kept short: the
// text may quote the caller's input.
std::string jsonErrorText(const Json::exception& e) {
  if (dynamic_cast<const Json::out_of_range*>(&e)) return "a number is out of range";
  std::string text = e.what();
  if (text.rfind("[json.exception.", 0) == 0) {
    if (const auto close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
  }
  constexpr size_t kMax = 200;
  if (text.size() > kMax) text = text.substr(0, kMax) + "...";
  return text;
}

}  // namespace

const char* const kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'self'; frame-ancestors 'self'";

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return limit + 1;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

std::string randomToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("cannot draw random bytes for the access token");
  return text::toHex(bytes, sizeof bytes);
}

void checkFixedToken(const std::string& token) {
  // A short fixed token could be guessed by any local process or page.
  if (token.size() < kMinTokenLength) {
    throw std::invalid_argument("TRADEVANE_TOKEN must be at least " + std::to_string(kMinTokenLength) +
                                " characters long (it has " + std::to_string(token.size()) + ")");
  }
  // The token goes into the launch address as it is: only characters that
  // need no escaping there, so that no blank, line break or '&' can change
  // the address or the line that prints it.
  const auto addressSafe = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  };
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (!addressSafe(token[i])) {
      throw std::invalid_argument("TRADEVANE_TOKEN may hold only letters A-Z and a-z, digits and - . _ ~ "
                                  "(it goes into the program's address); character " + std::to_string(i + 1) +
                                  " is not one of them");
    }
  }
  // "aaaa...": long but trivially guessed.
  const std::size_t distinct = std::set<char>(token.begin(), token.end()).size();
  if (distinct < kMinTokenDistinct) {
    throw std::invalid_argument("TRADEVANE_TOKEN must use at least " + std::to_string(kMinTokenDistinct) +
                                " different characters (it uses " + std::to_string(distinct) + ")");
  }
}

std::string tokenFromEnvironment() {
  if (const char* fixed = std::getenv("TRADEVANE_TOKEN"); fixed && *fixed) {
    const std::string token = fixed;
    checkFixedToken(token);
    return token;
  }
  return randomToken();
}

bool secretsEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct Server::Impl {
  // The library's server with connections served by this program's loop:
  // deadlines per request phase, and idle connections that give way.
  class Http final : public httplib::Server {
   public:
    explicit Http(Impl& owner) : owner_(owner) {}

    // The library listens with a backlog of a handful: a burst of
    // connections (a page and its assets, or many clients at once) would
    // have some dropped and retried only a second later.
    void widenBacklog() {
      const socket_t sock = svr_sock_;
      if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
    }

   private:
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

    bool process_and_close_socket(socket_t sock) override {
      const ServerConfig& config = owner_.config;
      ConnectionStream stream(sock, {config.headTimeout, config.bodyTimeout, config.writeTimeout},
                              [this] { return stopping(); });
      tConnection = &stream;
      bool ok = false;
      const auto idleLimit = std::chrono::seconds(keep_alive_timeout_sec_);
      for (size_t served = 0; served < keep_alive_max_count_; ++served) {
        // Waiting for the next request: give up when the client stays quiet,
        // when the server stops, or when another connection needs this worker.
        const auto quietSince = Clock::now();
        if (!stream.buffered() && !waitFor(sock, POLLIN, quietSince + idleLimit, [&] {
              return stopping() || (owner_.crowded() && Clock::now() - quietSince >= kQuietGrace);
            })) {
          break;
        }
        stream.beginRequest();
        bool closed = false;
        const bool last = served + 1 == keep_alive_max_count_ || owner_.crowded();
        ok = process_request(stream, last, closed, [&stream](httplib::Request& req) {
          stream.headDone(req.get_header_value<uint64_t>("Content-Length"),
                          text::lowerAscii(req.get_header_value("Transfer-Encoding")) == "chunked");
        });
        // After a failed read or write, or with a body left unread (a refused
        // request), the stream is out of step with the client: whatever
        // follows is not a request.
        if (!ok || closed || last || stream.failed() || stream.bodyPending()) break;
      }
      tConnection = nullptr;
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return ok;
    }

    Impl& owner_;
  };

  const Router& router;
  ServerConfig config;
  Http http{*this};
  std::atomic<WorkerPool*> pool{nullptr};
  int port = 0;
  std::mutex sessionsMutex;
  std::set<std::string> sessions;

  Impl(const Router& r, ServerConfig c) : router(r), config(std::move(c)) {}

  bool crowded() const {
    const WorkerPool* workers = pool.load();
    return workers && workers->crowded();
  }

  // Cookies ignore ports: each server names its own cookie after its port so
  // two instances never overwrite each other's session.
  std::string cookieName() const { return "tradevane_session_" + std::to_string(port); }

  bool allowedHost(const std::string& host) const {
    const std::string value = text::lowerAscii(host);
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
    if (header.size() <= kPrefix.size() || text::lowerAscii(header.substr(0, kPrefix.size())) != "bearer ") return false;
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
    const std::string encoding = text::lowerAscii(req.get_header_value("Content-Encoding"));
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
      if (req.get_header_value("Origin") != "http://" + text::lowerAscii(host)) {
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
    if (tConnection) tConnection->bodyConsumed();
    const std::string command = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    Json args = Json::object();
    if (body.find_first_not_of(" \t\r\n") != std::string::npos) {
      // The parser's own recursion (and every copy of the result) would run
      // out of stack long before the body limit: refused before parsing.
      if (jsonNestingDepth(body, config.maxJsonDepth) > config.maxJsonDepth) {
        answerError(req, res, 400,
                    "invalid JSON in request body: nested deeper than " + std::to_string(config.maxJsonDepth) + " levels");
        return;
      }
      try {
        args = Json::parse(body);
      } catch (const Json::exception& e) {
        answerError(req, res, 400, "invalid JSON in request body: " + jsonErrorText(e));
        return;
      }
      if (!args.is_object()) {
        answerError(req, res, 400, "the arguments must be a JSON object");
        return;
      }
    }
    // Long work (a slow query) may stop once the client has gone.
    std::optional<ipc::CallScope> scope;
    if (tConnection) scope.emplace([sock = tConnection->socket()] { return peerGone(sock); });
    try {
      auto text = std::make_shared<std::string>(router.callText(command, args));
      res.status = 200;
      // Answers are sent as they are: on loopback compressing them gains
      // nothing, and Brotli at its default quality took ~27 ms for a 12 KB
      // answer, which every search of the counter would wait for. A sized
      // provider keeps the library from compressing.
      res.set_content_provider(text->size(), "application/json",
                               [text](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(text->data() + offset, length);
                               });
    } catch (const CommandError& e) {
      answerError(req, res, e.status(), e.what());
    } catch (const std::exception& e) {
      answerError(req, res, 500, e.what());
    } catch (...) {
      answerError(req, res, 500, "unknown error");
    }
  }

  void setUp() {
    http.new_task_queue = [this] {
      auto* workers = new WorkerPool(config.workerThreads, config.maxConnections);
      pool = workers;
      return workers;
    };
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Content-Security-Policy", kContentSecurityPolicy},
                              {"Referrer-Policy", "no-referrer"}});
    http.set_payload_max_length(config.maxBodyBytes);
    http.set_keep_alive_timeout(5);
    // An answer goes out as a head and a body in two writes; under Nagle's rule
    // the body would wait for the browser's delayed acknowledgement of the
    // head (about 40 ms), which the counter would feel on every search.
    http.set_tcp_nodelay(true);
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
    http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { servePage(req, res); });
    http.Post("/ipc/([^/]+)", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      serveCommand(req, res, reader);
    });
    http.Post(".*", [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
      answerError(req, res, 404, "command path must be /ipc/<command>");
    });
    // A client told to keep the connection would send its next request after
    // the unread body, which would then be taken for that request.
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
      if (tConnection && tConnection->bodyPending() && res.get_header_value("Connection") != "close") {
        res.set_header("Connection", "close");
      }
    });
    // Answers the library makes on its own (400, 413, ...) get a body in our shape.
    http.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (tConnection && tConnection->timedOut() && res.status == 400) res.status = 408;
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
  impl_->http.widenBacklog();
  port_ = bound;
  impl_->port = bound;
  return bound;
}

void Server::run() {
  if (port_ == 0) throw std::logic_error("Server::run before bind");
  impl_->http.listen_after_bind();
  impl_->pool = nullptr;  // the library has deleted it
}

void Server::start() {
  if (port_ == 0) throw std::logic_error("Server::start before bind");
  thread_ = std::thread([this] {
    impl_->http.listen_after_bind();
    impl_->pool = nullptr;  // the library has deleted it
  });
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
