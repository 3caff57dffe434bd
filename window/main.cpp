#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <system_error>
#include <thread>

#include "window/sketch_window.h"
#include "window/start_up.h"
#include "window/wayland_exit.h"

int main(int argc, char* argv[]) {
  // Answered without a display, as a desktop program answers them.
  if (const auto status = AnswerOwnOptions(argc, argv, SKETCHPAD_VERSION, stdout)) return *status;
  // On X11, each repaint of a stroke overlaps the one just sent, and through shared memory Qt
  // then waits for a round trip to the X server before painting. Sent as ordinary requests,
  // the small repaints go without waiting; only a whole-window repaint costs the server a copy.
  qputenv("QT_XCB_NO_MITSHM", "1");
  if (const QByteArray ignored = DropUnusableScaleFactors(); !ignored.isEmpty()) {
    std::fprintf(stderr, "sketchpad: %s\n", ignored.constData());
  }
  StartUpMessages start_up;
  QApplication app(argc, argv);
  start_up.Connected();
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

  // A scale factor so large that the screen has no room left at all (1e300, say).
  if (QGuiApplication::primaryScreen()->size().isEmpty()) {
    std::fprintf(stderr, "sketchpad: cannot open a window: at this scale the screen has no room\n");
    return 1;
  }
  SketchWindow window;
  if (!window.Canvas().IsValid()) {
    std::fprintf(stderr, "sketchpad: cannot open a window: no memory for its %d x %d canvas\n",
                 window.width(), window.height());
    return 1;
  }
  // Qt starts threads of its own as the window is shown (its D-Bus connection, for the
  // accessibility bridge) and waits on them: where none can start, it would wait for ever.
  try {
    std::thread([] {}).join();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "sketchpad: cannot open a window: no thread can start (%s)\n",
                 error.code().message().c_str());
    return 1;
  }
  window.show();
  // Qt 6.4's Wayland teardown can wait for ever (QWaylandDisplay stops an event thread left in
  // wl_display_read_events), so on Wayland the program ends once its window is destroyed.
  return EndOnWaylandWhenDestroyed(window, app.exec());
}
