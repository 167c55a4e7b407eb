#include "host/window_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tradevane::host {

namespace {

// The module is looked up beside the running program, never on the library
// path: what runs must be what was built with it.
std::filesystem::path modulePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the program's folder: " + ec.message());
  return self.parent_path() / kWindowModuleFile;
}

WindowEntry loadEntry() {
  const std::filesystem::path path = modulePath();
  // Never closed: GTK registers types and threads that cannot be unloaded.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    throw std::runtime_error(std::string("cannot load the window module: ") + (why ? why : path.string()));
  }
  auto entry = reinterpret_cast<WindowEntry>(::dlsym(module, kWindowModuleEntry));
  if (!entry) throw std::runtime_error("the window module " + path.string() + " has no " + kWindowModuleEntry);
  return entry;
}

}  // namespace

bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name); value && *value) return true;
  }
  return false;
}

void runWindow(const WindowRecord& record, const std::string& url, PageSet pages, devices::SystemPrinters* printers) {
  std::string icon;
  for (const PageFile& page : pages) {
    if (page.path != "/icon.ico") continue;
    icon = decompressPage(page);
    break;
  }
  const WindowEntry entry = loadEntry();
  std::string error;
  WindowCall call;
  call.record = &record;
  call.url = url.c_str();
  call.icon = icon.empty() ? nullptr : icon.data();
  call.iconSize = icon.size();
  call.error = &error;
  call.printers = printers;
  if (!entry(&call)) throw std::runtime_error(error.empty() ? "the window could not run" : error);
}

}  // namespace tradevane::host
