// Asks the window manager to maximise a window, or to restore it, as a desktop's title bar
// would: a _NET_WM_STATE message to the root window.
// Usage: maximise WINDOW [off]
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "off")) {
    std::fprintf(stderr, "usage: maximise WINDOW [off]\n");
    return 64;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "maximise: cannot open the display\n");
    return 1;
  }
  constexpr long kRemove = 0, kAdd = 1, kFromApplication = 1;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(argv[1], nullptr, 0);
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = argc == 3 ? kRemove : kAdd;
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = kFromApplication;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XCloseDisplay(display);  // flushes the request
  return 0;
}
