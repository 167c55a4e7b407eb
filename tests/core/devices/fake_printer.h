#pragma once
// A receipt printer on the loopback interface, for the tests: it takes
// connections and keeps the bytes of each one, as a network printer's raw
// port does. A "silent" one never answers: its one place in the queue is
// taken, so further connections hang as they do to a printer that is off.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tradevane::test {

class FakePrinter {
 public:
  enum class Mode { Printing, Silent, Refusing };

  explicit FakePrinter(Mode mode = Mode::Printing) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Refusing: bound but not listening, so a connection is refused.
    if (mode == Mode::Refusing) return;
    ::listen(fd_, mode == Mode::Silent ? 0 : 8);
    if (mode == Mode::Silent) {
      filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
      ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
      return;
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~FakePrinter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (filler_ >= 0) ::close(filler_);
    ::close(fd_);
  }

  int port() const { return port_; }

  // The bytes of the next connection, once its sender has closed it; none
  // within `limit`.
  std::optional<std::string> next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [this] { return !received_.empty(); })) return std::nullopt;
    std::string bytes = std::move(received_.front());
    received_.pop_front();
    return bytes;
  }

  // Connections taken so far.
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      std::string bytes;
      char buffer[4096];
      for (;;) {
        pollfd c{client, POLLIN, 0};
        if (::poll(&c, 1, 50) == 0) {
          if (stop_) break;
          continue;
        }
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(client);
      {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(bytes));
      }
      arrived_.notify_all();
    }
  }

  int fd_ = -1;
  int filler_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> received_;
};

// What a receipt printer prints of the bytes: the text of each line, its
// commands taken out. Knows the commands the program writes.
inline std::vector<std::string> printedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B && i + 1 < bytes.size()) {
      const char op = bytes[i + 1];
      i += op == '@' ? 2 : op == 'p' ? 5 : 3;
    } else if (c == 0x1D && i + 1 < bytes.size()) {
      const char op = bytes[i + 1];
      if (op == 'k' && i + 3 < bytes.size()) {
        i += 4 + static_cast<unsigned char>(bytes[i + 3]);
      } else {
        i += op == 'V' ? 4 : 3;
      }
    } else if (c == 0x0A) {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += bytes[i++];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace tradevane::test
