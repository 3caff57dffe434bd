// Renders a trace of pointer events, given in the window's pixels, through the sketch and the
// window's own drawing surface, offscreen, as the window would show it:
//   render-trace WIDTHxHEIGHT DPI --out PICTURE.png < TRACE
//   render-trace WIDTHxHEIGHT DPI --compare SCREENSHOT < TRACE
// A trace line is "down|move|up BUTTONS X Y" (BUTTONS: 1 left, 2 right, 4 middle); a release
// is played by the X input but means nothing to the window.
// --compare exits 0 when the screenshot equals the rendering pixel for pixel, 1 otherwise.
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <cstdio>
#include <iostream>
#include <string>

#include "sketch/form1.h"
#include "window/canvas_surface.h"
#include "window/units.h"

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  int width = 0, height = 0;
  double dpi = 0;
  if (argc != 5 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 ||
      std::sscanf(argv[2], "%lf", &dpi) != 1 ||
      (std::string(argv[3]) != "--out" && std::string(argv[3]) != "--compare")) {
    std::cerr << "usage: render-trace WIDTHxHEIGHT DPI --out PICTURE | --compare SCREENSHOT\n";
    return 64;
  }

  CanvasSurface canvas(QSize(width, height), dpi, dpi, 1,
                       QGuiApplication::palette().color(QPalette::Base));
  sketch::Form1 sketch(canvas);
  std::string kind;
  int buttons = 0;
  double x = 0, y = 0;
  while (std::cin >> kind >> buttons >> x >> y) {
    const auto b = static_cast<std::int16_t>(buttons);
    const float x_cm = units::PixelsToCentimetres(x, dpi);
    const float y_cm = units::PixelsToCentimetres(y, dpi);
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

  if (std::string(argv[3]) == "--out") return rendered.save(argv[4]) ? 0 : 1;

  const QImage shot = QImage(argv[4]).convertToFormat(QImage::Format_RGB888);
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
