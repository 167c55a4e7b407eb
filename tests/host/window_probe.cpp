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

namespace {

// Windows come and go while the program starts: one may vanish between the
// tree walk and the property read. Xlib's default handler would exit the
// probe on that BadWindow; such a window simply is not the one sought.
int ignoreVanishedWindows(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  char text[256];
  XGetErrorText(error->display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s\n", text);
  std::exit(2);
}

std::string windowTitle(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count;
  unsigned long after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

Window findWindow(Display* display, Window root, const std::string& title) {
  Window parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    if (windowTitle(display, children[i]) == title) {
      found = children[i];
    } else {
      found = findWindow(display, children[i], title);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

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
  XSetErrorHandler(ignoreVanishedWindows);
  Window window = 0;
  XWindowAttributes attributes{};
  while (std::chrono::steady_clock::now() < deadline) {
    window = findWindow(display, DefaultRootWindow(display), title);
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
