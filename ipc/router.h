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
// A handler that writes its answer as JSON text itself (a long list whose
// tree would cost more to build than the rows to read).
using TextHandler = std::function<std::string(const Json& args)>;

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
  void addText(const std::string& name, TextHandler handler);
  bool has(const std::string& name) const;
  // Every registered name, sorted.
  std::vector<std::string> names() const;
  // Runs a command. Throws CommandError(404, "command <name> not found") for an
  // unknown one; any std::exception from the handler propagates unchanged.
  // A text handler's answer is parsed.
  Json call(const std::string& name, const Json& args) const;
  // The answer as the wire carries it: a text handler's as written, any
  // other's dumped (invalid UTF-8 replaced).
  std::string callText(const std::string& name, const Json& args) const;

 private:
  struct Entry {
    Handler json;
    TextHandler text;
  };
  Entry find(const std::string& name) const;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> handlers_;
};

// Argument helpers for handlers: a missing or mistyped argument is a 400 with
// a clear text, never a crash.
const Json& requireArg(const Json& args, const char* name);
std::string stringArg(const Json& args, const char* name);
std::string stringArg(const Json& args, const char* name, const std::string& fallback);

}  // namespace tradevane::ipc
