#pragma once
// What the X11 probes of the window tests share: finding a top-level window
// by its title while other windows come and go.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace probe {

// A window may vanish between the tree walk and the property read; Xlib's
// default handler would then exit the probe. Such a window simply is not the
// one sought. Any other X error ends the probe with 2.
inline bool isVanishedWindowError(const XErrorEvent* error) {
  return error->error_code == BadWindow || error->error_code == BadDrawable;
}

inline int failOnXError(XErrorEvent* error) {
  char text[256];
  XGetErrorText(error->display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s\n", text);
  std::exit(2);
}

inline int ignoreVanishedWindows(Display*, XErrorEvent* error) {
  return isVanishedWindowError(error) ? 0 : failOnXError(error);
}

inline std::string windowTitle(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count;
  unsigned long after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

inline Window findWindow(Display* display, Window root, const std::string& title) {
  Window parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    found = windowTitle(display, children[i]) == title ? children[i] : findWindow(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace probe
