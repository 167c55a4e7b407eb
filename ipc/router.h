#pragma once
// The command router: maps "<service>.<operation>" to a handler taking the
// JSON object of named arguments and answering JSON. Default-deny: only
// registered commands run. Transport-agnostic (the HTTP server and tests use it).
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tradevane::ipc {

using Json = nlohmann::ordered_json;
using Handler = std::function<Json(const Json& args)>;

// An error whose message is shown to a person; `status` is the HTTP status the
// server answers with (400 for bad arguments, 404 for an unknown command,
// 500 for a failed operation).
class CommandError : public std::runtime_error {
 public:
  CommandError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class Router {
 public:
  void add(const std::string& name, Handler handler);
  bool has(const std::string& name) const;
  // Every registered name, sorted.
  std::vector<std::string> names() const;
  // Runs a command. Throws CommandError(404, "command <name> not found") for an
  // unknown one; any std::exception from the handler propagates unchanged.
  Json call(const std::string& name, const Json& args) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
};

// Argument helpers for handlers: a missing or mistyped argument is a 400 with
// a clear text, never a crash.
const Json& requireArg(const Json& args, const char* name);
std::string stringArg(const Json& args, const char* name);
std::string stringArg(const Json& args, const char* name, const std::string& fallback);

}  // namespace tradevane::ipc
