#pragma once
// The failure policy of the sales and admin commands: failures of the program
// (a 5xx, or anything that is not a CommandError) are written to the
// diagnostic log with the operation's prefix before the router answers them;
// the caller's mistakes (4xx) are only answered.
#include <exception>
#include <iostream>

#include "ipc/router.h"

namespace tradevane::ipc {

template <class F>
Json logged(const char* prefix, F&& run) {
  try {
    return run();
  } catch (const CommandError& e) {
    if (e.status() >= 500) std::cerr << prefix << " " << e.what() << std::endl;
    throw;
  } catch (const std::exception& e) {
    std::cerr << prefix << " " << e.what() << std::endl;
    throw;
  }
}

}  // namespace tradevane::ipc
