// Small X11 helper for the window tests:
//   xhelper grab WINDOW OUT.ppm [X Y W H]
//                                 writes the window's pixels, or those of a rectangle of it,
//                                 as a binary PPM
//   xhelper blank WINDOW W H [exact]
//                                 prints "X Y", the top-left corner of the topmost, then
//                                 leftmost, W x H area of the window that is all white; with
//                                 exact, only if the same picture has no white area a column
//                                 wider or a row taller
//   xhelper close WINDOW          asks the window to close, as a window manager's close button
//                                 does (a WM_DELETE_WINDOW client message)
//   xhelper wmsync [SECONDS]      returns once the window manager has handled every event
//                                 that came before: it asks the manager for the frame extents
//                                 of a window of its own and waits for the answer (10 s)
//   xhelper play WINDOW TRACE [PAUSE_US]
//                                 plays a trace ("down|move|up BUTTONS X Y" a line, in the
//                                 window's pixels) with XTest, as fast as the server takes it
//                                 or with a pause after each move; returns once the server has
//                                 handled it all, and fails on a line it cannot read
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The X error that the last request met, if any: said as a reason, not the end of the helper
// as Xlib's own handler would make it.
int last_error = 0;
int KeepError(Display*, XErrorEvent* event) {
  last_error = event->error_code;
  return 0;
}

// Whether the rectangle of the window lies on the screen, as XGetImage wants it to; where on
// the screen it begins, and the screen's size, in `at` and `screen`.
bool OnScreen(Display* display, Window window, const XWindowAttributes& attributes, XRectangle area,
              XPoint& at, XWindowAttributes& screen) {
  int x = 0, y = 0;
  Window child;
  if (!XGetWindowAttributes(display, attributes.root, &screen) ||
      !XTranslateCoordinates(display, window, attributes.root, area.x, area.y, &x, &y, &child)) {
    return false;
  }
  at = {static_cast<short>(x), static_cast<short>(y)};
  return x >= 0 && y >= 0 && x + area.width <= screen.width && y + area.height <= screen.height;
}

// The window's pixels in the rectangle, or all of them when `area` has no width; none, with the
// reason said, while the window is not shown or the rectangle not within it and on the screen.
// The server is held
// from the window's size read to its pixels read, so that no resize, move or unmap of the
// window's own or another client's can come between them: XGetImage of a rectangle that is no
// longer within the window, or of a window no longer mapped, is an error (BadMatch).
XImage* Pixels(Display* display, Window window, XRectangle area) {
  XGrabServer(display);
  XImage* image = nullptr;
  XWindowAttributes attributes, screen;
  XPoint at{};
  last_error = 0;
  XSetErrorHandler(KeepError);
  if (!XGetWindowAttributes(display, window, &attributes)) {
    std::fprintf(stderr, "xhelper: no window 0x%lx\n", window);
  } else if (attributes.map_state != IsViewable) {
    std::fprintf(stderr, "xhelper: the window is not shown (not viewable)\n");
  } else {
    if (area.width == 0) {
      area = {0, 0, static_cast<unsigned short>(attributes.width),
              static_cast<unsigned short>(attributes.height)};
    }
    if (area.x < 0 || area.y < 0 || area.x + area.width > attributes.width ||
        area.y + area.height > attributes.height) {
      std::fprintf(stderr, "xhelper: %dx%d+%d+%d is not within the window's %dx%d\n", area.width,
                   area.height, area.x, area.y, attributes.width, attributes.height);
    } else if (!OnScreen(display, window, attributes, area, at, screen)) {
      std::fprintf(stderr,
                   "xhelper: %dx%d+%d+%d of the window is not all on the screen (it is at %d,%d "
                   "of %dx%d)\n",
                   area.width, area.height, area.x, area.y, at.x, at.y, screen.width,
                   screen.height);
    } else {
      image =
          XGetImage(display, window, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
      if (!image) {
        std::fprintf(stderr, "xhelper: cannot read the window's pixels (X error %d)\n", last_error);
      }
    }
  }
  XUngrabServer(display);
  XSync(display, False);
  XSetErrorHandler(nullptr);
  return image;
}

int Grab(Display* display, Window window, const char* path, XRectangle area) {
  XImage* image = Pixels(display, window, area);
  if (!image) return 1;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  // Each channel's mask gives its place in the pixel; the visual is 8 bits a channel.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<unsigned char>((pixel >> shift) & mask);
  };
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {channel(pixel, image->red_mask),
                                    channel(pixel, image->green_mask),
                                    channel(pixel, image->blue_mask)};
      std::fwrite(rgb, 1, 3, out);
    }
  }
  XDestroyImage(image);
  return std::fclose(out) == 0 ? 0 : 1;
}

// The top-left corner of the topmost, then leftmost, all-white width x height area.
bool FindWhite(XImage* image, int width, int height, int& left, int& top) {
  const unsigned long white = image->red_mask | image->green_mask | image->blue_mask;
  const auto is_white = [&](int x, int y) { return (XGetPixel(image, x, y) & white) == white; };
  for (int y = 0; y + height <= image->height; ++y) {
    for (int x = 0, run = 0; x < image->width; ++x) {
      run = is_white(x, y) ? run + 1 : 0;
      if (run < width) continue;
      bool all = true;
      for (int row = y + 1; all && row < y + height; ++row) {
        for (int col = x - width + 1; all && col <= x; ++col) all = is_white(col, row);
      }
      if (all) {
        left = x - width + 1;
        top = y;
        return true;
      }
    }
  }
  return false;
}

int Blank(Display* display, Window window, int width, int height, bool exact) {
  XImage* image = Pixels(display, window, {});
  if (!image) return 1;
  int left = 0, top = 0, unused_x = 0, unused_y = 0;
  const char* fault = nullptr;
  if (!FindWhite(image, width, height, left, top)) {
    fault = "no white area of that size in the window";
  } else if (exact && FindWhite(image, width + 1, height, unused_x, unused_y)) {
    fault = "the white area is wider";
  } else if (exact && FindWhite(image, width, height + 1, unused_x, unused_y)) {
    fault = "the white area is taller";
  }
  XDestroyImage(image);
  if (fault) {
    std::fprintf(stderr, "xhelper: %dx%d: %s\n", width, height, fault);
    return 1;
  }
  std::printf("%d %d\n", left, top);
  return 0;
}

int Close(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  return 0;
}

// The manager reads its events in order, so its answer to a request sent now comes after it
// has handled everything before it: a button press it grabbed has been passed on by then.
int WmSync(Display* display, double seconds) {
  const Window root = DefaultRootWindow(display);
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, probe, PropertyChangeMask);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent request;
  std::memset(&request, 0, sizeof request);
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.window == probe &&
          event.xproperty.atom == extents) {
        XDestroyWindow(display, probe);
        return 0;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()));
  }
  std::fprintf(stderr,
               "xhelper: the window manager did not answer _NET_REQUEST_FRAME_EXTENTS within "
               "%g s\n",
               seconds);
  return 1;
}

// The X button of a trace's button mask, as xsession.sh plays it: 1 left, 2 right, 4 middle.
unsigned int XButton(int mask) { return mask == 1 ? 1 : mask == 2 ? 3 : 2; }

// Requests go out in batches: one flush a move would make the player, not the program, what
// limits the rate of a flood.
constexpr int kMovesPerFlush = 64;

int Play(Display* display, Window window, const char* path, long pause_us) {
  int xtest_event, xtest_error, major, minor;
  if (!XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) {
    std::fprintf(stderr, "xhelper: the X server has no XTest\n");
    return 1;
  }
  std::ifstream trace(path);
  if (!trace) {
    std::perror(path);
    return 1;
  }
  int origin_x = 0, origin_y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &origin_x, &origin_y,
                        &child);
  const int screen = DefaultScreen(display);
  std::string kind;
  int buttons = 0, x = 0, y = 0;
  for (long line = 1; trace >> kind >> buttons >> x >> y; ++line) {
    if (kind != "up") {
      XTestFakeMotionEvent(display, screen, origin_x + x, origin_y + y, CurrentTime);
    }
    if (kind == "down" || kind == "up") {
      XTestFakeButtonEvent(display, XButton(buttons), kind == "down", CurrentTime);
      // The press reaches the window before the moves that follow it.
      XSync(display, False);
    } else if (kind != "move") {
      std::fprintf(stderr, "xhelper: %s:%ld: unknown event %s\n", path, line, kind.c_str());
      return 1;
    }
    if (pause_us > 0) {
      XFlush(display);
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
    } else if (line % kMovesPerFlush == 0) {
      XFlush(display);
    }
  }
  if (!trace.eof()) {
    std::fprintf(stderr, "xhelper: %s: a line is not \"EVENT BUTTONS X Y\"\n", path);
    return 1;
  }
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool grab = command == "grab" && (argc == 4 || argc == 8);
  const bool blank =
      command == "blank" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "exact"));
  const bool close = command == "close" && argc == 3;
  const bool wmsync = command == "wmsync" && (argc == 2 || argc == 3);
  const bool play = command == "play" && (argc == 4 || argc == 5);
  if (!grab && !blank && !close && !wmsync && !play) {
    std::fprintf(
        stderr,
        "usage: xhelper grab WINDOW OUT.ppm [X Y W H] | xhelper blank WINDOW W H [exact] | "
        "xhelper close WINDOW | xhelper wmsync [SECONDS] | xhelper play WINDOW TRACE "
        "[PAUSE_US]\n");
    return 64;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xhelper: cannot open the display\n");
    return 1;
  }
  if (wmsync) {
    const int status = WmSync(display, argc == 3 ? std::strtod(argv[2], nullptr) : 10);
    XCloseDisplay(display);
    return status;
  }
  const Window window = std::strtoul(argv[2], nullptr, 0);
  const auto number = [&](int i) { return static_cast<int>(std::strtol(argv[i], nullptr, 10)); };
  int status = 0;
  if (grab) {
    XRectangle area{};
    if (argc == 8) {
      area = {static_cast<short>(number(4)), static_cast<short>(number(5)),
              static_cast<unsigned short>(number(6)), static_cast<unsigned short>(number(7))};
    }
    status = Grab(display, window, argv[3], area);
  } else if (play) {
    status = Play(display, window, argv[3], argc == 5 ? std::strtol(argv[4], nullptr, 10) : 0);
  } else if (blank) {
    status = Blank(display, window, number(3), number(4), argc == 6);
  } else {
    status = Close(display, window);
  }
  XCloseDisplay(display);
  return status;
}
