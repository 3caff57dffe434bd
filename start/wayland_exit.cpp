#include "start/wayland_exit.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define SKETCHPAD_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define SKETCHPAD_LEAK_CHECK 1
#endif
#endif
#ifdef SKETCHPAD_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

int EndOnWaylandWhenDestroyed(QObject& window, int status) {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) return status;
  QObject::connect(&window, &QObject::destroyed, [status] {
#ifdef SKETCHPAD_LEAK_CHECK
    // The check that would run at exit, now that the program's own objects are gone; it
    // reports any leak and exits with an error.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
  });
  return status;
}
