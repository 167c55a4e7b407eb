// Test helper: waits for a top-level X11 window with the given title, reports
// what it sees, and asks it to close the way a window manager's close button
// does (WM_DELETE_WINDOW).
//   tradevane_window_probe <title> <timeout-ms>
// Prints "found <width>x<height> resizable=<yes|no>" and exits 0 when the
// window was found and asked to close; exits 1 when it never appeared.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "x11_windows.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tradevane_window_probe <title> <timeout-ms>\n");
    return 2;
  }
  const std::string title = argv[1];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open display\n");
    return 2;
  }
  XSetErrorHandler(probe::ignoreVanishedWindows);
  Window window = 0;
  XWindowAttributes attributes{};
  while (std::chrono::steady_clock::now() < deadline) {
    window = probe::findWindow(display, DefaultRootWindow(display), title);
    if (window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) break;
    window = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!window) {
    std::printf("not found\n");
    return 1;
  }
  // Give the program a moment to settle its size hints before reading them.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  XGetWindowAttributes(display, window, &attributes);
  XSizeHints hints{};
  long supplied = 0;
  bool resizable = true;
  if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PMinSize) && (hints.flags & PMaxSize)) {
    resizable = !(hints.min_width == hints.max_width && hints.min_height == hints.max_height);
  }
  std::printf("found %dx%d resizable=%s\n", attributes.width, attributes.height, resizable ? "yes" : "no");
  std::fflush(stdout);

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}
