#pragma once
// The main window, as the rest of the program sees it. GTK and WebKitGTK live
// in a separate module (tradevane_window.so next to the program) that is
// opened only when a window is really shown: linking them into the program
// would make the loader map about 170 libraries on every start, which is most
// of the start-up time of --serve and of every sub-command.
#include <cstddef>
#include <string>

#include "host/assets.h"

namespace tradevane::devices {
class SystemPrinters;
}

namespace tradevane::host {

struct WindowRecord {
  std::string label = "main";
  std::string title;
  int width = 800;  // used when the window is not maximised
  int height = 600;
  bool maximized = true;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
};

// True when a display server is named in the environment.
bool displayAvailable();

// Loads the window module, creates the window, loads url and runs the loop
// until the window is closed. Throws std::runtime_error when the module is
// missing or the loop cannot start. printers (may be null) is given the
// window's way of listing the desktop's printers while the window runs.
void runWindow(const WindowRecord& record, const std::string& url, PageSet pages,
               devices::SystemPrinters* printers = nullptr);

// --- Between the program and the module ------------------------------------

inline constexpr const char* kWindowModuleFile = "tradevane_window.so";
inline constexpr const char* kWindowModuleEntry = "tradevane_window_run";
// Raised whenever WindowCall or WindowRecord change shape, so a module left
// over from another build is refused instead of misread.
inline constexpr int kWindowModuleAbi = 2;

struct WindowCall {
  int abi = kWindowModuleAbi;
  const WindowRecord* record = nullptr;
  const char* url = nullptr;
  const char* icon = nullptr;  // the decoded bytes of /icon.ico, or null
  std::size_t iconSize = 0;
  std::string* error = nullptr;  // filled when the entry answers false
  devices::SystemPrinters* printers = nullptr;  // attached while the window runs
};

// The module's one exported function: true when the window ran and closed.
using WindowEntry = bool (*)(const WindowCall* call);

}  // namespace tradevane::host
