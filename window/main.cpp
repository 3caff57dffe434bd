#include <QApplication>
#include <QDir>
#include <QIcon>

#include "window/sketch_window.h"
#include "window/start_up.h"

int main(int argc, char* argv[]) {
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

  SketchWindow window;
  window.show();
  return app.exec();
}
