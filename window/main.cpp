#include <QApplication>

#include "window/sketch_window.h"
#include "window/start_up.h"

int main(int argc, char* argv[]) {
  StartUpMessages start_up;
  QApplication app(argc, argv);
  start_up.Connected();
  QApplication::setApplicationName("sketchpad");
  QApplication::setApplicationVersion(SKETCHPAD_VERSION);
  // Every pointer move must reach the sketch, which thins the path itself. The platform sets
  // this attribute while the application is constructed, so it is turned off only after.
  QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);

  SketchWindow window;
  window.show();
  return app.exec();
}
