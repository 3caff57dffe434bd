#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>

#include <cstdio>

#include "window/buffers_fit.h"
#include "window/command_line.h"
#include "window/placement.h"
#include "window/scale_factors.h"
#include "window/sketch_window.h"
#include "window/start_limits.h"
#include "window/start_messages.h"
#include "window/wayland_exit.h"

int main(int argc, char* argv[]) {
  // Answered without a display, as a desktop program answers them.
  if (const auto status = AnswerOwnOptions(argc, argv, SKETCHPAD_VERSION, stdout)) return *status;
  if (const QByteArray low = ExplainLowLimits(); !low.isEmpty()) {
    std::fprintf(stderr, "sketchpad: %s\n", low.constData());
    return 1;
  }
  // On X11, each repaint of a stroke overlaps the one just sent, and through shared memory Qt
  // then waits for a round trip to the X server before painting. Sent as ordinary requests,
  // the small repaints go without waiting; only a whole-window repaint costs the server a copy.
  qputenv("QT_XCB_NO_MITSHM", "1");
  if (const QByteArray ignored = DropUnusableScaleFactors(); !ignored.isEmpty()) {
    std::fprintf(stderr, "sketchpad: %s\n", ignored.constData());
  }
  StartUpMessages start_up;
  QApplication app(argc, argv);
  QApplication::setApplicationName("sketchpad");
  QApplication::setApplicationVersion(SKETCHPAD_VERSION);
  // The desktop entry's name, by which a Wayland compositor finds the program's icon.
  QGuiApplication::setDesktopFileName(SKETCHPAD_APP_ID);
  // The window icon, at every size built in.
  QIcon icon;
  for (const QFileInfo& size : QDir(":/icons").entryInfoList()) icon.addFile(size.filePath());
  QApplication::setWindowIcon(icon);
  // Every pointer move must reach the sketch, which thins the path itself. The platform sets
  // this attribute while the application is constructed, so it is turned off only after.
  QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);

  // Qt's messages are held back until the window can open: where it cannot, one line says why.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    return start_up.Refuse("cannot open a window: Qt's platform \"" +
                           QGuiApplication::platformName().toUtf8() + "\" has no screen");
  }
  // A Wayland display that closed the connection as the program started may leave Qt with its
  // stand-in for a screen until its next round trip, where it finds the connection gone and
  // says so: that is the line to give, before any other about the screen.
  if (!ScreenKnown(*screen)) {
    QGuiApplication::sync();
    return start_up.Refuse("cannot open a window: Qt's platform \"" +
                           QGuiApplication::platformName().toUtf8() + "\" has no screen");
  }
  const QByteArray ratio = QByteArray::number(screen->devicePixelRatio(), 'g', 6);
  // A scale factor so large that one of the window's pixels is larger than the screen (1e300).
  if (ShowableSize().isEmpty()) {
    return start_up.Refuse("cannot open a window: at a device pixel ratio of " + ratio +
                           " one of its pixels is larger than the screen");
  }
  SketchWindow window;
  const QSize pixels = window.size() * screen->devicePixelRatio();
  // One so small that the whole window is less than a pixel (0.0007).
  if (pixels.isEmpty()) {
    return start_up.Refuse("cannot open a window: at a device pixel ratio of " + ratio +
                           " it would be smaller than a pixel");
  }
  const QByteArray device_size =
      QByteArray::number(pixels.width()) + " x " + QByteArray::number(pixels.height());
  if (!window.Canvas().IsValid()) {
    return start_up.Refuse("cannot open a window: no memory for its canvas of " + device_size +
                           " pixels");
  }
  // Qt's buffers for the window are made as it is first painted; where they cannot be, the
  // window would show nothing at all.
  if (!BuffersFit(pixels)) {
    return start_up.Refuse("cannot open a window: no memory for Qt's buffers of " + device_size +
                           " pixels");
  }
  if (const QByteArray no_thread = ExplainNoThread(); !no_thread.isEmpty()) {
    return start_up.Refuse(no_thread);
  }
  start_up.Connected();
  window.show();
  const int status = app.exec();
  // Qt 6.4's Wayland teardown can wait for ever (QWaylandDisplay stops an event thread left in
  // wl_display_read_events), so on Wayland the program ends as the window is destroyed, on the
  // return below, before the application is.
  return EndOnWaylandWhenDestroyed(window, status);
}
