#pragma once
// The status and text a failing command answers with, as the server would
// send them: a CommandError keeps its status, anything else is a 500. {0, ""}
// when the command succeeded.
#include <exception>
#include <string>
#include <utility>

#include "ipc/router.h"

namespace tradevane::test {

inline std::pair<int, std::string> failureOf(const ipc::Router& router, const std::string& name,
                                             const ipc::Json& args) {
  try {
    router.call(name, args);
  } catch (const ipc::CommandError& e) {
    return {e.status(), e.what()};
  } catch (const std::exception& e) {
    return {500, e.what()};
  }
  return {0, ""};
}

}  // namespace tradevane::test
