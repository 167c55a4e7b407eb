// Test helper: waits for a top-level X11 window with the given title and works
// it the way a person would, through the XTest extension (real pointer and
// keyboard events, so the toolkit treats them as the user's own).
//   tradevane_dialog_probe <title> <timeout-ms> [action...]
// Actions, in order:
//   click=X,Y     press and release the left button at X,Y inside the window
//                 (a negative X or Y counts from the right or bottom edge)
//   key=NAME      press and release a key (an X keysym name: Return, Escape, Tab)
//   wait=MS       pause
//   shot=FILE     save the whole screen as a binary PPM
//   close         ask the window to close as a window manager's close button does
// Prints "found <width>x<height>" when the window appears and, after the
// actions, "open" or "gone"; exits 0, or 1 when the window never appeared.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "x11_windows.h"

namespace {

// Windows come and go while a dialog opens; a dialog being built may also
// answer a property read with BadMatch. Neither is the window sought.
int ignoreVanishedWindows(Display*, XErrorEvent* error) {
  return probe::isVanishedWindowError(error) || error->error_code == BadMatch ? 0 : probe::failOnXError(error);
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool saveScreen(Display* display, const char* file) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  FILE* out = std::fopen(file, "wb");
  if (!out) {
    XDestroyImage(image);
    return false;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", attributes.width, attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
      std::fwrite(rgb, 1, 3, out);
    }
  }
  std::fclose(out);
  XDestroyImage(image);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tradevane_dialog_probe <title> <timeout-ms> [action...]\n");
    return 2;
  }
  const std::string title = argv[1];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open display\n");
    return 2;
  }
  XSetErrorHandler(ignoreVanishedWindows);
  int eventBase, errorBase, major, minor;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    std::fprintf(stderr, "the X server has no XTest extension\n");
    return 2;
  }

  Window window = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    window = probe::findWindow(display, DefaultRootWindow(display), title);
    if (viewable(display, window)) break;
    window = 0;
    sleepMs(100);
  }
  if (!window) {
    std::printf("not found\n");
    return 1;
  }
  // Let the dialog finish its first layout before anything is pressed.
  sleepMs(1500);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  std::printf("found %dx%d\n", attributes.width, attributes.height);
  std::fflush(stdout);

  for (int i = 3; i < argc; ++i) {
    const std::string action = argv[i];
    const auto value = action.substr(action.find('=') + 1);
    if (action.rfind("click=", 0) == 0) {
      int x = 0;
      int y = 0;
      std::sscanf(value.c_str(), "%d,%d", &x, &y);
      XGetWindowAttributes(display, window, &attributes);
      if (x < 0) x += attributes.width;
      if (y < 0) y += attributes.height;
      int rootX = 0;
      int rootY = 0;
      Window child;
      XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
      XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
    } else if (action.rfind("key=", 0) == 0) {
      const KeySym symbol = XStringToKeysym(value.c_str());
      const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
      if (code == 0) {
        std::fprintf(stderr, "unknown key %s\n", value.c_str());
        return 2;
      }
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
    } else if (action.rfind("wait=", 0) == 0) {
      XSync(display, False);
      sleepMs(std::atoi(value.c_str()));
    } else if (action.rfind("shot=", 0) == 0) {
      XSync(display, False);
      if (!saveScreen(display, value.c_str())) std::fprintf(stderr, "cannot save the screen to %s\n", value.c_str());
    } else if (action == "close") {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &event);
    } else {
      std::fprintf(stderr, "unknown action %s\n", action.c_str());
      return 2;
    }
    XSync(display, False);
  }
  // A closed dialog is unmapped or destroyed within moments.
  bool open = true;
  for (int i = 0; i < 30 && open; ++i) {
    sleepMs(100);
    open = viewable(display, probe::findWindow(display, DefaultRootWindow(display), title));
  }
  std::printf("%s\n", open ? "open" : "gone");
  XCloseDisplay(display);
  return 0;
}
