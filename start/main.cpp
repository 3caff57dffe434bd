#include <QApplication>
#include <QDir>
#include <QIcon>

#include "start/command_line.h"
#include "start/held_messages.h"
#include "start/say.h"
#include "start/scale_factors.h"
#include "start/stack_limit.h"
#include "start/start_limits.h"
#include "start/wayland_exit.h"
#include "start/window_fits.h"
#include "window/sketch_window.h"

namespace {

// The application's names, its icon and how its events come, once it is made.
void SetUpApplication() {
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
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered without a display, as a desktop program answers them.
  if (const auto status = AnswerOwnOptions(argc, argv, SKETCHPAD_VERSION, stdout)) return *status;
  if (SaidStackTooSmall()) return 1;
  if (const QByteArray low = ExplainLowLimits(); !low.isEmpty()) return SayCannotOpen(low);
  // On X11, each repaint of a stroke overlaps the one just sent, and through shared memory Qt
  // then waits for a round trip to the X server before painting. Sent as ordinary requests,
  // the small repaints go without waiting; only a whole-window repaint costs the server a copy.
  qputenv("QT_XCB_NO_MITSHM", "1");
  if (const QByteArray ignored = DropUnusableScaleFactors(); !ignored.isEmpty()) Say(ignored);

  // Qt's messages are held back until the window can open: where it cannot, one line says why.
  StartUpMessages start_up;
  QApplication app(argc, argv);
  if (const auto status = RefuseArgumentsLeft(argc, argv)) return start_up.Discard(*status);
  SetUpApplication();
  if (const QByteArray why = WhyNoScreenTakesIt(); !why.isEmpty()) return start_up.Refuse(why);
  SketchWindow window;
  if (const QByteArray why = WhyItCannotShow(window); !why.isEmpty()) return start_up.Refuse(why);
  start_up.Connected();

  window.show();
  const int status = app.exec();
  // Qt 6.4's Wayland teardown can wait for ever (QWaylandDisplay stops an event thread left in
  // wl_display_read_events), so on Wayland the program ends as the window is destroyed, on the
  // return below, before the application is.
  return EndOnWaylandWhenDestroyed(window, status);
}
