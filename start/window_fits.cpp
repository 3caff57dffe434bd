#include "start/window_fits.h"

#include <QGuiApplication>
#include <QScreen>

#include "start/start_limits.h"
#include "window/buffers_fit.h"
#include "window/placement.h"

namespace {

QByteArray AtRatio(qreal ratio) {
  return "at a device pixel ratio of " + QByteArray::number(ratio, 'g', 6);
}

}  // namespace

QByteArray WhyNoScreenTakesIt() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A Wayland display that closed the connection as the program started may leave Qt with its
  // stand-in for a screen until its next round trip, where it finds the connection gone and
  // says so: that is the line to give, before any other about the screen.
  if (screen && !ScreenKnown(*screen)) {
    QGuiApplication::sync();
    screen = nullptr;
  }
  if (!screen) {
    return "Qt's platform \"" + QGuiApplication::platformName().toUtf8() + "\" has no screen";
  }
  // A scale factor so large that one of the window's pixels is larger than the screen (1e300).
  if (ShowableSize().isEmpty()) {
    return AtRatio(screen->devicePixelRatio()) + " one of its pixels is larger than the screen";
  }
  return {};
}

QByteArray WhyItCannotShow(const SketchWindow& window) {
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  // One so small that the window is less than a pixel across or down (0.001: 0.65 x 0.63),
  // which Qt would round up to a window of one pixel.
  const QSizeF exact = window.size().toSizeF() * ratio;
  if (exact.width() < 1 || exact.height() < 1) {
    return AtRatio(ratio) + " it would be smaller than a pixel";
  }
  const QSize pixels = window.size() * ratio;
  const QByteArray device_size =
      QByteArray::number(pixels.width()) + " x " + QByteArray::number(pixels.height());
  if (!window.Canvas().IsValid()) return "no memory for its canvas of " + device_size + " pixels";
  // Qt's buffers for the window are made as it is first painted; where they cannot be, the
  // window would show nothing at all.
  if (!BuffersFit(pixels)) return "no memory for Qt's buffers of " + device_size + " pixels";
  return ExplainNoThread();
}
