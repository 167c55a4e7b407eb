#pragma once
// The main window: GTK 3 with a WebKitGTK 4.1 web view on the loopback URL.
#include <string>

#include "host/assets.h"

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

// Creates the window, loads url and runs the loop until the window is closed.
// Throws std::runtime_error when the loop cannot start.
void runWindow(const WindowRecord& record, const std::string& url, PageSet pages);

}  // namespace tradevane::host
