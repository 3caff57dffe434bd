// Renders a trace of pointer events, given in the screen's pixels, through the sketch and the
// window's own drawing surface, offscreen, as the window would show it at a scale factor:
//   render-trace WIDTHxHEIGHT DPI SCALE [--ratio RATIO] --out PICTURE.png < TRACE
//   render-trace WIDTHxHEIGHT DPI SCALE [--ratio RATIO] --compare SCREENSHOT < TRACE
// WIDTHxHEIGHT and DPI are the window's, in its own (device-independent) pixels; SCALE is Qt's
// scale factor (QT_SCALE_FACTOR), the number of screen pixels to each of those, by which Qt
// divides the positions; RATIO (1) is the platform's own device pixel ratio beside it, as a
// Wayland compositor's fractional scale, whose positions come already in the window's pixels.
// A trace line is "down|move|up BUTTONS X Y" (BUTTONS: 1 left, 2 right, 4 middle); a release is
// played by the input but means nothing to the window. --compare exits 0 when the screenshot
// equals the rendering pixel for pixel.
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <cstdio>
#include <iostream>
#include <string>

#include "canvas/canvas_surface.h"
#include "canvas/units.h"
#include "sketch/form1.h"
#include "window/qt_versions.h"

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  int width = 0, height = 0;
  double dpi = 0, scale = 0, ratio = 1;
  // --ratio R: the platform's own ratio, a compositor's fractional scale, under Qt's.
  const bool has_ratio = argc == 8 && std::string(argv[4]) == "--ratio";
  const int at_mode = has_ratio ? 6 : 4;
  if ((argc != 6 && !has_ratio) || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 ||
      std::sscanf(argv[2], "%lf", &dpi) != 1 || std::sscanf(argv[3], "%lf", &scale) != 1 ||
      !(scale > 0) || (has_ratio && (std::sscanf(argv[5], "%lf", &ratio) != 1 || !(ratio > 0))) ||
      (std::string(argv[at_mode]) != "--out" && std::string(argv[at_mode]) != "--compare")) {
    std::cerr << "usage: render-trace WIDTHxHEIGHT DPI SCALE [--ratio RATIO] --out PICTURE | "
                 "--compare SHOT\n";
    return 64;
  }
  const std::string mode = argv[at_mode];
  const char* file = argv[at_mode + 1];

  // The window's device pixel ratio, as Qt makes it: the platform's times Qt's own scale.
  CanvasSurface canvas(QSize(width, height), {dpi, dpi}, ratio * scale,
                       QGuiApplication::palette().color(QPalette::Base));
  sketch::Form1 sketch(canvas);
  std::string kind;
  int buttons = 0;
  double x = 0, y = 0;
  while (std::cin >> kind >> buttons >> x >> y) {
    const auto b = static_cast<std::int16_t>(buttons);
    // The position as the Qt this is built with hands it to the window at the scale.
    const QPointF at = qt_versions::WidgetPointerPosition(QPointF(x, y), scale);
    const float x_cm = units::PixelsToCentimetres(at.x(), dpi);
    const float y_cm = units::PixelsToCentimetres(at.y(), dpi);
    if (kind == "down") {
      sketch.MouseDown(b, 0, x_cm, y_cm);
    } else if (kind == "move") {
      sketch.MouseMove(b, 0, x_cm, y_cm);
    } else if (kind != "up") {
      std::cerr << "render-trace: unknown event " << kind << "\n";
      return 64;
    }
    canvas.Flush();  // as the window does after every event
  }
  if (!std::cin.eof()) {
    std::cerr << "render-trace: bad trace line\n";
    return 64;
  }
  const QImage rendered = canvas.Image().convertToFormat(QImage::Format_RGB888);

  if (mode == "--out") return rendered.save(file) ? 0 : 1;

  const QImage shot = QImage(file).convertToFormat(QImage::Format_RGB888);
  if (shot.size() != rendered.size()) {
    std::cerr << "render-trace: screenshot is " << shot.width() << "x" << shot.height()
              << ", rendering " << rendered.width() << "x" << rendered.height() << "\n";
    return 1;
  }
  long differing = 0;
  for (int row = 0; row < shot.height(); ++row) {
    for (int col = 0; col < shot.width(); ++col) {
      if (shot.pixel(col, row) != rendered.pixel(col, row)) ++differing;
    }
  }
  std::cout << differing << " of " << shot.width() * shot.height() << " pixels differ\n";
  return differing == 0 ? 0 : 1;
}
