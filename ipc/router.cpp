/*
 * Keeps a table of named commands behind one mutex and runs them on request. A name maps to either
 * a JSON handler or a text handler; a call copies the entry out under the lock and runs it with
 * the lock released. The free functions at the end let handlers read their arguments and turn a
 * bad one into a 400.
 */
#include "ipc/router.h"

namespace tradevane::ipc {

// Registering a name again replaces the earlier handler, of either kind.
void Router::add(const std::string& name, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[name] = Entry{std::move(handler), nullptr};
}

void Router::addText(const std::string& name, TextHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[name] = Entry{nullptr, std::move(handler)};
}

bool Router::has(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return handlers_.count(name) != 0;
}

std::vector<std::string> Router::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(handlers_.size());
  for (const auto& entry : handlers_) out.push_back(entry.first);
  return out;
}

// Returns a copy, so a slow handler holds up no other command and may call the router itself.
Router::Entry Router::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = handlers_.find(name);
  if (it == handlers_.end()) throw CommandError(404, "command " + name + " not found");
  return it->second;
}

Json Router::call(const std::string& name, const Json& args) const {
  const Entry entry = find(name);
  if (entry.text) return Json::parse(entry.text(args));
  return entry.json(args);
}

std::string Router::callText(const std::string& name, const Json& args) const {
  const Entry entry = find(name);
  if (entry.text) return entry.text(args);
  return entry.json(args).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A null value counts as present. The result refers into args, which must outlive it.
const Json& requireArg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name)) {
    throw CommandError(400, std::string("missing argument: ") + name);
  }
  return args.at(name);
}

std::string stringArg(const Json& args, const char* name) {
  const Json& value = requireArg(args, name);
  if (!value.is_string()) throw CommandError(400, std::string("argument ") + name + " must be a string");
  return value.get<std::string>();
}

// Null counts as missing here, but a value of another type still throws 400.
std::string stringArg(const Json& args, const char* name, const std::string& fallback) {
  if (!args.is_object() || !args.contains(name) || args.at(name).is_null()) return fallback;
  return stringArg(args, name);
}

}  // namespace tradevane::ipc
