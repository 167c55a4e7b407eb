#pragma once
// The main window: GTK 3 with a WebKitGTK 4.1 web view on the loopback URL.
// Built into the window module only; the program reaches it through
// host/window_module.h.
#include <string_view>

#include "host/window_module.h"

namespace tradevane::host {

// Creates the window, loads url and runs the loop until the window is closed.
// icon holds the bytes of an image file (empty: no icon). Throws
// std::runtime_error when the loop cannot start.
// printers (may be null) can list the desktop's printers while the loop runs.
void runGtkWindow(const WindowRecord& record, const std::string& url, std::string_view icon,
                  devices::SystemPrinters* printers = nullptr);

}  // namespace tradevane::host
