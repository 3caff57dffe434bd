// A panel for the end-to-end tests: a dock window along one edge of the X screen that reserves
// its strip (_NET_WM_STRUT_PARTIAL), as a desktop's panel does, so that a window manager leaves
// the rest of the screen as the work area. It prints its window id once mapped and stays until
// it is ended.
// Usage: xdock top|bottom|left|right THICKNESS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
  const std::string edge = argc == 3 ? argv[1] : "";
  const long thickness = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if ((edge != "top" && edge != "bottom" && edge != "left" && edge != "right") || thickness <= 0) {
    std::fprintf(stderr, "usage: xdock top|bottom|left|right THICKNESS\n");
    return 64;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xdock: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const long width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  // The strip, and the strut: left, right, top, bottom, then for each edge where it starts
  // and ends along it.
  long x = 0, y = 0, w = width, h = height;
  long strut[12] = {};
  if (edge == "top") {
    h = thickness;
    strut[2] = thickness, strut[8] = 0, strut[9] = width - 1;
  } else if (edge == "bottom") {
    y = height - thickness, h = thickness;
    strut[3] = thickness, strut[10] = 0, strut[11] = width - 1;
  } else if (edge == "left") {
    w = thickness;
    strut[0] = thickness, strut[4] = 0, strut[5] = height - 1;
  } else {
    x = width - thickness, w = thickness;
    strut[1] = thickness, strut[6] = 0, strut[7] = height - 1;
  }
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), int(x), int(y),
                                            unsigned(w), unsigned(h), 0, 0, 0x404040);
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut),
                  12);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
  // Where it asks to be, or a manager places it as it places any window.
  XSizeHints place{};
  place.flags = USPosition | PPosition | PSize;
  place.x = int(x), place.y = int(y), place.width = int(w), place.height = int(h);
  XSetWMNormalHints(display, window, &place);
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  for (XEvent event;;) XNextEvent(display, &event);
}
