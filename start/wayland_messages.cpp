#include "start/wayland_messages.h"

#include <QRegularExpression>
#include <QtGlobal>

#include "window/qt_versions.h"

bool EndsOnBrokenWayland(const QString& message) {
  // "The Wayland connection broke. Did the Wayland compositor die?", and Qt 6.8's "... broke
  // during blocking read event ..." and "... experienced a fatal error ...".
  static const QRegularExpression lost("^The Wayland connection (broke|experienced a fatal error)");
  if (!lost.match(message).hasMatch()) return false;
  // Qt 6.8 connects again instead, when QT_WAYLAND_RECONNECT is set, after the plain "broke.".
  const bool reconnects = qt_versions::kReconnectsToWayland &&
                          qEnvironmentVariableIsSet("QT_WAYLAND_RECONNECT") &&
                          message.startsWith(QLatin1String("The Wayland connection broke. "));
  return !reconnects;
}

QByteArray WaylandDisplayNamed(const QByteArray& wayland_display) {
  // Without WAYLAND_DISPLAY, libwayland connects to "wayland-0".
  return "\"" + (wayland_display.isEmpty() ? QByteArray("wayland-0") : wayland_display) + "\"";
}

QByteArray ExplainBrokenWaylandStart(const QString& message, const QByteArray& wayland_display) {
  const QByteArray display = "the Wayland display " + WaylandDisplayNamed(wayland_display);
  // Qt says "broke" where the other end closed the connection (EPIPE, ECONNRESET), and gives
  // the error otherwise.
  static const QRegularExpression fatal("^The Wayland connection experienced a fatal error: (.*)$");
  if (const auto m = fatal.match(message); m.hasMatch()) {
    return "the connection to " + display +
           " failed while the program started: " + m.captured(1).toUtf8();
  }
  return display + " closed the connection while the program started";
}
