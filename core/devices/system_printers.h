#pragma once
// The printers of the desktop's print system, as the program's own window
// knows them. Only the window (GTK, in its own module) can list them and print
// to them; it attaches a lister while it runs. With no window (--serve, a
// browser) there is none, and the "system printer" kind is not available.
//
// Header only: the window module fills it from its side of the module
// boundary and calls nothing of the core's libraries.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tradevane::devices {

class SystemPrinters {
 public:
  // Lists the printers' names within the limit; throws std::runtime_error
  // when the print system does not answer in time.
  using Lister = std::function<std::vector<std::string>(std::chrono::milliseconds limit)>;

  void attach(Lister lister) {
    std::lock_guard lock(mutex_);
    lister_ = std::move(lister);
  }
  void detach() {
    std::lock_guard lock(mutex_);
    lister_ = nullptr;
  }
  bool available() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(lister_);
  }
  // Empty when no window is attached.
  std::vector<std::string> list(std::chrono::milliseconds limit) const {
    Lister lister;
    {
      std::lock_guard lock(mutex_);
      lister = lister_;
    }
    return lister ? lister(limit) : std::vector<std::string>{};
  }

 private:
  mutable std::mutex mutex_;
  Lister lister_;
};

}  // namespace tradevane::devices
