// Renders a trace of pointer events, given in the screen's pixels, through the sketch and the
// window's own drawing surface, offscreen, as the window would show it at a scale factor:
//   render-trace WIDTHxHEIGHT DPI SCALE [--ratio RATIO] --out PICTURE.png < TRACE
//   render-trace WIDTHxHEIGHT DPI SCALE [--ratio RATIO] --compare SCREENSHOT [--drawn] < TRACE
// WIDTHxHEIGHT and DPI are the window's, in its own (device-independent) pixels; SCALE is Qt's
// scale factor (QT_SCALE_FACTOR), the number of screen pixels to each of those, by which Qt
// divides the positions; RATIO (1) is the platform's own device pixel ratio beside it, as a
// Wayland compositor's fractional scale, whose positions come already in the window's pixels.
// A trace line is "down|move|up BUTTONS X Y" (BUTTONS: 1 left, 2 right, 4 middle); a release is
// played by the input but means nothing to the window. --compare exits 0 when the screenshot
// equals the rendering pixel for pixel; with --drawn, when it has drawn on the same pixels, each
// in any shade (as a canvas without memory to join a stroke's chains draws them), but for those
// two grey levels or less from the background. Any other failure is said in one line on
// standard error, with status 1 (64 for a wrong command line or trace).
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPalette>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "canvas/canvas_surface.h"
#include "canvas/sketch_canvas.h"
#include "tools/widget_pointer_position.h"

namespace {

constexpr int kUsageStatus = 64;  // EX_USAGE
constexpr int kFailureStatus = 1;

struct Arguments {
  QSize size;
  double dpi = 0;
  double scale = 0;
  double ratio = 1;
  QString out;              // write the rendering here, or
  QString compare;          // compare it with this screenshot
  bool drawn_only = false;  // only whether each pixel is drawn on
};

int Fail(const QString& why) {
  std::cerr << "render-trace: " << why.toStdString() << "\n";
  return kFailureStatus;
}

// A size in device pixels, as the canvas rounds it; a ratio may make it too large for an int.
QString DevicePixels(QSize size, double ratio) {
  const auto pixels = [ratio](int length) {
    return QString::number(std::round(length * ratio), 'g', 10);
  };
  return pixels(size.width()) + "x" + pixels(size.height());
}

// Writes `picture` to `path` in the format its suffix names; why it could not, or nothing.
QString WritePicture(const QImage& picture, const QString& path) {
  const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
  // Asked before the file is made, so that a name Qt cannot write leaves no empty file.
  if (!QImageWriter::supportedImageFormats().contains(format)) {
    return "its suffix names no image format Qt can write";
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  QImageWriter writer(&file, format);
  const bool written = writer.write(picture);
  file.close();  // a full disk shows only once what is buffered is written
  if (file.error() != QFileDevice::NoError) return file.errorString();
  return written ? QString() : writer.errorString();
}

// A number that is finite and greater than 0, or nothing.
std::optional<double> PositiveNumber(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) && value > 0 ? std::optional(value) : std::nullopt;
}

std::optional<Arguments> Parse(const QStringList& argv) {
  QCommandLineParser parser;
  const QCommandLineOption ratio("ratio", "The platform's own device pixel ratio.", "RATIO", "1");
  const QCommandLineOption out("out", "Write the rendering to PICTURE.", "PICTURE");
  const QCommandLineOption compare("compare", "Compare the rendering with SHOT.", "SHOT");
  const QCommandLineOption drawn("drawn", "Compare only which pixels are drawn on.");
  parser.addOptions({ratio, out, compare, drawn});
  parser.addPositionalArgument("WIDTHxHEIGHT", "The window's size, in its own pixels.");
  parser.addPositionalArgument("DPI", "The window's logical dots per inch.");
  parser.addPositionalArgument("SCALE", "Qt's scale factor (QT_SCALE_FACTOR).");
  if (!parser.parse(argv) || parser.positionalArguments().size() != 3 ||
      parser.isSet(out) == parser.isSet(compare) ||
      (parser.isSet(drawn) && !parser.isSet(compare))) {
    return std::nullopt;
  }
  const QStringList positional = parser.positionalArguments();
  const QStringList size = positional[0].split('x');
  bool width_ok = false, height_ok = false;
  Arguments arguments;
  if (size.size() == 2) {
    arguments.size = QSize(size[0].toInt(&width_ok), size[1].toInt(&height_ok));
  }
  const auto dpi = PositiveNumber(positional[1]);
  const auto scale = PositiveNumber(positional[2]);
  const auto platform_ratio = PositiveNumber(parser.value(ratio));
  if (!width_ok || !height_ok || arguments.size.isEmpty() || !dpi || !scale || !platform_ratio) {
    return std::nullopt;
  }
  arguments.dpi = *dpi;
  arguments.scale = *scale;
  arguments.ratio = *platform_ratio;
  arguments.out = parser.value(out);
  arguments.compare = parser.value(compare);
  arguments.drawn_only = parser.isSet(drawn);
  return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const std::optional<Arguments> arguments = Parse(QCoreApplication::arguments());
  if (!arguments) {
    std::cerr << "usage: render-trace WIDTHxHEIGHT DPI SCALE [--ratio RATIO] --out PICTURE | "
                 "--compare SHOT [--drawn]\n";
    return kUsageStatus;
  }
  const int width = arguments->size.width(), height = arguments->size.height();
  const double dpi = arguments->dpi, scale = arguments->scale, ratio = arguments->ratio;

  // The window's device pixel ratio, as Qt makes it: the platform's times Qt's own scale. The
  // canvas would take another ratio in place of one it cannot draw at, which is no rendering of
  // this one.
  const double device_ratio = ratio * scale;
  const QString device_pixels = DevicePixels(arguments->size, device_ratio);
  if (!CanvasSurface::UsableRatio(device_ratio, arguments->size)) {
    return Fail(QString("the canvas cannot be had: %1 device pixels, more than %2 across or down")
                    .arg(device_pixels)
                    .arg(CanvasSurface::kMaxDevicePixels));
  }
  SketchCanvas sketch(QSize(width, height), {dpi, dpi}, device_ratio,
                      QGuiApplication::palette().color(QPalette::Base));
  if (!sketch.Canvas().IsValid()) {
    return Fail("the canvas cannot be had: no memory for " + device_pixels + " device pixels");
  }
  std::string kind;
  int buttons = 0;
  double x = 0, y = 0;
  while (std::cin >> kind >> buttons >> x >> y) {
    const auto b = static_cast<std::int16_t>(buttons);
    // The position as the Qt this is built with hands it to the window at the scale.
    const QPointF at = qt_versions::WidgetPointerPosition(QPointF(x, y), scale);
    if (kind == "down") {
      sketch.Press(b, 0, at);
    } else if (kind == "move") {
      sketch.Move(b, 0, at);
    } else if (kind != "up") {
      std::cerr << "render-trace: unknown event " << kind << "\n";
      return kUsageStatus;
    }
  }
  // A read error ends the trace as its end does; only the stream's error tells them apart.
  const int read_error = errno;
  if (std::ferror(stdin)) {
    return Fail(QString("cannot read the trace: ") +
                std::strerror(read_error != 0 ? read_error : EIO));
  }
  if (!std::cin.eof()) {
    std::cerr << "render-trace: bad trace line\n";
    return kUsageStatus;
  }
  const QImage rendered = sketch.Canvas().Image().convertToFormat(QImage::Format_RGB888);
  if (rendered.isNull()) return Fail("no memory for the picture");

  if (!arguments->out.isEmpty()) {
    const QString why = WritePicture(rendered, arguments->out);
    return why.isEmpty() ? 0 : Fail("cannot write " + arguments->out + ": " + why);
  }

  QImageReader reader(arguments->compare);
  const QImage read = reader.read();
  if (read.isNull()) return Fail("cannot read " + arguments->compare + ": " + reader.errorString());
  const QImage shot = read.convertToFormat(QImage::Format_RGB888);
  if (shot.isNull()) return Fail("no memory for the screenshot");
  if (shot.size() != rendered.size()) {
    std::cerr << "render-trace: screenshot is " << shot.width() << "x" << shot.height()
              << ", rendering " << rendered.width() << "x" << rendered.height() << "\n";
    return kFailureStatus;
  }
  // With --drawn, a pixel two grey levels or less from the background either way is left out:
  // where chains meet, the coverage of their union and the most of each differ by about so much
  // (by two at the edge of a joint whose ends were stroked as free, by their cells).
  constexpr int kFaintLevels = 2;
  const QRgb background = QGuiApplication::palette().color(QPalette::Base).rgb();
  const auto shade = [&](QRgb pixel) { return std::abs(qGray(background) - qGray(pixel)); };
  long differing = 0, drawn = 0, lost = 0, stray = 0, faint = 0;
  for (int row = 0; row < shot.height(); ++row) {
    for (int col = 0; col < shot.width(); ++col) {
      const QRgb want = rendered.pixel(col, row), got = shot.pixel(col, row);
      differing += got != want;
      drawn += want != background;
      if ((want == background) == (got == background)) continue;
      if (shade(want) <= kFaintLevels && shade(got) <= kFaintLevels) {
        ++faint;
      } else {
        lost += got == background;
        stray += want == background;
      }
    }
  }
  if (arguments->drawn_only) {
    std::cout << lost << " of " << drawn << " drawn pixels lost, " << stray << " drawn past them, "
              << faint << " of a grey level left out\n";
    return lost == 0 && stray == 0 ? 0 : 1;
  }
  std::cout << differing << " of " << shot.width() * shot.height() << " pixels differ\n";
  return differing == 0 ? 0 : kFailureStatus;
}
