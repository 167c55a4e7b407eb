#pragma once
// What a command may ask about the call it serves, without knowing the
// transport: whether the caller is still there. The server installs a check
// for the length of each call on the worker's thread; tests and the command
// line install none, and then the caller never counts as gone.
#include <functional>
#include <utility>

namespace tradevane::ipc {

namespace detail {
inline thread_local const std::function<bool()>* currentCallerGone = nullptr;
}

// Installs `gone` for the calls made on this thread while the scope lives.
class CallScope {
 public:
  explicit CallScope(std::function<bool()> gone) : gone_(std::move(gone)), previous_(detail::currentCallerGone) {
    detail::currentCallerGone = &gone_;
  }
  ~CallScope() { detail::currentCallerGone = previous_; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  std::function<bool()> gone_;
  const std::function<bool()>* previous_;
};

// True once the caller of the command running on this thread has gone away
// (for instance closed its connection); long work may stop then.
inline bool callerGone() {
  const auto* gone = detail::currentCallerGone;
  return gone && *gone && (*gone)();
}

}  // namespace tradevane::ipc
