/*
 * Opens a connection or a device file and pushes bytes into it, using non-blocking descriptors and
 * poll so that waiting ends at a steady-clock deadline. The network route runs through validHost,
 * resolve and connectWithin, which hands back a connected socket; the device route runs through
 * deviceProblem and open. Both then share writeAll. Failures leave as PrinterError, and Fd closes
 * the descriptor on the way out.
 */
#include "core/devices/printer_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tradevane::devices {
namespace {

using Clock = std::chrono::steady_clock;

std::string seconds(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Sole owner of a descriptor: it is closed on return and on a throw alike, unless release() hands
// it to the caller and leaves -1 behind.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Never negative, because poll takes a negative timeout as "wait for ever". Once the deadline has
// passed the result is 0, which makes poll check once and return.
int remainingMs(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is writable; false when the time is up.
bool waitWritable(int fd, Clock::time_point until) {
  // A signal restarts the wait with the time that is left, so interruptions do not extend the
  // deadline. An error or hang-up on fd also counts as ready; the caller's next call on it reports
  // the cause.
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, remainingMs(until));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Name resolution has no time limit of its own (a missing DNS server can
// take half a minute): it runs on a thread of its own that is left behind
// when the limit passes.
using Address = std::pair<sockaddr_storage, socklen_t>;

std::vector<Address> resolve(const std::string& host, int port, Clock::time_point until) {
  struct Lookup {
    std::promise<std::pair<int, std::vector<Address>>> done;
  };
  // Shared with the thread, which also copies host and port: after a timeout this function is
  // gone, yet the thread can still store its late answer. A future taken from a promise does not
  // block when destroyed, unlike one from std::async.
  auto lookup = std::make_shared<Lookup>();
  auto answer = lookup->done.get_future();
  std::thread([lookup, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::vector<Address> addresses;
    for (addrinfo* a = found; rc == 0 && a; a = a->ai_next) {
      sockaddr_storage storage{};
      std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
      addresses.emplace_back(storage, a->ai_addrlen);
    }
    if (found) ::freeaddrinfo(found);
    lookup->done.set_value({rc, std::move(addresses)});
  }).detach();
  if (answer.wait_until(until) != std::future_status::ready) {
    throw PrinterError("the printer's name " + host + " could not be looked up in time");
  }
  auto [rc, addresses] = answer.get();
  if (rc != 0 || addresses.empty()) throw PrinterError("no printer named " + host + " was found on the network");
  return addresses;
}

// Returns a connected, non-blocking socket that the caller must close. One deadline covers the
// lookup and the attempts on all addresses together, so a name with several addresses gets no
// extra time. If none connects, the error thrown carries the latest reason recorded.
int connectWithin(const std::string& host, int port, std::chrono::milliseconds limit) {
  const std::string where = host + ":" + std::to_string(port);
  if (!validHost(host)) throw PrinterError("\"" + host + "\" is not a printer's host name or address");
  if (port < 1 || port > 65535) throw PrinterError("the port must be from 1 to 65535");
  const auto until = Clock::now() + limit;
  std::string reason = "the printer at " + where + " did not answer within " + seconds(limit);
  for (Address& a : resolve(host, port, until)) {
    auto* address = reinterpret_cast<sockaddr*>(&a.first);
    Fd fd(::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) continue;
    if (::connect(fd.get(), address, a.second) == 0) return fd.release();
    // EINPROGRESS is the normal answer of a non-blocking connect. Another error concerns this
    // address only, so the next one is tried.
    if (errno != EINPROGRESS) {
      reason = "the printer at " + where + " refused the connection (" + std::strerror(errno) + ")";
      continue;
    }
    // The shared deadline is used up, so further addresses would have no time either.
    if (!waitWritable(fd.get(), until)) {
      reason = "the printer at " + where + " did not answer within " + seconds(limit);
      break;
    }
    // Writable means only that the attempt has ended, not that it succeeded; SO_ERROR holds the
    // outcome, with 0 for connected.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
    if (error == 0) return fd.release();
    reason = error == ECONNREFUSED ? "the printer at " + where + " refused the connection (is it on?)"
                                   : "the printer at " + where + " could not be reached (" + std::strerror(error) + ")";
  }
  throw PrinterError(reason);
}

// Writes all of bytes to a non-blocking fd before `until`.
void writeAll(int fd, std::string_view bytes, Clock::time_point until, const std::string& what,
              std::chrono::milliseconds limit) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A call may take only part: if 2000 of 5000 bytes go, the next starts at offset 2000 with
    // 3000 left. MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE
    // that could end the program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // Device files arrive here too, and send works only on sockets, so they are written with write
    // instead. A full buffer or an interruption falls through to the wait below.
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(fd, bytes.data() + sent, bytes.size() - sent);
      if (w > 0) {
        sent += static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) {
        throw PrinterError(what + " stopped taking the receipt (" + std::strerror(errno) + ")");
      }
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw PrinterError(what + " stopped taking the receipt (" + std::strerror(errno) + ")");
    }
    if (!waitWritable(fd, until)) throw PrinterError(what + " did not take the receipt within " + seconds(limit));
  }
}

}  // namespace

bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  const bool ipv6 = host.find(':') != std::string_view::npos;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || (ipv6 && c == ':');
    if (!ok) return false;
  }
  if (ipv6) {
    in6_addr address;
    return ::inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
  }
  return host.front() != '-' && host.front() != '.';
}

void probeNetwork(const std::string& host, int port, std::chrono::milliseconds limit) {
  Fd fd(connectWithin(host, port, limit));
}

void sendToNetwork(const std::string& host, int port, std::string_view bytes, std::chrono::milliseconds limit) {
  Fd fd(connectWithin(host, port, limit));
  writeAll(fd.get(), bytes, Clock::now() + limit, "the printer at " + host + ":" + std::to_string(port), limit);
  // Nothing more comes: the printer may print what it has.
  ::shutdown(fd.get(), SHUT_WR);
}

// The answer is a phrase without a full stop, because callers put it inside their own sentences.
// The device is only inspected here, not opened.
std::string deviceProblem(const std::string& path) {
  if (path.empty() || path.front() != '/') return "the device must be a full path such as /dev/usb/lp0";
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return "there is no device " + path + " (is the printer plugged in and on?)";
  if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) return path + " is not a printer's device file";
  if (::access(path.c_str(), W_OK) != 0) {
    return "this program may not write to " + path + " (add the user to the group that owns it, often lp)";
  }
  return "";
}

void sendToDevice(const std::string& path, std::string_view bytes, std::chrono::milliseconds limit) {
  if (const std::string problem = deviceProblem(path); !problem.empty()) throw PrinterError(problem);
  const auto until = Clock::now() + limit;
  // Non-blocking: a printer that is off or out of paper makes a blocking
  // write wait for ever.
  Fd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    // A named pipe that nobody has open for reading also gives ENXIO when opened this way.
    if (errno == ENXIO || errno == ENODEV) throw PrinterError("the printer at " + path + " is not connected");
    throw PrinterError("the printer at " + path + " could not be opened (" + std::strerror(errno) + ")");
  }
  // Checks the file that was actually opened, since the path could have come to name another one
  // after deviceProblem looked at it.
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))) {
    throw PrinterError(path + " is not a printer's device file");
  }
  writeAll(fd.get(), bytes, until, "the printer at " + path, limit);
}

}  // namespace tradevane::devices
