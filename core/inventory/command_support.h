#pragma once
// How the catalogue and stock commands report: diagnostic lines to stderr
// with the operation's prefix, bad input as a 400 with its text, and the
// failures a screen only logs answered as {ok: false, error}.
#include <exception>
#include <iostream>
#include <string>

#include "core/inventory/catalog_service.h"
#include "ipc/router.h"

namespace tradevane::inventory::commands {

inline void logLine(const std::string& prefix, const std::string& message = {}) {
  std::cerr << (message.empty() ? prefix : prefix + " " + message) << std::endl;
}

// Rethrows the current exception in the form the router answers: bad input
// as a 400 with its text, anything else unchanged.
[[noreturn]] inline void raise() {
  try {
    throw;
  } catch (const InvalidInput& e) {
    throw ipc::CommandError(400, e.what());
  }
}

// A failure the screen is not told about: logged, answered as ok=false.
inline ipc::Json logged(const char* prefix, const std::exception& e) {
  logLine(prefix, e.what());
  return ipc::Json{{"ok", false}, {"error", e.what()}};
}

inline ipc::Json okJson(ipc::Json extra = ipc::Json::object()) {
  ipc::Json j = {{"ok", true}};
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}

}  // namespace tradevane::inventory::commands
