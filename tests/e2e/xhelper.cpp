// Small X11 helper for the window tests:
//   xhelper grab WINDOW OUT.ppm   writes the window's pixels as a binary PPM
//   xhelper close WINDOW          asks the window to close, as a window manager's close button
//                                 does (a WM_DELETE_WINDOW client message)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Grab(Display* display, Window window, const char* path) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "xhelper: cannot read the window's pixels\n");
    return 1;
  }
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

}  // namespace

int main(int argc, char* argv[]) {
  const bool grab = argc == 4 && std::strcmp(argv[1], "grab") == 0;
  const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  if (!grab && !close) {
    std::fprintf(stderr, "usage: xhelper grab WINDOW OUT.ppm | xhelper close WINDOW\n");
    return 64;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xhelper: cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[2], nullptr, 0);
  const int status = grab ? Grab(display, window, argv[3]) : Close(display, window);
  XCloseDisplay(display);
  return status;
}
